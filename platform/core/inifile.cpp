#include "inifile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "exceptions.h"
#include "filehandle.h"
#include "savefile.h"

namespace ini {

std::string_view TrimView(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 0x20) ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 0x20) --E;
  return S.substr(B, E - B);
}

std::string Trim(const std::string& S) { return std::string(TrimView(S)); }

std::string LowerAscii(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return R;
}

bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  return LowerAscii(A) == LowerAscii(B);
}

bool TryStrToInt(const std::string& Text, int& Value) {
  std::string S = Trim(Text);
  if (S.empty()) return false;
  size_t I = 0;
  bool Neg = false;
  if (S[I] == '+' || S[I] == '-') {
    Neg = S[I] == '-';
    ++I;
  }
  int Base = 10;
  if (I < S.size() && S[I] == '$') {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  if (I >= S.size()) return false;
  int64_t V = 0;
  for (; I < S.size(); ++I) {
    char C = S[I];
    int D;
    if (C >= '0' && C <= '9') D = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f') D = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F') D = C - 'A' + 10;
    else return false;
    V = V * Base + D;
    // Hexadecimal may fill all 32 bits (colour values do); decimal may not.
    if (Base == 10 && V > static_cast<int64_t>(INT_MAX) + (Neg ? 1 : 0)) return false;
    if (Base == 16 && V > 0xFFFFFFFFLL) return false;
  }
  if (Base == 16) V = static_cast<int32_t>(static_cast<uint32_t>(V));
  Value = static_cast<int>(Neg ? -V : V);
  return true;
}

}  // namespace ini

namespace {

using ini::SameText;
using ini::Trim;

// A line and its own ending: the run of CRs and the LF that end it ("" for a
// last line without one). A rewrite keeps every ending as it was, so a file
// with mixed endings (or CR CR LF) comes back byte for byte.
struct TLine {
  std::string Text;
  std::string Eol;
};

struct TLines {
  std::vector<TLine> L;
};

TLines Load(const std::string& FileName) {
  TLines R;
  const TFileHandle Fd(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!Fd.Valid()) return R;
  std::string Data;
  char Buf[65536];
  for (;;) {
    ssize_t N = ::read(Fd.Get(), Buf, sizeof Buf);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Data.append(Buf, static_cast<size_t>(N));
  }
  size_t Pos = 0;
  while (Pos < Data.size()) {
    size_t Nl = Data.find('\n', Pos);
    size_t End = Nl == std::string::npos ? Data.size() : Nl + 1;
    size_t TextEnd = Nl == std::string::npos ? Data.size() : Nl;
    while (TextEnd > Pos && Data[TextEnd - 1] == '\r') --TextEnd;
    R.L.push_back(TLine{Data.substr(Pos, TextEnd - Pos), Data.substr(TextEnd, End - TextEnd)});
    Pos = End;
  }
  return R;
}

// The ending a new line takes after line At: that line's own, as LF or
// CR LF; the first line's where it has none; LF in a file without endings.
std::string NewLineEol(const TLines& T, size_t At) {
  auto Plain = [](const std::string& Eol) { return std::string(Eol.find('\r') != std::string::npos ? "\r\n" : "\n"); };
  if (At < T.L.size() && !T.L[At].Eol.empty()) return Plain(T.L[At].Eol);
  for (const auto& Line : T.L)
    if (!Line.Eol.empty()) return Plain(Line.Eol);
  return "\n";
}

// Inserts Text as line At. A line before it that ended the file without an
// LF gets one first (after its CRs, if it has any), so the new line stays
// a line of its own.
void InsertLine(TLines& T, size_t At, const std::string& Text) {
  std::string Eol = At > 0 ? NewLineEol(T, At - 1) : NewLineEol(T, 0);
  if (At > 0) {
    std::string& Before = T.L[At - 1].Eol;
    if (Before.empty()) Before = Eol;
    else if (Before.back() != '\n') Before += '\n';
  }
  T.L.insert(T.L.begin() + static_cast<std::ptrdiff_t>(At), TLine{Text, Eol});
}

// Saved whole, so a failed write never leaves half a file.
void Store(const std::string& FileName, const TLines& T) {
  std::string Data;
  for (const auto& Line : T.L) Data += Line.Text + Line.Eol;
  SaveFileWhole(FileName, Data.data(), static_cast<int64_t>(Data.size()));
}

// "[name]" lines; the name is the text between the brackets.
bool IsSectionLine(const std::string& Line, std::string& Name) {
  std::string T = Trim(Line);
  if (T.empty() || T[0] != '[') return false;
  size_t E = T.find(']');
  Name = Trim(T.substr(1, E == std::string::npos ? std::string::npos : E - 1));
  return true;
}

// "key=value" lines; comment lines starting with ';' are no entries.
bool IsEntryLine(const std::string& Line, std::string& Key, std::string& Value) {
  std::string T = Trim(Line);
  if (T.empty() || T[0] == ';') return false;
  size_t Eq = T.find('=');
  if (Eq == std::string::npos) return false;
  Key = Trim(T.substr(0, Eq));
  Value = Trim(T.substr(Eq + 1));
  if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') && Value.back() == Value.front())
    Value = Value.substr(1, Value.size() - 2);
  return true;
}

// Line range [Begin, End) of the body of the first section named Section;
// Begin = -1 when there is none.
void FindSection(const TLines& T, const std::string& Section, int& Header, int& End) {
  Header = -1;
  End = -1;
  std::string Name;
  for (int I = 0; I < static_cast<int>(T.L.size()); ++I) {
    if (!IsSectionLine(T.L[I].Text, Name)) continue;
    if (Header >= 0) {
      End = I;
      return;
    }
    if (SameText(Name, Section)) Header = I;
  }
  if (Header >= 0) End = static_cast<int>(T.L.size());
}

int FindKey(const TLines& T, int Header, int End, const std::string& Ident) {
  std::string K, V;
  for (int I = Header + 1; I < End; ++I)
    if (IsEntryLine(T.L[I].Text, K, V) && SameText(K, Ident)) return I;
  return -1;
}

void CheckText(const std::string& S) {
  if (S.find_first_of("\r\n") != std::string::npos)
    throw Exception("A setting cannot hold a line break.");
}

}  // namespace

TIniFile::TIniFile(std::string FileName) : FileName_(std::move(FileName)) {}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  TLines T = Load(FileName_);
  int H, E;
  FindSection(T, Section, H, E);
  if (H < 0) return Default;
  int K = FindKey(T, H, E, Trim(Ident));
  if (K < 0) return Default;
  std::string Key, Value;
  IsEntryLine(T.L[K].Text, Key, Value);
  return Value;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  CheckText(Section);
  CheckText(Ident);
  CheckText(Value);
  TLines T = Load(FileName_);
  std::string Line = Trim(Ident) + "=" + Value;
  int H, E;
  FindSection(T, Section, H, E);
  if (H < 0) {
    InsertLine(T, T.L.size(), "[" + Section + "]");
    InsertLine(T, T.L.size(), Line);
  } else {
    int K = FindKey(T, H, E, Trim(Ident));
    if (K >= 0) {
      // A line that reads back the same stays as the user wrote it, and the
      // file is left alone.
      std::string OldKey, Old, NewKey, New;
      IsEntryLine(T.L[K].Text, OldKey, Old);
      IsEntryLine(Line, NewKey, New);
      if (Old == New) return;
      T.L[K].Text = Line;
    } else {
      // After the section's last line that is not blank.
      int At = E;
      while (At > H + 1 && Trim(T.L[At - 1].Text).empty()) --At;
      InsertLine(T, static_cast<size_t>(At), Line);
    }
  }
  Store(FileName_, T);
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  int V;
  return ini::TryStrToInt(ReadString(Section, Ident, ""), V) ? V : Default;
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSections() const {
  TLines T = Load(FileName_);
  std::vector<std::string> R;
  std::string Name;
  for (const auto& Line : T.L) {
    if (!IsSectionLine(Line.Text, Name)) continue;
    bool Seen = false;
    for (const auto& S : R) Seen = Seen || SameText(S, Name);
    if (!Seen) R.push_back(Name);
  }
  return R;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
  std::vector<std::string> R;
  for (auto& P : ReadSectionValues(Section)) R.push_back(P.first);
  return R;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(const std::string& Section) const {
  TLines T = Load(FileName_);
  std::vector<std::pair<std::string, std::string>> R;
  int H, E;
  FindSection(T, Section, H, E);
  if (H < 0) return R;
  std::string K, V;
  for (int I = H + 1; I < E; ++I)
    if (IsEntryLine(T.L[I].Text, K, V)) R.emplace_back(K, V);
  return R;
}

bool TIniFile::SectionExists(const std::string& Section) const {
  TLines T = Load(FileName_);
  int H, E;
  FindSection(T, Section, H, E);
  return H >= 0;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
  TLines T = Load(FileName_);
  int H, E;
  FindSection(T, Section, H, E);
  return H >= 0 && FindKey(T, H, E, Trim(Ident)) >= 0;
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  TLines T = Load(FileName_);
  int H, E;
  FindSection(T, Section, H, E);
  if (H < 0) return;
  int K = FindKey(T, H, E, Trim(Ident));
  if (K < 0) return;
  T.L.erase(T.L.begin() + K);
  Store(FileName_, T);
}

void TIniFile::EraseSection(const std::string& Section) {
  TLines T = Load(FileName_);
  int H, E;
  FindSection(T, Section, H, E);
  if (H < 0) return;
  T.L.erase(T.L.begin() + H, T.L.begin() + E);
  Store(FileName_, T);
}

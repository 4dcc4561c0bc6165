// INI files: a program of writes, key deletions and section erasures on a
// file. After a write the key reads back as written and every other value
// of every section is as it was; the file changes by exactly one line (or
// gains the lines of a new section), and every other line keeps its bytes,
// its own line ending included. A deletion removes exactly its line, an
// erasure exactly its section's lines. A refused change leaves the file.
//
// Input: an op program (up to 8 ops), then the file.
#include <algorithm>
#include <cstring>

#include "fuzzcheck.h"
#include "exceptions.h"
#include "inifile.h"

namespace fuzz {
namespace {

constexpr size_t kMaxOps = 8;

enum TIniOp { opWrite, opDelete, opErase, opRead, opCount };

using TValues = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

TValues AllValues(const TIniFile& Ini) {
  TValues V;
  for (const std::string& S : Ini.ReadSections()) V.push_back({S, Ini.ReadSectionValues(S)});
  return V;
}

// The file's lines, each with its own ending.
std::vector<std::string> Lines(const Bytes& F) {
  // Splits after each LF and keeps the LF with its line, so a final piece without an LF is kept as
  // it is and an empty file gives no lines; for example "a\r\nb" gives "a\r\n" and "b".
  std::vector<std::string> L;
  size_t Pos = 0;
  while (Pos < F.size()) {
    const auto Nl = std::find(F.begin() + Pos, F.end(), uint8_t('\n'));
    const size_t End = Nl == F.end() ? F.size() : size_t(Nl - F.begin()) + 1;
    L.emplace_back(F.begin() + Pos, F.begin() + End);
    Pos = End;
  }
  return L;
}

// A line's ending: its CRs before the LF and the LF ("" when it has none).
std::string Ending(const std::string& Line) {
  // Drops one trailing LF, then every CR before it; "x=1\r\r\n" gives "\r\r\n", and "z\r", which
  // has no LF, gives "\r".
  size_t E = Line.size();
  if (E > 0 && Line[E - 1] == '\n') --E;
  while (E > 0 && Line[E - 1] == '\r') --E;
  return Line.substr(E);
}

std::string Body(const std::string& Line) { return Line.substr(0, Line.size() - Ending(Line).size()); }

// Lines that a write adds must end in one of these two, so a stray CR alone is never accepted
// there.
bool IsPlainEnding(const std::string& E) { return E == "\n" || E == "\r\n"; }

// Escapes CR, LF and bytes outside printable ASCII as \r, \n or \xHH, so failure details show line
// endings and high bytes exactly.
std::string Show(const std::string& S) {
  std::string R;
  for (unsigned char C : S) {
    if (C == '\r') R += "\\r";
    else if (C == '\n') R += "\\n";
    else if (C < 32 || C > 126) R += "\\x" + std::string(1, "0123456789ABCDEF"[C >> 4]) + "0123456789ABCDEF"[C & 15];
    else R += char(C);
  }
  return R;
}

// The pick indexes the fixed words followed by More, modulo their joint size, so names taken from
// the file are reachable too; with 6 fixed sections and 2 from the file, Pick 7 gives More[1].
// Words is never empty here, so N is never zero.
std::string Vocabulary(const std::vector<std::string>& Words, const std::vector<std::string>& More, uint8_t Pick) {
  const size_t N = Words.size() + More.size();
  const size_t I = Pick % N;
  return I < Words.size() ? Words[I] : More[I - Words.size()];
}

// The fixed names include spaces, a high byte and an empty key, and they may or may not exist in
// the file.
const std::vector<std::string> kSections = {"SETTING", "TOOLS", "LASTFILES", "Shortcuts", "a b", "S\xE9"};
const std::vector<std::string> kKeys = {"FORMCOLOR", "1", "Language", "k e y", "x\xFF", ""};
const std::vector<std::string> kValues = {"", "1", "clRed", "/data/a b.img", "caf\xE9", "a=b", "; not a comment",
                                          "\"quoted\" tail", "$FF"};

// The section's keys in the order ReadSectionValues lists them, duplicates included.
std::vector<std::string> Keys(const TIniFile& Ini, const std::string& Section) {
  std::vector<std::string> K;
  for (const auto& [Key, Value] : Ini.ReadSectionValues(Section)) K.push_back(Key);
  return K;
}

// First section named S (in any letter case): [header, end) of its lines.
bool FindSection(const std::vector<std::string>& L, const std::string& S, size_t& From, size_t& To) {
  // Finds a header by its trimmed body starting with '['. The name is taken up to the first ']',
  // or the rest of the line if there is none, then trimmed. After a match, the next header found
  // ends the range; if there is no next header, the range runs to the end of the file.
  bool In = false;
  for (size_t I = 0; I < L.size(); ++I) {
    const std::string T = ini::Trim(Body(L[I]));
    if (T.empty() || T[0] != '[') continue;
    const size_t E = T.find(']');
    const std::string Name = ini::Trim(T.substr(1, E == std::string::npos ? std::string::npos : E - 1));
    if (In) {
      To = I;
      return true;
    }
    if (ini::SameText(Name, S)) {
      From = I;
      In = true;
    }
  }
  To = L.size();
  return In;
}

// Takes the file bytes and all values first, so each check compares against the state just before
// this op.
void Run(TIniFile& Ini, const std::string& Path, const TOp& O) {
  const Bytes Was = ReadWholeFile(Path);
  const TValues Before = AllValues(Ini);
  std::vector<std::string> FileSections;
  for (const auto& [S, V] : Before) FileSections.push_back(S);
  const std::string Section = Vocabulary(kSections, FileSections, O.A);
  // The key may come from the fixed list or from the keys already in the chosen section, so writes
  // and deletions can hit existing lines.
  const std::string Key = Vocabulary(kKeys, Keys(Ini, Section), O.B);
  const std::string Value = kValues[O.C % kValues.size()];
  // Codes beyond the three changing ops reach the default branch, which only reads.
  const TIniOp Kind = TIniOp(O.Code % opCount);
  try {
    switch (Kind) {
      case opWrite: Ini.WriteString(Section, Key, Value); break;
      case opDelete: Ini.DeleteKey(Section, Key); break;
      case opErase: Ini.EraseSection(Section); break;
      default: break;
    }
  } catch (const Exception& E) {
    // A refused op must leave every byte of the file as it was.
    FUZZ_CHECK(ReadWholeFile(Path) == Was, "a refused change altered the file", E.Message());
    return;
  }
  const Bytes Now = ReadWholeFile(Path);
  const std::vector<std::string> A = Lines(Was), B = Lines(Now);
  const std::string Detail = "[" + Show(Section) + "] " + Show(Key) + "=" + Show(Value);
  switch (Kind) {
    case opWrite: {
      // The default "\x01" matches no entry of kValues, so a missing key cannot pass as a
      // read-back.
      FUZZ_CHECK(Ini.ReadString(Section, Key, "\x01") == Value, "a written value does not read back", Detail);
      // Every other value stays; the written one is replaced or added.
      TValues Want = Before;
      // Sections and keys match without regard to letter case, and the key is compared trimmed, so
      // an existing entry is replaced under the trimmed key and keeps its place.
      auto It = std::find_if(Want.begin(), Want.end(), [&](const auto& P) { return ini::SameText(P.first, Section); });
      if (It == Want.end()) {
        Want.push_back({Section, {{ini::Trim(Key), Value}}});
      } else {
        auto K = std::find_if(It->second.begin(), It->second.end(),
                              [&](const auto& P) { return ini::SameText(P.first, ini::Trim(Key)); });
        if (K == It->second.end()) It->second.push_back({ini::Trim(Key), Value});
        else *K = {ini::Trim(Key), Value};
      }
      FUZZ_CHECK(AllValues(Ini) == Want, "a write changed other values", Detail);
      const std::string Line = ini::Trim(Key) + "=" + Value;
      // Equal bytes mean the same value was already stored, so there is no line to look for.
      if (Now == Was) break;  // the value was already there
      // With the same line count, exactly one line was rewritten in place, and it must keep the
      // old line's ending.
      if (B.size() == A.size()) {
        size_t D = 0, Diffs = 0;
        for (size_t I = 0; I < A.size(); ++I)
          if (A[I] != B[I]) D = I, ++Diffs;
        FUZZ_CHECK(Diffs == 1, "a write changed more than one line", Detail);
        FUZZ_CHECK(Body(B[D]) == Line && Ending(B[D]) == Ending(A[D]),
                   "a written line lost its own line ending or reads other text",
                   Detail + ": \"" + Show(A[D]) + "\" became \"" + Show(B[D]) + "\"");
        break;
      }
      // One added line for a new key in an existing section, two when the section header is
      // written as well.
      const size_t K = B.size() - A.size();
      FUZZ_CHECK(K == 1 || K == 2, "a write added other lines than its own", Detail);
      bool Found = false;
      // Tries every insertion point P, including the end of the file, until one matches the shape
      // of the new file.
      for (size_t P = 0; P <= A.size() && !Found; ++P) {
        bool Ok = true;
        for (size_t I = 0; Ok && I < P; ++I) {
          // A last line without an LF gains one when a line goes after it.
          const bool Open = I + 1 == A.size() && P == A.size() && A[I].back() != '\n';
          Ok = B[I] == A[I] || (Open && B[I].compare(0, A[I].size(), A[I]) == 0 &&
                                (B[I].substr(A[I].size()) == "\n" ||
                                 (Ending(A[I]).empty() && B[I].substr(A[I].size()) == "\r\n")));
        }
        // Lines after the insertion point must reappear shifted down by K, byte for byte.
        for (size_t I = P; Ok && I < A.size(); ++I) Ok = B[I + K] == A[I];
        for (size_t I = P; Ok && I < P + K; ++I) Ok = IsPlainEnding(Ending(B[I]));
        // The last added line is the key line; with two added lines, the first must be the header
        // built from the untrimmed section name.
        Ok = Ok && Body(B[P + K - 1]) == Line && (K == 1 || Body(B[P]) == "[" + Section + "]");
        Found = Ok;
      }
      FUZZ_CHECK(Found, "a write changed lines other than the one it added, or their endings", Detail);
      break;
    }
    case opDelete: {
      // Deleting a key that is not there leaves the file unchanged.
      if (Now == Was) break;
      FUZZ_CHECK(B.size() + 1 == A.size(), "a deletion removed other than one line", Detail);
      size_t P = 0;
      while (P < B.size() && A[P] == B[P]) ++P;
      FUZZ_CHECK(std::equal(B.begin() + P, B.end(), A.begin() + P + 1), "a deletion changed other lines", Detail);
      // The removed line's key is its text before the first '=', trimmed and compared without
      // regard to case.
      FUZZ_CHECK(ini::SameText(ini::Trim(Body(A[P]).substr(0, Body(A[P]).find('='))), ini::Trim(Key)),
                 "a deletion removed another key's line", Detail + ": " + Show(A[P]));
      break;
    }
    case opErase: {
      size_t From = 0, To = 0;
      if (!FindSection(A, Section, From, To)) {
        FUZZ_CHECK(Now == Was, "erasing a missing section changed the file", Detail);
        break;
      }
      // The expected file drops the header and every line up to the next header.
      std::vector<std::string> Want(A.begin(), A.begin() + From);
      Want.insert(Want.end(), A.begin() + To, A.end());
      FUZZ_CHECK(B == Want, "erasing a section changed other lines", Detail);
      break;
    }
    default:
      // The first line of each key is the one that reads.
      for (const auto& [S, Values] : Before) {
        std::vector<std::string> Seen;
        for (const auto& KV : Values) {
          const std::string& K = KV.first;
          if (std::any_of(Seen.begin(), Seen.end(), [&](const std::string& X) { return ini::SameText(X, K); }))
            continue;
          Seen.push_back(K);
          FUZZ_CHECK(Ini.ReadString(S, K, "\x01") == KV.second, "a listed value does not read as listed",
                     "[" + Show(S) + "] " + Show(K));
        }
      }
      FUZZ_CHECK(Now == Was, "reading changed the file", "");
      break;
  }
}

}  // namespace

// Ops are read first and the remaining input becomes the file. One TIniFile serves every op, so
// after each change its view must still agree with the file on disk.
void Run_ini(const uint8_t* Data, size_t Size) {
  TFuzzInput In(Data, Size);
  const std::vector<TOp> Ops = ReadOps(In, kMaxOps);
  const std::string Path = ScratchPath("setting.ini");
  WriteWholeFile(Path, In.Rest());
  TIniFile Ini(Path);
  for (const TOp& O : Ops) Run(Ini, Path, O);
}

std::vector<TSeed> Seeds_ini() {
  const std::vector<std::pair<std::string, std::string>> Files = {
      {"empty", ""},
      {"setting", "[SETTING]\nLANGUAGE=English\nFORMCOLOR=clBtnFace\n\n[TOOLS]\nPaint=/usr/bin/paint\n"},
      {"crlf", "[SETTING]\r\nLANGUAGE=English\r\n[LASTFILES]\r\n1=/a.img\r\n2=/b.txd"},
      {"mixed-endings", "; note\n[SETTING]\r\nx=1\r\r\ny = 2 \n[Shortcuts]\rz=3\n\n"},
      {"repeated", "[A]\nk=first\n[a]\nk=second\nj=\"quoted\"\n"},
  };
  const std::vector<std::pair<std::string, std::vector<TOp>>> Programs = {
      {"none", {}},
      {"write-new", {{opWrite, 0, 0, 2}}},
      {"write-existing", {{opWrite, 6, 6, 1}, {opWrite, 7, 7, 4}}},
      {"write-section", {{opWrite, 4, 3, 3}}},
      {"delete", {{opDelete, 6, 6, 0}}},
      {"erase", {{opErase, 7, 0, 0}}},
      {"read", {{opRead, 0, 0, 0}}},
      {"mixed", {{opWrite, 1, 1, 5}, {opDelete, 6, 7, 0}, {opWrite, 6, 0, 7}, {opErase, 2, 0, 0}, {opRead, 0, 0, 0}}},
  };
  std::vector<TSeed> S;
  // Every seed file is paired with every program, giving 5 × 8 = 40 seeds.
  for (const auto& [Name, Text] : Files)
    for (const auto& [Prog, Ops] : Programs)
      S.push_back({Name + "-" + Prog, TInputWriter().Ops(Ops).Raw(Bytes(Text.begin(), Text.end())).Done()});
  return S;
}

}  // namespace fuzz

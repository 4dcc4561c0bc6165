/*
 * Reads and writes text tables in three layouts, which DetectGxtVersion tells apart by the first
 * bytes. Layout 1 is one TKEY/TDAT table of 16-bit texts. Layouts 2 and 3 start with a TABL list
 * of named tables, each with its own key and text blocks: layout 2 has 16-bit texts and 8-byte
 * keys, layout 3 has NUL-ended byte texts and 4-byte key hashes. Loading holds the whole file in
 * memory, checks reads through TImage, gathers every text position in TTexts, finds all ends at
 * once and decodes each text once. Units that plain encoding would not reproduce are kept in a
 * TUnitPool, so entries cleared and added again get them back.
 */
#include "gxt.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "inifile.h"
#include "savefile.h"

namespace {

const char* const kTooShort = "Invalid GXT file: the file is too short.";
const char* const kHeadersPast = "Invalid GXT file: the table headers run past the end of the file.";
const char* const kBlockPast = "Invalid GXT file: a table block lies past the end of the file.";
const char* const kKeysPast = "Invalid GXT file: a key block runs past the end of the file.";
const char* const kTextPast = "Invalid GXT file: a text lies past the end of the file.";
const char* const kTextNoEnd = "Invalid GXT file: a text has no end before the end of the file.";
const char* const kTextsTooMany = "Invalid GXT file: its texts take more room than the file holds.";
const char* const kKeysTooMany = "Invalid GXT file: its key records take more room than the file holds.";
const char* const kTooBig = "GXT file too large to write: a size exceeds 4 GB.";

// Every format error is raised as EInvalidGXTFormat with one of the fixed messages above.
[[noreturn]] void Fail(const char* Msg) { throw EInvalidGXTFormat(Msg); }

// The file opened for reading and writing, or for reading only when writing
// is not allowed (a read-only file still opens for viewing).
std::unique_ptr<TFileStream> OpenShared(const std::string& FileName) {
  try {
    return std::make_unique<TFileStream>(FileName, fmOpenReadWrite | fmShareDenyNone);
  } catch (const EFOpenError&) {
    // A file that cannot be opened for writing is opened for reading instead, so it can still be
    // viewed.
    return std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyNone);
  }
}

std::vector<uint8_t> ReadWhole(TStream& S) {
  S.SetPosition(0);
  const int64_t N = S.GetSize();
  std::vector<uint8_t> B(static_cast<size_t>(N));
  S.ReadBuffer(B.data(), N);
  return B;
}

// An 8-byte field with no NUL gives all 8 characters.
std::string FieldStr(const char* Field, size_t Width) {
  size_t N = 0;
  while (N < Width && Field[N] != 0) ++N;
  return std::string(Field, N);
}

// Zero-fills Field (Width bytes) and copies at most Max characters of S.
void SetField(char* Field, size_t Width, const std::string& S, size_t Max) {
  std::memset(Field, 0, Width);
  // An 11-character key put into an 8-byte field keeps its first 8 characters and no NUL.
  std::memcpy(Field, S.data(), std::min({S.size(), Max, Width}));
}

// Bounds-checked reads over a whole file held in memory, with a budget that
// keeps overlapping key records from multiplying what a small file can make
// the reader allocate.
class TImage {
 public:
  // Allows key records totalling four times the file size plus 4096 bytes. A 1000-byte file allows
  // 8096 bytes, which is 674 records of 12 bytes.
  explicit TImage(const std::vector<uint8_t>& B) : View_(B), KeyBudget_(4 * View_.Size() + 4096) {}

  uint64_t Size() const { return View_.Size(); }
  bool Has(uint64_t Pos, uint64_t Len) const { return View_.Has(Pos, Len); }
  void Need(uint64_t Pos, uint64_t Len, const char* Msg) const {
    if (!Has(Pos, Len)) Fail(Msg);
  }
  uint32_t U32(uint64_t Pos, const char* Msg) const {
    Need(Pos, 4, Msg);
    return View_.U32(Pos);
  }
  // Does no check of its own, so callers call Need or U32 over the range first.
  const uint8_t* At(uint64_t Pos) const { return View_.Data() + Pos; }
  const TByteView& View() const { return View_; }

  // Key records of RecordSize bytes each.
  void SpendKeys(uint64_t Count, uint64_t RecordSize) {
    // Count comes from a u32 divided by the record size, so this product fits in 64 bits.
    const uint64_t Cost = Count * RecordSize;
    if (Cost > KeyBudget_) Fail(kKeysTooMany);
    KeyBudget_ -= Cost;
  }

 private:
  TByteView View_;
  uint64_t KeyBudget_;
};

// The texts of a file, by position: every position wanted is read once,
// however many keys name it, and the ends are found with each byte looked
// at once (positions from the last one down, a text reaching a later start
// ending where that one ends). What the entries get is bounded, so a small
// damaged file cannot make a huge document.
class TTexts {
 public:
  // The budget covers copies handed out, at sixteen times the file size plus 64 MiB.
  TTexts(const TImage& Img, bool Wide)
      : Img_(Img), Wide_(Wide), CopyBudget_(16 * Img.Size() + (uint64_t(64) << 20)) {}

  void Want(uint64_t Pos) { Wanted_.push_back(Pos); }

  // Finds the end of every wanted text, or refuses the file.
  void Resolve() {
    // Sorting and removing duplicates lets each position be resolved once, however many keys name
    // it.
    std::sort(Wanted_.begin(), Wanted_.end());
    Wanted_.erase(std::unique(Wanted_.begin(), Wanted_.end()), Wanted_.end());
    Ends_.resize(Wanted_.size());
    const uint64_t N = Img_.Size();
    const uint8_t* P = Img_.At(0);
    // The nearest start above, per byte parity (16-bit texts stay in step).
    int64_t Above[2] = {-1, -1};
    // Walks from the highest position down, so each start already knows the nearest wanted start
    // above it.
    for (size_t I = Wanted_.size(); I-- > 0;) {
      const uint64_t Pos = Wanted_[I];
      if (Pos >= N) Fail(kTextPast);
      const int Parity = Wide_ ? int(Pos & 1) : 0;
      // The search stops at the next start of the same parity, or at the end of the file. This
      // keeps each byte scanned at most once per parity.
      const uint64_t Stop = Above[Parity] < 0 ? N : Wanted_[size_t(Above[Parity])];
      uint64_t End = 0;
      bool Found = false;
      if (Wide_) {
        for (uint64_t Q = Pos; Q < Stop; Q += 2) {
          // A 16-bit unit needs two bytes, so a single trailing byte means the text has no
          // terminator.
          if (N - Q < 2) Fail(kTextNoEnd);
          if (P[Q] == 0 && P[Q + 1] == 0) {
            End = Q, Found = true;
            break;
          }
        }
      } else {
        const void* Z = std::memchr(P + Pos, 0, size_t(Stop - Pos));
        if (Z) End = uint64_t(static_cast<const uint8_t*>(Z) - P), Found = true;
      }
      // No terminator before the next start means the text runs into that one and shares its end.
      // With wanted positions 10 and 20, a text at 20 ending at 30, and no zero from 10 to 20, the
      // text at 10 also ends at 30.
      if (!Found) {
        // The topmost text has nothing above it to share an end with.
        if (Above[Parity] < 0) Fail(kTextNoEnd);
        End = Ends_[size_t(Above[Parity])];
      }
      Ends_[I] = End;
      Above[Parity] = int64_t(I);
    }
    Decoded_.resize(Wanted_.size());
    Done_.assign(Wanted_.size(), false);
  }

  // The text at Pos (a wanted one); Units only when plain encoding of the
  // text would not give the same units back (layouts 1 and 2).
  void Get(uint64_t Pos, std::string& Text, TGXTUnits& Units) {
    // Pos must be one of the positions passed to Want. lower_bound then finds its exact index.
    const size_t I = size_t(std::lower_bound(Wanted_.begin(), Wanted_.end(), Pos) - Wanted_.begin());
    // The length does not count the terminator.
    const uint64_t Len = Ends_[I] - Pos;
    TEntryText& D = Decoded_[I];
    if (!Done_[I]) {
      // Decoding is charged once per text. The copy below is charged on every Get, so many keys
      // naming one long text use up the budget.
      Spend(Len);
      const TByteView Q = Img_.View().Sub(Pos, Len);
      if (Wide_) {
        TGXTUnits U(size_t(Len / 2));
        bool Mixed = false;
        for (size_t K = 0; K < U.size(); ++K) {
          U[K] = Q.U16(2 * K);
          // A unit with both bytes non-zero decodes to two characters that encoding would turn
          // back into two units. For example 0x4142 decodes to "BA" and encodes back as 0x0042 and
          // 0x0041, so such texts keep their units.
          if ((U[K] & 0xFF) != 0 && (U[K] >> 8) != 0) Mixed = true;
        }
        D.Text = GxtDecodeUnits(U);
        if (Mixed) D.Units = std::move(U);
      } else {
        D.Text.assign(reinterpret_cast<const char*>(Q.Data()), size_t(Len));
      }
      Done_[I] = true;
    }
    Spend(D.Text.size() + 2 * D.Units.size());
    Text = D.Text;
    Units = D.Units;
  }

 private:
  struct TEntryText {
    std::string Text;
    TGXTUnits Units;
  };

  void Spend(uint64_t N) {
    if (N > CopyBudget_) Fail(kTextsTooMany);
    CopyBudget_ -= N;
  }

  const TImage& Img_;
  bool Wide_;
  uint64_t CopyBudget_;
  std::vector<uint64_t> Wanted_;
  std::vector<uint64_t> Ends_;
  std::vector<TEntryText> Decoded_;
  std::vector<bool> Done_;
};

// The units an entry of layout 1 or 2 is written with.
template <class TEntry>
TGXTUnits WrittenUnits(const TEntry& E) {
  // Stored units are used only while they still decode to the current Text. Edited text is encoded
  // afresh.
  if (!E.Units.empty() && GxtDecodeUnits(E.Units) == E.Text) return E.Units;
  return GxtEncodeText(E.Text);
}

void WriteUnits(TStream& S, const TGXTUnits& U) {
  // Two bytes per unit plus a closing zero unit.
  std::vector<uint8_t> B(U.size() * 2 + 2, 0);  // closed by a zero unit
  for (size_t K = 0; K < U.size(); ++K) PutU16(B.data() + 2 * K, U[K]);
  S.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

uint32_t Size32(uint64_t V) {
  if (V > 0xFFFFFFFFull) throw EWriteError(kTooBig);
  return static_cast<uint32_t>(V);
}

// Writes Bytes as FileName (the old file stays whole when that fails) and
// returns the new file, open.
std::unique_ptr<TFileStream> WriteNewFile(const std::string& FileName, const TMemoryStream& Bytes) {
  // The file is reopened after writing, so Stream refers to the new file.
  SaveFileWhole(FileName, Bytes.Memory(), static_cast<int64_t>(Bytes.Bytes().size()));
  return OpenShared(FileName);
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Characters From and From+1 (counted from 1) of Key as a hexadecimal byte;
// 2 when the group is empty or not hexadecimal.
uint8_t HexPair(const std::string& Key, size_t From) {
  // From counts from 1.
  const size_t B = From - 1;
  if (B >= Key.size()) return 2;
  const size_t Len = std::min<size_t>(2, Key.size() - B);
  int V = 0;
  for (size_t I = 0; I < Len; ++I) {
    const int D = HexDigit(Key[B + I]);
    if (D < 0) return 2;
    V = V * 16 + D;
  }
  return static_cast<uint8_t>(V);
}

}  // namespace

// ---- text coding

std::string GxtDecodeUnits(const TGXTUnits& Units) {
  std::string S;
  S.reserve(Units.size());
  for (uint16_t V : Units) {
    // The low byte is always kept and the high byte only when it is non-zero. So 0x0041 gives "A"
    // and 0x4100 gives "\0A".
    S.push_back(static_cast<char>(V & 0xFF));
    if ((V >> 8) != 0) S.push_back(static_cast<char>(V >> 8));
  }
  return S;
}

TGXTUnits GxtEncodeText(const std::string& Text) {
  TGXTUnits U;
  U.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    const uint8_t C = static_cast<uint8_t>(Text[I]);
    if (C != 0) {
      U.push_back(C);
    } else if (I + 1 < Text.size() && Text[I + 1] != 0) {
      U.push_back(static_cast<uint16_t>(static_cast<uint8_t>(Text[I + 1]) << 8));
      ++I;
    }
  }
  return U;
}

// ---- records

std::string TGXTEntry::KeyStr() const { return FieldStr(Key, 8); }
std::string TGXT2Entry::KeyStr() const { return FieldStr(Key, 8); }
std::string TGXTTableHeader::NameStr() const { return FieldStr(Name, 8); }

std::string TGXT3Entry::KeyHex() const {
  static const char Digits[] = "0123456789ABCDEF";
  std::string S;
  // Digits are written from the last byte to the first. KeyHash {0x4D,0x3C,0x2B,0x1A} gives
  // "1A2B3C4D", which undoes TGXT3::AddEntry for an 8-digit key.
  for (int I = 3; I >= 0; --I) {
    S.push_back(Digits[KeyHash[I] >> 4]);
    S.push_back(Digits[KeyHash[I] & 15]);
  }
  return S;
}

// ---- probe

int DetectGxtVersion(const std::string& FileName) {
  auto S = OpenShared(FileName);
  uint8_t B[4] = {};
  // A file shorter than 4 bytes is unknown, and 0 means unknown here.
  if (S->Read(B, 4) < 4) return 0;
  std::string Sig;
  for (int I = 0; I < 4 && B[I] != 0; ++I) Sig.push_back(static_cast<char>(B[I]));
  int Result = 0;
  if (Sig == "TKEY") Result = 1;
  if (Sig == "TABL") Result = 2;
  // The first two bytes 0x04 and 0x00 mark layout 3.
  if (B[0] == 0x04 && B[1] == 0x00) Result = 3;
  return Result;
}

// ---- unit pool

namespace gxtdetail {

void TUnitPool::Add(const std::string& Key, const std::string& Text, const TGXTUnits& Units) {
  // Items are listed per key, so duplicate keys keep several items, each handed out once.
  Items_[Key].push_back(TPoolItem{Text, Units, false});
}

namespace {

size_t KeyTextHash(const std::string& Key, const std::string& Text) {
  // The NUL separator keeps "AB" with "C" apart from "A" with "BC".
  return std::hash<std::string>{}(Key + '\0' + Text);
}

}  // namespace

void TUnitPool::AddPlain(const std::string& Key, const std::string& Text) {
  // Records only keys that already have pooled units, so loading calls this after every Add.
  if (Items_.count(Key)) Plain_.insert(KeyTextHash(Key, Text));
}

void TUnitPool::Release() {
  // Every item becomes free again, so entries added after a clear can claim them.
  for (auto& [Key, List] : Items_)
    for (auto& I : List) I.Used = false;
}

void TUnitPool::Match(const std::string& Key, std::string& Text, TGXTUnits& Units) {
  const auto It = Items_.find(Key);
  if (It == Items_.end()) return;
  // The same text first, then the same once trimmed as the editor trims it;
  // an item is handed out once until the table is cleared again.
  TPoolItem* Found = nullptr;
  for (auto& I : It->second)
    if (!I.Used && I.Text == Text) {
      Found = &I;
      break;
    }
  // A text a loaded entry of plain units had is that entry's own.
  if (!Found && !Plain_.count(KeyTextHash(Key, Text)))
    for (auto& I : It->second)
      if (!I.Used && ini::Trim(I.Text) == Text) {
        Found = &I;
        break;
      }
  if (!Found) return;
  Found->Used = true;
  // Text is also replaced, so a trimmed text gets back its untrimmed form.
  Text = Found->Text;
  Units = Found->Units;
}

}  // namespace gxtdetail

// ---- TGXT

TGXT::~TGXT() = default;

void TGXT::LoadFromFile(const std::string& Name) {
  auto S = OpenShared(Name);
  // Stream and FileName change only after parsing succeeds, so a failed load leaves the old file
  // attached.
  LoadFromStream(*S);
  Stream = std::move(S);
  FileName = Name;
}

void TGXT::LoadFromStream(TStream& Source) {
  const std::vector<uint8_t> Bytes = ReadWhole(Source);
  TImage Img(Bytes);
  if (Img.Size() < 8) Fail(kTooShort);
  // The layout is a 4-byte tag, the key block size at 4, 12-byte records from 8, an 8-byte TDAT
  // head, then the texts. A KeyBlock of 24 gives records at 8 and 20, and texts start at 48.
  const uint32_t KeyBlock = Img.U32(4, kTooShort);
  // A remainder of KeyBlock that is not a whole record is ignored.
  const uint64_t N = KeyBlock / 12;
  Img.Need(8, N * 12, kKeysPast);
  const uint64_t TextBase = 16 + uint64_t(KeyBlock);

  std::vector<TGXTEntry> NewEntries(static_cast<size_t>(N));
  TTexts Texts(Img, true);
  for (uint64_t I = 0; I < N; ++I) {
    const uint64_t Rec = 8 + 12 * I;
    TGXTEntry& E = NewEntries[size_t(I)];
    E.Offset = Img.U32(Rec, kKeysPast);
    std::memcpy(E.Key, Img.At(Rec + 4), 8);
    Texts.Want(TextBase + E.Offset);
  }
  Texts.Resolve();
  gxtdetail::TUnitPool NewPool;
  for (TGXTEntry& E : NewEntries) {
    Texts.Get(TextBase + E.Offset, E.Text, E.Units);
    if (!E.Units.empty()) NewPool.Add(E.KeyStr(), E.Text, E.Units);
  }
  // Runs after the pooled pass, because AddPlain ignores keys not yet added.
  for (const TGXTEntry& E : NewEntries)
    if (E.Units.empty()) NewPool.AddPlain(E.KeyStr(), E.Text);
  // The document is replaced only after the whole file has been parsed.
  Entries = std::move(NewEntries);
  Pool_ = std::move(NewPool);
  Modified = false;
}

void TGXT::SaveToStream(TStream& Dest) {
  std::vector<TGXTUnits> Units;
  Units.reserve(Entries.size());
  uint64_t Data = 0;
  for (const auto& E : Entries) {
    Units.push_back(WrittenUnits(E));
    // Offsets are recomputed here and stored offsets are ignored. Texts of 3 units and 1 unit get
    // offsets 0 and 8, and the data size is 12.
    Data += 2 * uint64_t(Units.back().size()) + 2;
  }
  const uint32_t KeyBlock = Size32(12 * uint64_t(Entries.size()));
  const uint32_t DataSz = Size32(Data);
  // The total size is checked before any byte is written.
  Size32(16 + uint64_t(KeyBlock) + DataSz);

  Dest.WriteString("TKEY");
  Dest.WriteU32(KeyBlock);
  uint32_t Running = 0;
  for (size_t I = 0; I < Entries.size(); ++I) {
    Dest.WriteU32(Running);
    Dest.WriteBuffer(Entries[I].Key, 8);
    Running += static_cast<uint32_t>(2 * Units[I].size() + 2);
  }
  Dest.WriteString("TDAT");
  Dest.WriteU32(DataSz);
  for (const auto& U : Units) WriteUnits(Dest, U);
  // With no entries, two zero bytes follow a TDAT head of size 0.
  if (Entries.empty()) Dest.WriteZeros(2);
}

void TGXT::SaveToFile(const std::string& Name) {
  TMemoryStream Bytes;
  SaveToStream(Bytes);
  Stream = WriteNewFile(Name, Bytes);
  Modified = false;
}

void TGXT::AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text) {
  AddEntry(Table, Key, Offset, Text, {});
  Pool_.Match(Entries.back().KeyStr(), Entries.back().Text, Entries.back().Units);
}

// Layout 1 has a single table, so Table is ignored.
void TGXT::AddEntry(int /*Table*/, const std::string& Key, uint32_t Offset, const std::string& Text,
                    const TGXTUnits& Units) {
  TGXTEntry E;
  E.Offset = Offset;
  SetField(E.Key, sizeof(E.Key), Key, 8);
  E.Text = Text;
  E.Units = Units;
  Entries.push_back(std::move(E));
  Modified = true;
}

void TGXT::Clear() {
  Entries.clear();
  Pool_.Release();
  Modified = true;
}

TGXTEntry TGXT::GetEntry(int Index) const {
  CheckListIndex(Index, GetCount());
  return Entries[static_cast<size_t>(Index)];
}

// Each key record takes 12 bytes.
uint32_t TGXT::KeyBlockSize() const { return static_cast<uint32_t>(12 * Entries.size()); }

uint32_t TGXT::DataSize() const {
  uint64_t Sum = 0;
  // Sums the same units SaveToStream would write.
  for (const auto& E : Entries) Sum += 2 * uint64_t(WrittenUnits(E).size()) + 2;
  return static_cast<uint32_t>(Sum);
}

// ---- TGXT2 and TGXT3

namespace gxtdetail {

namespace {

// Layout 3 has 4 bytes before its TABL tag, so its headers start at 12 rather than 8.
constexpr uint64_t HeaderStart(int Layout) { return Layout == 2 ? 8 : 12; }
constexpr uint64_t RecordSize(int Layout) { return Layout == 2 ? 12 : 8; }

void ReadRecord(TImage& Img, uint64_t Rec, TGXT2Entry& E) {
  E.Offset = Img.U32(Rec, kKeysPast);
  std::memcpy(E.Key, Img.At(Rec + 4), 8);
}

void ReadRecord(TImage& Img, uint64_t Rec, TGXT3Entry& E) {
  E.Offset = Img.U32(Rec, kKeysPast);
  std::memcpy(E.KeyHash, Img.At(Rec + 4), 4);
}

void ReadText(TTexts& Texts, uint64_t Pos, TGXT2Entry& E) { Texts.Get(Pos, E.Text, E.Units); }
void ReadText(TTexts& Texts, uint64_t Pos, TGXT3Entry& E) {
  TGXTUnits None;
  // Byte texts never fill units, so these are discarded.
  Texts.Get(Pos, E.Text, None);
}

void PoolEntry(TUnitPool& Pool, const TGXT2Entry& E) {
  if (!E.Units.empty()) Pool.Add(E.KeyStr(), E.Text, E.Units);
}
void PoolEntry(TUnitPool&, const TGXT3Entry&) {}
void PoolPlainEntry(TUnitPool& Pool, const TGXT2Entry& E) {
  if (E.Units.empty()) Pool.AddPlain(E.KeyStr(), E.Text);
}
void PoolPlainEntry(TUnitPool&, const TGXT3Entry&) {}

uint64_t TextBytes(const TGXT2Entry& E) { return 2 * uint64_t(WrittenUnits(E).size()) + 2; }
// The bytes of the text plus its NUL.
uint64_t TextBytes(const TGXT3Entry& E) { return uint64_t(E.Text.size()) + 1; }

void WriteKey(TStream& S, const TGXT2Entry& E) { S.WriteBuffer(E.Key, 8); }
void WriteKey(TStream& S, const TGXT3Entry& E) { S.WriteBuffer(E.KeyHash, 4); }

void WriteText(TStream& S, const TGXT2Entry& E) { WriteUnits(S, WrittenUnits(E)); }
void WriteText(TStream& S, const TGXT3Entry& E) {
  S.WriteString(E.Text);
  S.WriteU8(0);
}

}  // namespace

template <class TEntry, int Layout>
TTableDoc<TEntry, Layout>::~TTableDoc() = default;

template <class TEntry, int Layout>
void TTableDoc<TEntry, Layout>::LoadFromFile(const std::string& Name) {
  auto S = OpenShared(Name);
  LoadFromStream(*S);
  Stream = std::move(S);
  FileName = Name;
}

template <class TEntry, int Layout>
void TTableDoc<TEntry, Layout>::LoadFromStream(TStream& Source) {
  const std::vector<uint8_t> Bytes = ReadWhole(Source);
  TImage Img(Bytes);
  const uint64_t HdrStart = HeaderStart(Layout);
  const uint64_t RecSize = RecordSize(Layout);
  if (Img.Size() < HdrStart) Fail(kTooShort);
  // The size of the table list sits just before the first header. Each 12-byte header is an 8-byte
  // name and a u32 offset.
  const uint32_t TableBlock = Img.U32(HdrStart - 4, kTooShort);
  const uint64_t T = TableBlock / 12;
  Img.Need(HdrStart, 12 * T, kHeadersPast);

  std::vector<std::vector<TEntry>> NewTables(static_cast<size_t>(T));
  std::vector<uint64_t> TextBases(static_cast<size_t>(T));
  std::vector<TGXTTableHeader> NewHeaders;
  NewHeaders.reserve(static_cast<size_t>(T));
  TTexts Texts(Img, Layout == 2);
  for (uint64_t Ti = 0; Ti < T; ++Ti) {
    const uint64_t Hdr = HdrStart + 12 * Ti;
    TGXTTableHeader H;
    std::memcpy(H.Name, Img.At(Hdr), 8);
    H.Offset = Img.U32(Hdr + 8, kHeadersPast);
    NewHeaders.push_back(H);

    // The first table's block starts with TKEY, while later ones start with their 8-byte name. An
    // offset of 100 for a later table puts its key size at 112 and its records from 116.
    const uint64_t KeyBlockPos = uint64_t(H.Offset) + (Ti == 0 ? 4 : 12);
    const uint32_t KeyBlock = Img.U32(KeyBlockPos, kBlockPast);
    const uint64_t N = KeyBlock / RecSize;
    Img.Need(KeyBlockPos + 4, N * RecSize, kKeysPast);
    // Tables may point at overlapping key blocks, so all records share one budget.
    Img.SpendKeys(N, RecSize);
    // Texts start after the records and the 8-byte TDAT head. With KeyBlock 24 and records from
    // 116, that is 116 + 24 + 8 = 148.
    const uint64_t TextBase = KeyBlockPos + 4 + KeyBlock + 8;
    TextBases[size_t(Ti)] = TextBase;
    auto& List = NewTables[static_cast<size_t>(Ti)];
    List.resize(static_cast<size_t>(N));
    for (uint64_t I = 0; I < N; ++I) {
      ReadRecord(Img, KeyBlockPos + 4 + RecSize * I, List[size_t(I)]);
      Texts.Want(TextBase + List[size_t(I)].Offset);
    }
  }
  Texts.Resolve();
  // Each table keeps the units of its own entries.
  std::vector<TUnitPool> NewPools(static_cast<size_t>(T));
  for (size_t Ti = 0; Ti < NewTables.size(); ++Ti) {
    for (TEntry& E : NewTables[Ti]) {
      ReadText(Texts, TextBases[Ti] + E.Offset, E);
      PoolEntry(NewPools[Ti], E);
    }
    for (const TEntry& E : NewTables[Ti]) PoolPlainEntry(NewPools[Ti], E);
  }
  Tables = std::move(NewTables);
  TableHeaders = std::move(NewHeaders);
  TableCount = static_cast<int32_t>(T);
  Pools_ = std::move(NewPools);
  Modified = false;
}

template <class TEntry, int Layout>
void TTableDoc<TEntry, Layout>::SaveToStream(TStream& Dest) {
  const uint64_t HdrStart = HeaderStart(Layout);
  const size_t T = Tables.size();
  // Block sizes first: the headers before the blocks need their offsets.
  std::vector<uint64_t> DataSizes(T);
  uint64_t Pos = HdrStart + 12 * uint64_t(T);
  for (size_t Ti = 0; Ti < T; ++Ti) {
    // Every entry's Offset is rewritten here, before the data sizes are summed.
    AssignOffsets(static_cast<int>(Ti));
    uint64_t Data = 0;
    for (const auto& E : Tables[Ti]) Data += TextBytes(E);
    DataSizes[Ti] = Data;
    TableHeaders[Ti].Offset = Size32(Pos);
    // A later table with 3 layout-2 entries and 20 data bytes takes 8 + 8 + 36 + 8 + 20 = 80
    // bytes.
    Pos += (Ti == 0 ? 0 : 8) + 8 + RecordSize(Layout) * Tables[Ti].size() + 8 + Data;
  }
  // The end position is checked before anything is written.
  Size32(Pos);

  if (Layout == 3) {
    // Layout 3 starts with two u16 values, 4 and 8, before TABL.
    Dest.WriteU16(4);
    Dest.WriteU16(8);
  }
  Dest.WriteString("TABL");
  Dest.WriteU32(TableBlockSize());
  for (const auto& H : TableHeaders) {
    Dest.WriteBuffer(H.Name, 8);
    Dest.WriteU32(H.Offset);
  }
  for (size_t Ti = 0; Ti < T; ++Ti) {
    if (Ti > 0) Dest.WriteBuffer(TableHeaders[Ti].Name, 8);
    Dest.WriteString("TKEY");
    Dest.WriteU32(KeyBlockSize(static_cast<int>(Ti)));
    for (const auto& E : Tables[Ti]) {
      Dest.WriteU32(E.Offset);
      WriteKey(Dest, E);
    }
    Dest.WriteString("TDAT");
    Dest.WriteU32(static_cast<uint32_t>(DataSizes[Ti]));
    for (const auto& E : Tables[Ti]) WriteText(Dest, E);
  }
}

template <class TEntry, int Layout>
void TTableDoc<TEntry, Layout>::SaveToFile(const std::string& Name) {
  TMemoryStream Bytes;
  SaveToStream(Bytes);
  Stream = WriteNewFile(Name, Bytes);
  Modified = false;
}

template <class TEntry, int Layout>
void TTableDoc<TEntry, Layout>::AddTable(const std::string& Name) {
  TGXTTableHeader H;
  SetField(H.Name, 8, Name, 8);
  TableHeaders.push_back(H);
  Tables.emplace_back();
  // Keeps one pool per table so indices line up.
  Pools_.resize(Tables.size());
  TableCount = static_cast<int32_t>(Tables.size());
  Modified = true;
}

template <class TEntry, int Layout>
void TTableDoc<TEntry, Layout>::RenameTable(int Index, const std::string& Name) {
  CheckListIndex(Index, TableCount);
  char* Field = TableHeaders[static_cast<size_t>(Index)].Name;
  char Old[8];
  std::memcpy(Old, Field, 8);
  SetField(Field, 8, Name, 8);
  // Modified is set only when the name bytes actually changed.
  Modified = Modified || std::memcmp(Old, Field, 8) != 0;
}

template <class TEntry, int Layout>
void TTableDoc<TEntry, Layout>::ClearTable(int Index) {
  CheckListIndex(Index, TableCount);
  Tables[static_cast<size_t>(Index)].clear();
  if (size_t(Index) < Pools_.size()) Pools_[size_t(Index)].Release();
  Modified = true;
}

template <class TEntry, int Layout>
int TTableDoc<TEntry, Layout>::KeyCount(int Table) const {
  CheckListIndex(Table, TableCount);
  return static_cast<int>(Tables[static_cast<size_t>(Table)].size());
}

template <class TEntry, int Layout>
TEntry TTableDoc<TEntry, Layout>::GetKey(int Table, int Index) const {
  // KeyCount checks Table before Index is checked against it.
  CheckListIndex(Index, KeyCount(Table));
  return Tables[static_cast<size_t>(Table)][static_cast<size_t>(Index)];
}

template <class TEntry, int Layout>
TGXTTableHeader TTableDoc<TEntry, Layout>::GetTableHeader(int Index) const {
  CheckListIndex(Index, TableCount);
  return TableHeaders[static_cast<size_t>(Index)];
}

template <class TEntry, int Layout>
uint32_t TTableDoc<TEntry, Layout>::TableBlockSize() const {
  return static_cast<uint32_t>(12 * Tables.size());
}

template <class TEntry, int Layout>
uint32_t TTableDoc<TEntry, Layout>::KeyBlockSize(int Table) const {
  return static_cast<uint32_t>(RecordSize(Layout) * KeyCount(Table));
}

template <class TEntry, int Layout>
uint32_t TTableDoc<TEntry, Layout>::DataSize(int Table) const {
  CheckListIndex(Table, TableCount);
  uint64_t Sum = 0;
  for (const auto& E : Tables[static_cast<size_t>(Table)]) Sum += TextBytes(E);
  return static_cast<uint32_t>(Sum);
}

template <class TEntry, int Layout>
void TTableDoc<TEntry, Layout>::AssignOffsets(int Table) {
  CheckListIndex(Table, TableCount);
  uint64_t Running = 0;
  for (auto& E : Tables[static_cast<size_t>(Table)]) {
    E.Offset = static_cast<uint32_t>(Running);
    Running += TextBytes(E);
  }
}

// Member definitions live in this file, so both layouts are instantiated here.
template class TTableDoc<TGXT2Entry, 2>;
template class TTableDoc<TGXT3Entry, 3>;

}  // namespace gxtdetail

void TGXT2::AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text) {
  AddEntry(Table, Key, Offset, Text, {});
  TGXT2Entry& E = Tables[static_cast<size_t>(Table)].back();
  // The new entry is matched only against its own table's pool.
  if (size_t(Table) < Pools_.size()) Pools_[size_t(Table)].Match(E.KeyStr(), E.Text, E.Units);
}

void TGXT2::AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text,
                     const TGXTUnits& Units) {
  CheckListIndex(Table, TableCount);
  TGXT2Entry E;
  E.Offset = Offset;
  SetField(E.Key, sizeof(E.Key), Key, 8);
  E.Text = Text;
  E.Units = Units;
  Tables[static_cast<size_t>(Table)].push_back(std::move(E));
  Modified = true;
}

void TGXT2::DeleteTable(int Index) {
  CheckListIndex(Index, TableCount);
  Tables.erase(Tables.begin() + Index);
  TableHeaders.erase(TableHeaders.begin() + Index);
  if (size_t(Index) < Pools_.size()) Pools_.erase(Pools_.begin() + Index);
  TableCount = static_cast<int32_t>(Tables.size());
  Modified = true;
}

void TGXT3::AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text) {
  CheckListIndex(Table, TableCount);
  TGXT3Entry E;
  E.Offset = Offset;
  // The key is read as 8 hex digits, last pair first. "1A2B3C4D" gives {0x4D,0x3C,0x2B,0x1A}, and
  // any empty or non-hex pair becomes 2.
  E.KeyHash[0] = HexPair(Key, 7);
  E.KeyHash[1] = HexPair(Key, 5);
  E.KeyHash[2] = HexPair(Key, 3);
  E.KeyHash[3] = HexPair(Key, 1);
  E.Text = Text;
  Tables[static_cast<size_t>(Table)].push_back(std::move(E));
  Modified = true;
}

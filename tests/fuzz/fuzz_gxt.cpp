// GXT text tables in all three layouts: the probe picks the layout as the
// program does, the file loads, saves and reloads to the same keys and
// texts, and then every table is rewritten unchanged the way the editor
// does it (cleared and its entries added again with the texts it shows),
// table by table; after each rewrite the saved file must hold every entry's
// original 16-bit units (8-bit bytes in layout 3) in every table. The units
// are read here from the bytes, without the reader.
//
// Input: the file.
#include <cstring>
#include <type_traits>

#include "fuzzcheck.h"
#include "gxt.h"

namespace fuzz {
namespace {

constexpr int kMaxTables = 8;

// An entry as the bytes hold it: its key field and its text's units (layout
// 3: one unit per byte).
struct TRawEntry {
  Bytes Key;
  std::vector<uint16_t> Units;
};

struct TRawTable {
  Bytes Name;
  std::vector<TRawEntry> Entries;
};

// Reads the tables of a file the reader took; false when it holds less than
// it claims (the reader would have refused it).
bool ParseRaw(const Bytes& F, int Layout, std::vector<TRawTable>& Out) {
  Out.clear();
  auto Has = [&](uint64_t Pos, uint64_t Len) { return Pos <= F.size() && Len <= F.size() - Pos; };
  auto Units = [&](uint64_t Pos, bool Wide, std::vector<uint16_t>& U) {
    for (;; Pos += Wide ? 2 : 1) {
      if (!Has(Pos, Wide ? 2 : 1)) return false;
      const uint16_t V = Wide ? Get16(&F[Pos]) : F[Pos];
      if (V == 0) return true;
      U.push_back(V);
    }
  };
  if (Layout == 1) {
    if (!Has(4, 4)) return false;
    const uint32_t KeyBlock = Get32(&F[4]);
    TRawTable T;
    for (uint64_t I = 0; I < KeyBlock / 12; ++I) {
      const uint64_t R = 8 + 12 * I;
      if (!Has(R, 12)) return false;
      TRawEntry E;
      E.Key.assign(F.begin() + R + 4, F.begin() + R + 12);
      if (!Units(16 + uint64_t(KeyBlock) + Get32(&F[R]), true, E.Units)) return false;
      T.Entries.push_back(E);
    }
    Out.push_back(T);
    return true;
  }
  const uint64_t HdrStart = Layout == 2 ? 8 : 12, Rec = Layout == 2 ? 12 : 8, KeyLen = Layout == 2 ? 8 : 4;
  if (!Has(HdrStart - 4, 4)) return false;
  const uint32_t TableBlock = Get32(&F[HdrStart - 4]);
  for (uint64_t T = 0; T < TableBlock / 12; ++T) {
    const uint64_t H = HdrStart + 12 * T;
    if (!Has(H, 12)) return false;
    TRawTable Table;
    Table.Name.assign(F.begin() + H, F.begin() + H + 8);
    const uint64_t KeyPos = uint64_t(Get32(&F[H + 8])) + (T == 0 ? 4 : 12);
    if (!Has(KeyPos, 4)) return false;
    const uint32_t KeyBlock = Get32(&F[KeyPos]);
    const uint64_t TextBase = KeyPos + 4 + KeyBlock + 8;
    for (uint64_t I = 0; I < KeyBlock / Rec; ++I) {
      const uint64_t R = KeyPos + 4 + Rec * I;
      if (!Has(R, Rec)) return false;
      TRawEntry E;
      E.Key.assign(F.begin() + R + 4, F.begin() + R + 4 + KeyLen);
      if (!Units(TextBase + Get32(&F[R]), Layout == 2, E.Units)) return false;
      Table.Entries.push_back(E);
    }
    Out.push_back(Table);
  }
  return true;
}

// Key fields compare as the program shows them: up to the first 0 (layout
// 3: all four bytes).
Bytes ShownKey(const Bytes& K, int Layout) {
  if (Layout == 3) return K;
  Bytes S;
  for (uint8_t C : K) {
    if (C == 0) break;
    S.push_back(C);
  }
  return S;
}

std::string Show(const std::vector<uint16_t>& U) {
  std::string S;
  for (size_t I = 0; I < U.size() && I < 12; ++I) {
    char B[8];
    std::snprintf(B, sizeof B, "%04X ", U[I]);
    S += B;
  }
  return S + (U.size() > 12 ? "..." : "");
}

// Every entry of Now holds the key and units it holds in Was.
void CompareRaw(const std::vector<TRawTable>& Was, const std::vector<TRawTable>& Now, int Layout,
                const std::string& Op, const std::string& Where = "") {
  FUZZ_CHECK(Was.size() == Now.size(), Op + " left another number of tables",
             std::to_string(Was.size()) + " became " + std::to_string(Now.size()));
  for (size_t T = 0; T < Was.size(); ++T) {
    FUZZ_CHECK(Layout == 1 || ShownKey(Was[T].Name, 2) == ShownKey(Now[T].Name, 2), Op + " renamed a table",
               "table " + std::to_string(T));
    FUZZ_CHECK(Was[T].Entries.size() == Now[T].Entries.size(), Op + " left a table with another number of entries",
               "table " + std::to_string(T) + ": " + std::to_string(Was[T].Entries.size()) + " became " +
                   std::to_string(Now[T].Entries.size()));
    for (size_t I = 0; I < Was[T].Entries.size(); ++I) {
      const TRawEntry &A = Was[T].Entries[I], &B = Now[T].Entries[I];
      FUZZ_CHECK(ShownKey(A.Key, Layout) == ShownKey(B.Key, Layout), Op + " changed an entry's key",
                 "table " + std::to_string(T) + " entry " + std::to_string(I));
      FUZZ_CHECK(A.Units == B.Units, Op + " changed the text of an entry that was not edited",
                 "table " + std::to_string(T) + " entry " + std::to_string(I) + ": [" + Show(A.Units) + "] became [" +
                     Show(B.Units) + "]" + Where);
    }
  }
}

template <class TDoc>
int Tables(const TDoc& G) {
  if constexpr (std::is_same_v<TDoc, TGXT>) return 1;
  else return G.TableCount;
}

template <class TDoc>
Bytes Save(TDoc& G) {
  TMemoryStream M;
  G.SaveToStream(M);
  return M.Bytes();
}

// Clears table T and adds its entries again with the keys and texts shown.
template <class TDoc>
void Rewrite(TDoc& G, int T) {
  std::vector<std::pair<std::string, std::string>> Shown;
  if constexpr (std::is_same_v<TDoc, TGXT>) {
    for (const auto& E : G.Entries) Shown.push_back({E.KeyStr(), E.Text});
    G.Clear();
  } else {
    for (const auto& E : G.Tables[size_t(T)]) {
      if constexpr (std::is_same_v<TDoc, TGXT3>) Shown.push_back({E.KeyHex(), E.Text});
      else Shown.push_back({E.KeyStr(), E.Text});
    }
    G.ClearTable(T);
  }
  for (const auto& [Key, Text] : Shown) G.AddEntry(T, Key, 0, Text);
}

template <class TDoc>
void RunLayout(const Bytes& File, const std::string& Path, int Layout) {
  TDoc G;
  try {
    G.LoadFromFile(Path);
  } catch (const Exception&) {
    FUZZ_CHECK(Tables(G) == 0 || (std::is_same_v<TDoc, TGXT> && Save(G).size() == 18),
               "a refused file left something in the document", "");
    return;
  }
  std::vector<TRawTable> Original;
  FUZZ_CHECK(ParseRaw(File, Layout, Original), "the reader took a file that holds less than it claims", "");
  FUZZ_CHECK(int(Original.size()) == Tables(G), "the reader found another number of tables",
             std::to_string(Tables(G)) + " loaded, " + std::to_string(Original.size()) + " in the file");

  const Bytes First = Save(G);
  std::vector<TRawTable> Saved;
  FUZZ_CHECK(ParseRaw(First, Layout, Saved), "a saved file does not hold what it claims", "");
  CompareRaw(Original, Saved, Layout, "save");
  {
    TDoc R;
    TMemoryStream M(First);
    try {
      R.LoadFromStream(M);
    } catch (const Exception& E) {
      Fail("a saved file does not load again", E.Message());
    }
    FUZZ_CHECK(Save(R) == First, "a saved file loaded and saved again gives other bytes", "");
  }

  const int N = std::min(Tables(G), kMaxTables);
  for (int T = 0; T < N; ++T) {
    Rewrite(G, T);
    std::vector<TRawTable> Now;
    const Bytes After = Save(G);
    FUZZ_CHECK(ParseRaw(After, Layout, Now), "a saved file does not hold what it claims", "");
    CompareRaw(Original, Now, Layout, "rewriting a table unchanged", ", after rewriting table " + std::to_string(T));
  }

  const std::string Out = ScratchPath("saved.gxt");
  G.SaveToFile(Out);
  FUZZ_CHECK(ReadWholeFile(Out) == Save(G), "the saved file differs from the bytes the document writes", "");
}

Bytes Text16(const std::string& S) {
  Bytes B;
  for (char C : S) Put16(B, uint8_t(C));
  Put16(B, 0);
  return B;
}

Bytes Units16(const std::vector<uint16_t>& U) {
  Bytes B;
  for (uint16_t V : U) Put16(B, V);
  Put16(B, 0);
  return B;
}

void Field(Bytes& B, const std::string& S, size_t W) {
  for (size_t I = 0; I < W; ++I) B.push_back(I < S.size() ? uint8_t(S[I]) : 0);
}

using TEntries = std::vector<std::pair<std::string, Bytes>>;  // key, stored text with its end

Bytes Layout1(const TEntries& E) {
  Bytes Keys, Texts;
  for (const auto& [K, T] : E) {
    Put32(Keys, uint32_t(Texts.size()));
    Field(Keys, K, 8);
    Texts.insert(Texts.end(), T.begin(), T.end());
  }
  Bytes B = {'T', 'K', 'E', 'Y'};
  Put32(B, uint32_t(Keys.size()));
  B.insert(B.end(), Keys.begin(), Keys.end());
  B.insert(B.end(), {'T', 'D', 'A', 'T'});
  Put32(B, uint32_t(Texts.size()));
  B.insert(B.end(), Texts.begin(), Texts.end());
  return B;
}

// Layout 2 (keys of 8 characters) or 3 (keys of 4 bytes, given as 8 hex digits).
Bytes Tabled(int Layout, const std::vector<std::pair<std::string, TEntries>>& Tables) {
  Bytes B;
  if (Layout == 3) B = {4, 0, 8, 0};
  B.insert(B.end(), {'T', 'A', 'B', 'L'});
  Put32(B, uint32_t(12 * Tables.size()));
  const size_t Headers = B.size();
  B.resize(B.size() + 12 * Tables.size());
  for (size_t T = 0; T < Tables.size(); ++T) {
    std::memset(&B[Headers + 12 * T], 0, 8);
    std::memcpy(&B[Headers + 12 * T], Tables[T].first.data(), std::min<size_t>(8, Tables[T].first.size()));
    Put32(B, Headers + 12 * T + 8, uint32_t(B.size()));
    if (T > 0) Field(B, Tables[T].first, 8);
    Bytes Keys, Texts;
    for (const auto& [K, Text] : Tables[T].second) {
      Put32(Keys, uint32_t(Texts.size()));
      if (Layout == 2) Field(Keys, K, 8);
      else Put32(Keys, uint32_t(std::stoul(K, nullptr, 16)));
      Texts.insert(Texts.end(), Text.begin(), Text.end());
    }
    B.insert(B.end(), {'T', 'K', 'E', 'Y'});
    Put32(B, uint32_t(Keys.size()));
    B.insert(B.end(), Keys.begin(), Keys.end());
    B.insert(B.end(), {'T', 'D', 'A', 'T'});
    Put32(B, uint32_t(Texts.size()));
    B.insert(B.end(), Texts.begin(), Texts.end());
  }
  return B;
}

Bytes Text8(const std::string& S) {
  Bytes B(S.begin(), S.end());
  B.push_back(0);
  return B;
}

}  // namespace

void Run_gxt(const uint8_t* Data, size_t Size) {
  const Bytes File(Data, Data + Size);
  const std::string Path = ScratchPath("in.gxt");
  WriteWholeFile(Path, File);
  const int Layout = DetectGxtVersion(Path);
  switch (Layout) {
    case 1: RunLayout<TGXT>(File, Path, 1); break;
    case 2: RunLayout<TGXT2>(File, Path, 2); break;
    case 3: RunLayout<TGXT3>(File, Path, 3); break;
    default: break;
  }
}

std::vector<TSeed> Seeds_gxt() {
  // Texts whose units use both bytes (Cyrillic as a translation stores it),
  // a unit with only its high byte set, a text that starts with blanks.
  const Bytes Cyr = Units16({0x0410, 0x20, 'O', 'K'}), High = Units16({'A', 0x4100, 'B'});
  return {
      {"layout1", Layout1({{"SIMPLE", Text16("Simple text")}, {"EMPTY", Text16("")}, {"LONGKEY8", Text16("x")}})},
      {"layout1-units", Layout1({{"CYR", Cyr}, {"HIGH", High}, {"PAD", Text16("  padded ")}})},
      {"layout2", Tabled(2, {{"MAIN", {{"HELLO", Text16("Hello")}, {"BYE", Text16("Bye")}}},
                             {"MISSION1", {{"M1_A", Text16("Go")}, {"M1_B", Text16("")}}}})},
      {"layout2-units", Tabled(2, {{"MAIN", {{"CYR", Cyr}, {"OK", Text16("OK")}}}, {"SECOND", {{"HIGH", High}}}})},
      {"layout2-empty", Tabled(2, {})},
      {"layout3", Tabled(3, {{"MAIN", {{"AABBCCDD", Text8("Hello")}, {"00000001", Text8("")}}},
                             {"INTRO", {{"12345678", Text8("Caf\xE9")}}}})},
      {"layout3-empty-table", Tabled(3, {{"MAIN", {}}})},
  };
}

// Two tables with the same key: MAIN's text is 16-bit Cyrillic (units with
// both bytes set) that trims to the other table's plain text.
Bytes GxtPoolAcrossTablesFault() {
  return Tabled(2, {{"MAIN", {{"OK", Units16({0x0410, 0x20, 'O', 'K'})}}}, {"SECOND", {{"OK", Text16("OK")}}}});
}

// One table, one key twice: a text of control characters in units with
// both bytes set, and an empty text, which the first one trims to; the item
// of the first is handed out again for the second.
Bytes GxtPoolUsedTwiceFault() { return Layout1({{"A", Units16({0x1E1E, 0x1E1E})}, {"A", Text16("")}}); }

}  // namespace fuzz

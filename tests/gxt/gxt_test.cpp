#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "../ifp/alloctrack.h"
#include "gxt.h"
#include "gxtbytes.h"
#include "filelimit.h"
#include "testutil.h"

using namespace gxttest;
using testutil::ExpectWriteErrorUnderLimit;
using testutil::Names;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

TPairs Contents(const TGXT& G) {
  TPairs P;
  for (const auto& E : G.Entries) P.emplace_back(E.KeyStr(), E.Text);
  return P;
}

std::vector<std::pair<std::string, TPairs>> Contents(const TGXT2& G) {
  std::vector<std::pair<std::string, TPairs>> R;
  for (int T = 0; T < G.TableCount; ++T) {
    TPairs P;
    for (int I = 0; I < G.KeyCount(T); ++I) P.emplace_back(G.GetKey(T, I).KeyStr(), G.GetKey(T, I).Text);
    R.emplace_back(G.GetTableHeader(T).NameStr(), P);
  }
  return R;
}

std::vector<std::pair<std::string, TPairs>> Contents(const TGXT3& G) {
  std::vector<std::pair<std::string, TPairs>> R;
  for (int T = 0; T < G.TableCount; ++T) {
    TPairs P;
    for (int I = 0; I < G.KeyCount(T); ++I) P.emplace_back(G.GetKey(T, I).KeyHex(), G.GetKey(T, I).Text);
    R.emplace_back(G.GetTableHeader(T).NameStr(), P);
  }
  return R;
}

// Saves Doc to Path and checks that a failed save keeps the document's file.
template <class TDoc>
std::function<void()> SaveKeepingStream(TDoc& Doc, const std::string& Path) {
  return [&Doc, Path] {
    TFileStream* Before = Doc.Stream.get();
    try {
      Doc.SaveToFile(Path);
    } catch (...) {
      if (Doc.Stream.get() != Before || Doc.FileName.empty()) std::_Exit(13);
      throw;
    }
  };
}

}  // namespace

// ---- layout 1

TEST(GxtLayout1, NewFileIsThe52BytesOfTheTemplate) {
  TempDir D;
  TGXT G;
  G.AddEntry(0, "SIMPLE", 0, "Simple text");
  G.SaveToFile(D.File("new.gxt"));
  TBuilder Want;
  Want.Raw({0x54, 0x4B, 0x45, 0x59, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0x53, 0x49, 0x4D, 0x50, 0x4C, 0x45, 0, 0,
            0x54, 0x44, 0x41, 0x54, 0x18, 0, 0, 0})
      .Text16("Simple text");
  ASSERT_EQ(Want.Size(), 52u);
  EXPECT_EQ(ReadFile(D.File("new.gxt")), Want.B);
  ASSERT_NE(G.Stream, nullptr);
  EXPECT_EQ(G.KeyBlockSize(), 12u);
  EXPECT_EQ(G.DataSize(), 24u);

  TGXT R;
  R.LoadFromFile(D.File("new.gxt"));
  EXPECT_EQ(R.FileName, D.File("new.gxt"));
  ASSERT_EQ(R.GetCount(), 1);
  EXPECT_EQ(R.GetEntry(0).KeyStr(), "SIMPLE");
  EXPECT_EQ(R.GetEntry(0).Text, "Simple text");
  EXPECT_EQ(R.GetEntry(0).Offset, 0u);
}

TEST(GxtLayout1, EmptyObjectIs18Bytes) {
  TGXT G;
  TBuilder Want;
  Want.Str("TKEY").U32(0).Str("TDAT").U32(0).U16(0);
  EXPECT_EQ(Save(G), Want.B);
  TGXT R;
  Load(R, Want.B);
  EXPECT_EQ(R.GetCount(), 0);
  EXPECT_EQ(Save(R), Want.B);
}

TEST(GxtLayout1, KeysAreCutToEightAndEightCharacterKeysHaveNoTerminator) {
  TGXT G;
  G.AddEntry(0, "ABCDEFGHIJ", 0, "x");
  G.AddEntry(0, "12345678", 0, "");
  G.AddEntry(0, "Z", 0, "y");
  EXPECT_EQ(G.GetEntry(0).KeyStr(), "ABCDEFGH");
  const Bytes B = Save(G);
  EXPECT_EQ(std::string(B.begin() + 12, B.begin() + 20), "ABCDEFGH");
  EXPECT_EQ(std::string(B.begin() + 24, B.begin() + 32), "12345678");
  // Offsets: "x" takes 4 bytes, the empty text 2.
  TGXT R;
  Load(R, B);
  EXPECT_EQ(Contents(R), (TPairs{{"ABCDEFGH", "x"}, {"12345678", ""}, {"Z", "y"}}));
  EXPECT_EQ(R.GetEntry(1).Offset, 4u);
  EXPECT_EQ(R.GetEntry(2).Offset, 6u);
}

// A file written elsewhere: texts in another order than the keys, two keys
// sharing one text, a key with bytes after its first zero, a key block size
// that is not a multiple of 12 and bytes after the texts.
TEST(GxtLayout1, FileFromElsewhereKeepsEveryKeyAndText) {
  TBuilder F;
  F.Str("TKEY").U32(12 * 3 + 5);
  F.U32(12).Field("FIRST", 8);
  F.U32(0).Field("SECOND", 8);
  F.U32(12).Raw({'T', 'H', 0, 'X', 'Y', 0, 0, 0});
  F.Raw({9, 9, 9, 9, 9});
  F.Str("TDAT").U32(999);
  F.Text16("Later").Text16("Early");
  F.Raw({0xEE, 0xEE});
  TGXT G;
  Load(G, F.B);
  EXPECT_EQ(Contents(G), (TPairs{{"FIRST", "Early"}, {"SECOND", "Later"}, {"TH", "Early"}}));
  // The writer puts the texts in key order; the key bytes stay as they were.
  const Bytes Out = Save(G);
  TGXT R;
  Load(R, Out);
  EXPECT_EQ(Contents(R), Contents(G));
  EXPECT_EQ(std::memcmp(R.Entries[2].Key, "TH\0XY\0\0\0", 8), 0);
  EXPECT_EQ(Save(R), Out);
}

// ---- 16-bit units

TEST(GxtUnits, UnitsWithBothBytesSetComeBackUnchanged) {
  TBuilder F;
  F.Str("TKEY").U32(24).U32(0).Field("K1", 8).U32(6).Field("K2", 8).Str("TDAT").U32(12);
  F.Raw({0x41, 0x01, 0x42, 0x00, 0x00, 0x00});  // 0x0141 'B' end
  F.Raw({0x00, 0x43, 0x44, 0x00, 0x00, 0x00});  // 0x4300 does not end the text
  TGXT G;
  Load(G, F.B);
  EXPECT_EQ(G.GetEntry(0).Text, std::string("A\x01" "B", 3));
  EXPECT_EQ(G.GetEntry(1).Text, std::string("\0CD", 3));
  EXPECT_EQ(G.DataSize(), 12u);
  EXPECT_EQ(Save(G), F.B);
}

TEST(GxtUnits, EditedTextIsWrittenOneUnitPerCharacter) {
  TBuilder F;
  F.Str("TKEY").U32(12).U32(0).Field("K1", 8).Str("TDAT").U32(4);
  F.Raw({0x41, 0x01, 0x00, 0x00});
  TGXT G;
  Load(G, F.B);
  G.Entries[0].Text = std::string("A\x01", 2) + "Z";
  TBuilder Want;
  Want.Str("TKEY").U32(12).U32(0).Field("K1", 8).Str("TDAT").U32(8);
  Want.Raw({0x41, 0x00, 0x01, 0x00, 0x5A, 0x00, 0x00, 0x00});
  EXPECT_EQ(Save(G), Want.B);
  // A new entry never reuses units of another key.
  TGXT N;
  N.AddEntry(0, "K9", 0, std::string("A\x01", 2));
  EXPECT_EQ(N.DataSize(), 6u);
  EXPECT_EQ(GxtEncodeText(std::string("\0C", 2)), (TGXTUnits{0x4300}));
  EXPECT_EQ(GxtEncodeText(std::string("A\0", 2)), (TGXTUnits{0x41}));
}

// The editor reads its memo back by clearing the document and adding every
// line again; with the text unedited (also once trimmed of its trailing
// control character) the original units are written.
TEST(GxtUnits, ClearedAndAddedAgainUnitsSurvive) {
  TBuilder F;
  F.Str("TKEY").U32(24).U32(0).Field("K1", 8).U32(6).Field("K2", 8).Str("TDAT").U32(12);
  F.Raw({0x41, 0x01, 0x42, 0x00, 0x00, 0x00});
  F.Raw({0x43, 0x01, 0x44, 0x02, 0x00, 0x00});  // "C\x01D\x02": trailing control character
  TGXT G;
  Load(G, F.B);
  const TPairs Before = Contents(G);
  G.Clear();
  G.AddEntry(0, "K1", 0, Before[0].second);
  G.AddEntry(0, "K2", 0, std::string("C\x01" "D", 3));
  EXPECT_EQ(Save(G), F.B);
  // A changed text is written plainly.
  G.Clear();
  G.AddEntry(0, "K1", 0, "AB!");
  G.AddEntry(0, "K2", 0, Before[1].second);
  TGXT R;
  Load(R, Save(G));
  EXPECT_EQ(R.GetEntry(0).Text, "AB!");
  EXPECT_EQ(R.GetEntry(1).Text, Before[1].second);
}

// Two entries of one key, one of plain units and one whose units read as
// control characters (or a control character and a letter): rewritten with
// their texts as shown, each gets its own units back, whichever comes first.
TEST(GxtUnits, APlainTextNeverTakesTheUnitsOfAnotherEntryOfItsKey) {
  struct {
    const char* What;
    std::vector<uint8_t> First, Second;  // texts of K, in file order
  } Cases[] = {
      {"empty, then two control characters", {0, 0}, {0x01, 0x05, 0, 0}},
      {"two control characters, then empty", {0x01, 0x05, 0, 0}, {0, 0}},
      {"a letter, then control and letter", {0x41, 0, 0, 0}, {0x01, 0x41, 0, 0}},
      {"control and letter, then a letter", {0x01, 0x41, 0, 0}, {0x41, 0, 0, 0}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TBuilder F;
    const uint32_t Data = uint32_t(C.First.size() + C.Second.size());
    F.Str("TKEY").U32(24).U32(0).Field("K", 8).U32(uint32_t(C.First.size())).Field("K", 8).Str("TDAT").U32(Data);
    F.B.insert(F.B.end(), C.First.begin(), C.First.end());
    F.B.insert(F.B.end(), C.Second.begin(), C.Second.end());
    TGXT G;
    Load(G, F.B);
    const TPairs Shown = Contents(G);
    G.Clear();
    for (const auto& [Key, Text] : Shown) G.AddEntry(0, Key, 0, Text);
    EXPECT_EQ(Save(G), F.B);
    // The same in a table of layout 2.
    TBuilder F2;
    F2.Str("TABL").U32(12).Field("MAIN", 8).U32(20);
    F2.B.insert(F2.B.end(), F.B.begin(), F.B.end());
    TGXT2 G2;
    Load(G2, F2.B);
    ASSERT_EQ(Save(G2), F2.B);
    std::vector<std::pair<std::string, std::string>> Lines;
    for (int I = 0; I < G2.KeyCount(0); ++I) Lines.emplace_back(G2.GetKey(0, I).KeyStr(), G2.GetKey(0, I).Text);
    G2.ClearTable(0);
    for (const auto& [Key, Text] : Lines) G2.AddEntry(0, Key, 0, Text);
    EXPECT_EQ(Save(G2), F2.B);
  }
}

// ---- layout 2

TEST(GxtLayout2, TwoTablesReloadAndSaveByteIdentical) {
  const Bytes B = Layout2Fixture();
  // Hand-checked layout: headers, then MAIN's block without a name, then the
  // named block of the second table.
  TBuilder Want;
  Want.Str("TABL").U32(24).Field("MAIN", 8).U32(32).Field("EXTRA8CH", 8).U32(32 + 16 + 24 + 14);
  Want.Str("TKEY").U32(24).U32(0).Field("A1", 8).U32(12).Field("B2", 8).Str("TDAT").U32(14);
  Want.Text16("Alpha").Text16("");
  Want.Str("EXTRA8CH").Str("TKEY").U32(12).U32(0).Field("C3", 8).Str("TDAT").U32(20).Text16("Gamma ray");
  EXPECT_EQ(B, Want.B);

  TempDir D;
  WriteFile(D.File("two.gxt"), B);
  EXPECT_EQ(DetectGxtVersion(D.File("two.gxt")), 2);
  TGXT2 G;
  G.LoadFromFile(D.File("two.gxt"));
  EXPECT_EQ(G.TableCount, 2);
  EXPECT_EQ(G.GetTableHeader(1).NameStr(), "EXTRA8CH");
  EXPECT_EQ(G.GetTableHeader(1).Offset, 86u);
  EXPECT_EQ(Contents(G)[0].second, (TPairs{{"A1", "Alpha"}, {"B2", ""}}));
  EXPECT_EQ(Contents(G)[1].second, (TPairs{{"C3", "Gamma ray"}}));
  G.SaveToFile(D.File("again.gxt"));
  EXPECT_EQ(ReadFile(D.File("again.gxt")), B);
}

TEST(GxtLayout2, TableOperations) {
  TGXT2 G;
  EXPECT_EQ(Save(G), (TBuilder().Str("TABL").U32(0).B));
  G.AddTable("LONGNAME");
  G.AddTable("SECONDTABLE");
  EXPECT_EQ(G.GetTableHeader(1).NameStr(), "SECONDTA");
  G.RenameTable(0, "AB");
  EXPECT_EQ(std::memcmp(G.GetTableHeader(0).Name, "AB\0\0\0\0\0\0", 8), 0);
  G.AddEntry(1, "KEY", 0, "text");
  G.AddEntry(1, "KEY2", 0, "");
  G.AddEntry(1, "KEY3", 0, "z");
  EXPECT_EQ(G.KeyBlockSize(1), 36u);
  EXPECT_EQ(G.DataSize(1), 10u + 2 + 4);
  G.AssignOffsets(1);
  EXPECT_EQ(G.GetKey(1, 1).Offset, 10u);
  EXPECT_EQ(G.GetKey(1, 2).Offset, 12u);
  EXPECT_EQ(G.TableBlockSize(), 24u);
  G.DeleteTable(0);
  EXPECT_EQ(G.TableCount, 1);
  EXPECT_EQ(G.GetTableHeader(0).NameStr(), "SECONDTA");
  EXPECT_EQ(G.KeyCount(0), 3);
  G.ClearTable(0);
  EXPECT_EQ(G.KeyCount(0), 0);
  EXPECT_THROW(G.KeyCount(1), EListError);
}

// A file from elsewhere: blocks in another order than the headers, with
// filler between them; every table, key and text is kept.
TEST(GxtLayout2, FileFromElsewhereKeepsEveryTable) {
  TBuilder Second;  // the second table's block, placed first in the file
  Second.Str("OTHERNAM").Str("TKEY").U32(12).U32(0).Field("S1", 8).Str("TDAT").U32(6).Text16("hi");
  TBuilder F;
  const uint32_t SecondAt = 8 + 24 + 3;
  const uint32_t FirstAt = SecondAt + static_cast<uint32_t>(Second.Size()) + 1;
  F.Str("TABL").U32(24).Field("MAIN", 8).U32(FirstAt).Field("SIDE", 8).U32(SecondAt).Raw({7, 7, 7});
  F.B.insert(F.B.end(), Second.B.begin(), Second.B.end());
  F.Raw({7});
  F.Str("TKEY").U32(24).U32(6).Field("M1", 8).U32(0).Field("M2", 8).Str("TDAT").U32(14);
  F.Raw({0x41, 0x00, 0x42, 0x05, 0x00, 0x00}).Text16("one");  // M2's text, then M1's
  TGXT2 G;
  Load(G, F.B);
  using T = std::vector<std::pair<std::string, TPairs>>;
  const T Want = {{"MAIN", {{"M1", "one"}, {"M2", std::string("AB\x05", 3)}}}, {"SIDE", {{"S1", "hi"}}}};
  EXPECT_EQ(Contents(G), Want);
  const Bytes Out = Save(G);
  TGXT2 R;
  Load(R, Out);
  EXPECT_EQ(Contents(R), Want);
  EXPECT_EQ(R.GetKey(0, 1).Units, (TGXTUnits{0x41, 0x0542}));
  EXPECT_EQ(Save(R), Out);
}

TEST(GxtLayout2, ApplyUnchangedKeepsUnits) {
  TGXT2 G;
  G.AddTable("MAIN");
  G.AddEntry(0, "K", 0, "x");
  Bytes B = Save(G);
  B[B.size() - 3] = 0x20;  // unit 'x' becomes 0x2078: "x "
  TGXT2 L;
  Load(L, B);
  EXPECT_EQ(L.GetKey(0, 0).Text, "x ");
  L.ClearTable(0);
  L.AddEntry(0, "K", 0, "x");  // the memo trims the trailing blank
  EXPECT_EQ(Save(L), B);
}

// The editor's Apply: the table cleared and every line added again, each
// text trimmed of blanks and control characters at both ends.
std::string MemoTrim(const std::string& T) {
  size_t B = 0, E = T.size();
  while (B < E && static_cast<uint8_t>(T[B]) <= 0x20) ++B;
  while (E > B && static_cast<uint8_t>(T[E - 1]) <= 0x20) --E;
  return T.substr(B, E - B);
}

void ApplyUnchanged(TGXT2& G, int Table) {
  std::vector<TGXT2Entry> Lines;
  for (int I = 0; I < G.KeyCount(Table); ++I) Lines.push_back(G.GetKey(Table, I));
  G.ClearTable(Table);
  for (const auto& L : Lines) G.AddEntry(Table, L.KeyStr(), 0, MemoTrim(L.Text));
}

TEST(GxtRealFiles, TablesRewrittenOneByOneKeepTheirOwnTexts) {
  // A translation: MAIN's "OK" starts with a Cyrillic letter (unit 0x0410,
  // whose bytes are control characters as 8-bit text); MENU has its own
  // "OK" in Latin letters and a key of its own in Cyrillic.
  TBuilder Main, Menu;
  Main.Raw({0x10, 0x04, 0x20, 0, 0x4F, 0, 0x4B, 0, 0, 0});  // "А OK"
  Main.Raw({0x1F, 0x04, 0x40, 0x04, 0, 0});                  // two Cyrillic letters
  Menu.Raw({0x4F, 0, 0x4B, 0, 0, 0});                        // "OK"
  Menu.Raw({0x12, 0x04, 0x4B, 0, 0x15, 0x04, 0, 0});         // mixed
  TBuilder F;
  const uint32_t MainAt = 8 + 24, MainSize = 8 + 24 + 8 + uint32_t(Main.Size());
  F.Str("TABL").U32(24).Field("MAIN", 8).U32(MainAt).Field("MENU", 8).U32(MainAt + MainSize);
  F.Str("TKEY").U32(24).U32(0).Field("OK", 8).U32(10).Field("YES", 8).Str("TDAT").U32(uint32_t(Main.Size())).Add(Main);
  F.Field("MENU", 8).Str("TKEY").U32(24).U32(0).Field("OK", 8).U32(6).Field("BACK", 8);
  F.Str("TDAT").U32(uint32_t(Menu.Size())).Add(Menu);
  TGXT2 G;
  Load(G, F.B);
  ASSERT_EQ(Save(G), F.B);
  for (const std::vector<int>& Order : {std::vector<int>{1, 0}, std::vector<int>{0, 1}, std::vector<int>{1, 1, 0}}) {
    TGXT2 D;
    Load(D, F.B);
    for (int Table : Order) {
      ApplyUnchanged(D, Table);
      EXPECT_EQ(Save(D), F.B) << "after table " << Table;
    }
  }
  // Each loaded text is handed out once: a line added a second time with
  // the same key and text gets plain units.
  TGXT2 D;
  Load(D, F.B);
  ApplyUnchanged(D, 1);
  D.AddEntry(1, "BACK", 0, D.GetKey(1, 1).Text);
  EXPECT_EQ(D.GetKey(1, 1).Units, (TGXTUnits{0x0412, 0x4B, 0x0415}));
  EXPECT_TRUE(D.GetKey(1, 2).Units.empty());
  // A deleted table takes its texts along; the tables after it keep theirs.
  TGXT2 E;
  Load(E, F.B);
  E.DeleteTable(0);
  ApplyUnchanged(E, 0);
  EXPECT_EQ(E.GetKey(0, 0).Text, "OK");
  EXPECT_EQ(E.GetKey(0, 1).Units, (TGXTUnits{0x0412, 0x4B, 0x0415}));
}

// ---- layout 3

TEST(GxtLayout3, TwoTablesReloadAndSaveByteIdentical) {
  const Bytes B = Layout3Fixture();
  TBuilder Want;
  Want.Raw({4, 0, 8, 0}).Str("TABL").U32(24).Field("MAIN", 8).U32(36).Field("MISSION", 8).U32(36 + 16 + 16 + 7);
  Want.Str("TKEY").U32(16).U32(0).Raw({0xDD, 0xCC, 0xBB, 0xAA}).U32(6).Raw({1, 0, 0, 0});
  Want.Str("TDAT").U32(7).Str("First").Raw({0, 0});
  Want.Field("MISSION", 8).Str("TKEY").U32(8).U32(0).Raw({0x78, 0x56, 0x34, 0x12});
  Want.Str("TDAT").U32(13).Str("Second table").Raw({0});
  EXPECT_EQ(B, Want.B);

  TempDir D;
  WriteFile(D.File("sa.gxt"), B);
  EXPECT_EQ(DetectGxtVersion(D.File("sa.gxt")), 3);
  TGXT3 G;
  G.LoadFromFile(D.File("sa.gxt"));
  using T = std::vector<std::pair<std::string, TPairs>>;
  EXPECT_EQ(Contents(G), (T{{"MAIN", {{"AABBCCDD", "First"}, {"00000001", ""}}}, {"MISSION", {{"12345678", "Second table"}}}}));
  G.SaveToFile(D.File("again.gxt"));
  EXPECT_EQ(ReadFile(D.File("again.gxt")), B);
  TGXT3 E;
  EXPECT_EQ(Save(E), (TBuilder().Raw({4, 0, 8, 0}).Str("TABL").U32(0).B));
}

TEST(GxtLayout3, KeyByteOrder) {
  struct TCase {
    const char* Key;
    uint8_t Bytes[4];
    const char* Shown;
  };
  const TCase Cases[] = {
      {"AABBCCDD", {0xDD, 0xCC, 0xBB, 0xAA}, "AABBCCDD"},
      {"aabbccdd", {0xDD, 0xCC, 0xBB, 0xAA}, "AABBCCDD"},
      {"1234", {0x02, 0x02, 0x34, 0x12}, "12340202"},
      {"0000000g", {0x02, 0x00, 0x00, 0x00}, "00000002"},
      {"", {2, 2, 2, 2}, "02020202"},
      {"123", {0x02, 0x02, 0x03, 0x12}, "12030202"},
      {"00000001FF", {0x01, 0x00, 0x00, 0x00}, "00000001"},
  };
  TGXT3 G;
  G.AddTable("MAIN");
  for (const auto& C : Cases) {
    G.AddEntry(0, C.Key, 0, "t");
    const TGXT3Entry E = G.GetKey(0, G.KeyCount(0) - 1);
    EXPECT_EQ(std::memcmp(E.KeyHash, C.Bytes, 4), 0) << C.Key;
    EXPECT_EQ(E.KeyHex(), C.Shown) << C.Key;
  }
  EXPECT_EQ(G.KeyBlockSize(0), 8u * 7);
  EXPECT_EQ(G.DataSize(0), 2u * 7);
}

// ---- probe and files

TEST(GxtProbe, LayoutFromTheFirstBytes) {
  struct TCase {
    Bytes Start;
    int Layout;
  };
  const TCase Cases[] = {
      {{'T', 'K', 'E', 'Y', 0, 0, 0, 0}, 1},
      {{'T', 'A', 'B', 'L', 0, 0, 0, 0}, 2},
      {{4, 0, 8, 0, 'T', 'A', 'B', 'L'}, 3},
      {{4, 0, 0xFF, 0xEE}, 3},
      {{4, 1, 8, 0}, 0},
      {{'t', 'k', 'e', 'y'}, 0},
      {{'T', 'K', 'E', 0}, 0},
      {{'X', 'X', 'X', 'X'}, 0},
      {{'T', 'K', 'E'}, 0},
      {{4, 0}, 0},
      {{}, 0},
  };
  TempDir D;
  int I = 0;
  for (const auto& C : Cases) {
    const std::string P = D.File("p" + std::to_string(I++) + ".gxt");
    WriteFile(P, C.Start);
    EXPECT_EQ(DetectGxtVersion(P), C.Layout) << "case " << I - 1;
  }
  EXPECT_THROW(DetectGxtVersion(D.File("missing.gxt")), EFOpenError);
}

// Opened, probed and saved elsewhere by a user who may not write the file
// (run in a child process without root's rights when the tests run as root).
TEST(GxtFiles, ReadOnlyFileOpensForViewing) {
  TempDir D;
  ASSERT_EQ(::chmod(D.Path().c_str(), 0777), 0);
  const std::string P = D.File("ro.gxt");
  WriteFile(P, Layout1Fixture());
  ASSERT_EQ(::chmod(P.c_str(), 0444), 0);
  const std::string Copy = D.File("copy.gxt");
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(10);
        try {
          TFileStream Rw(P, fmOpenReadWrite);
          std::_Exit(11);  // the file must not open for writing here
        } catch (const EFOpenError&) {
        }
        if (DetectGxtVersion(P) != 1) std::_Exit(12);
        TGXT G;
        G.LoadFromFile(P);
        if (G.GetCount() != 3 || G.Stream == nullptr) std::_Exit(13);
        G.SaveToFile(Copy);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Copy), Layout1Fixture());
}

TEST(GxtFiles, SaveOverItsOwnFileAndFailedSaveKeepsTheDocument) {
  TempDir D;
  const std::string P = D.File("self.gxt");
  WriteFile(P, Layout2Fixture());
  TGXT2 G;
  G.LoadFromFile(P);
  G.AddEntry(1, "NEW", 0, "added");
  G.SaveToFile(P);
  TGXT2 R;
  R.LoadFromFile(P);
  EXPECT_EQ(Contents(R), Contents(G));

  TFileStream* Before = G.Stream.get();
  EXPECT_THROW(G.SaveToFile(D.File("no/such/dir.gxt")), EFCreateError);
  EXPECT_EQ(G.Stream.get(), Before);
  EXPECT_EQ(G.KeyCount(1), 2);
  EXPECT_EQ(G.FileName, P);
}

// Every edit leaves a document changed until a file holds it; an edit that
// leaves the bytes as they were does not count.
TEST(GxtFiles, ChangedUntilSavedToAFile) {
  TempDir D;
  WriteFile(D.File("one.gxt"), Layout1Fixture());
  WriteFile(D.File("two.gxt"), Layout2Fixture());
  WriteFile(D.File("three.gxt"), Layout3Fixture());
  auto Check = [&D](auto& G, const std::string& Name, std::initializer_list<std::function<void()>> Edits) {
    SCOPED_TRACE(Name);
    G.LoadFromFile(D.File(Name));
    EXPECT_FALSE(G.Modified);
    for (const auto& Edit : Edits) {
      Edit();
      EXPECT_TRUE(G.Modified);
      Save(G);  // a stream is no file
      EXPECT_THROW(G.SaveToFile(D.File("no/such/dir.gxt")), EFCreateError);
      EXPECT_TRUE(G.Modified);
      G.SaveToFile(D.File("saved-" + Name));
      EXPECT_FALSE(G.Modified);
    }
  };
  TGXT G1;
  Check(G1, "one.gxt", {[&] { G1.Clear(); }, [&] { G1.AddEntry(0, "K", 0, "t"); }, [&] { G1.AddEntry(0, "K", 0, "t", {}); }});
  TGXT2 G2;
  Check(G2, "two.gxt",
        {[&] { G2.AddTable("NEW"); }, [&] { G2.RenameTable(0, "FIRST"); }, [&] { G2.ClearTable(1); },
         [&] { G2.AddEntry(0, "K", 0, "t"); }, [&] { G2.AddEntry(0, "K", 0, "t", {0x41}); }, [&] { G2.DeleteTable(2); }});
  TGXT3 G3;
  Check(G3, "three.gxt", {[&] { G3.AddTable("NEW"); }, [&] { G3.ClearTable(0); }, [&] { G3.AddEntry(0, "1", 0, "t"); }});
  G2.RenameTable(0, "FIRST");
  EXPECT_FALSE(G2.Modified);
}

// Added with its units known, an entry takes no loaded units, even where
// its key and text would match them.
TEST(GxtUnits, KnownUnitsAreTakenAsGiven) {
  TGXT G;
  Load(G, Layout1Fixture());
  const TGXTEntry Third = G.GetEntry(2);
  ASSERT_FALSE(Third.Units.empty());
  G.Clear();
  G.AddEntry(0, "K3", 0, Third.Text, {});
  G.AddEntry(0, "K3", 0, Third.Text, Third.Units);
  TGXT R;
  Load(R, Save(G));
  EXPECT_TRUE(R.GetEntry(0).Units.empty());
  EXPECT_EQ(R.GetEntry(1).Units, Third.Units);
}

// ---- bad input

TEST(GxtBadInput, ClaimsBeyondTheFileAreRefused) {
  struct TCase {
    const char* Name;
    int Layout;
    Bytes File;
  };
  std::vector<TCase> Cases;
  Cases.push_back({"huge key block", 1, TBuilder().Str("TKEY").U32(0xFFFFFFF0).U32(0).Field("K", 8).B});
  Cases.push_back({"short header", 1, TBuilder().Str("TKEY").Raw({1, 2}).B});
  Cases.push_back({"text offset past end", 1,
                   TBuilder().Str("TKEY").U32(12).U32(0x7FFFFFFF).Field("K", 8).Str("TDAT").U32(2).U16(0).B});
  Cases.push_back({"text without end", 1, TBuilder().Str("TKEY").U32(12).U32(0).Field("K", 8).Str("TDAT").U32(4).Raw({0x41, 0, 0x42}).B});
  Cases.push_back({"huge table block", 2, TBuilder().Str("TABL").U32(0xFFFFFFF4).Field("MAIN", 8).U32(20).B});
  Cases.push_back({"table offset past end", 2, TBuilder().Str("TABL").U32(12).Field("MAIN", 8).U32(0xFFFFFFFF).B});
  Cases.push_back({"huge key block in table", 2,
                   TBuilder().Str("TABL").U32(12).Field("MAIN", 8).U32(20).Str("TKEY").U32(0xFFFFFFFC).B});
  Cases.push_back({"8-bit text without end", 3,
                   TBuilder().Raw({4, 0, 8, 0}).Str("TABL").U32(12).Field("MAIN", 8).U32(24).Str("TKEY").U32(8).U32(0).U32(1).Str("TDAT").U32(3).Str("abc").B});
  Cases.push_back({"layout 3 too short", 3, TBuilder().Raw({4, 0, 8, 0}).Str("TAB").B});
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Layout == 1) {
      TGXT G;
      G.AddEntry(0, "KEEP", 0, "kept");
      EXPECT_THROW(Load(G, C.File), EInvalidGXTFormat);
      EXPECT_EQ(Contents(G), (TPairs{{"KEEP", "kept"}}));
    } else if (C.Layout == 2) {
      TGXT2 G;
      EXPECT_THROW(Load(G, C.File), EInvalidGXTFormat);
      EXPECT_EQ(G.TableCount, 0);
    } else {
      TGXT3 G;
      EXPECT_THROW(Load(G, C.File), EInvalidGXTFormat);
      EXPECT_EQ(G.TableCount, 0);
    }
  }
}

// Overlapping records and texts must not let a small file make the reader
// build far more than the file holds.
TEST(GxtBadInput, OverlapsCannotMultiplyAllocations) {
  {  // 2000 table headers all naming one block of 2000 keys
    TBuilder F;
    F.Str("TABL").U32(12 * 2000);
    const uint32_t Block = 8 + 12 * 2000;
    for (int I = 0; I < 2000; ++I) F.Field("T", 8).U32(Block);
    F.Field("T", 8).Str("TKEY").U32(12 * 2000);
    for (int I = 0; I < 2000; ++I) F.U32(0).Field("K", 8);
    F.Str("TDAT").U32(2).U16(0);
    TGXT2 G;
    EXPECT_THROW(Load(G, F.B), EInvalidGXTFormat);
  }
  {  // 60000 keys naming one text of 60000 units: 3.6 GB of texts
    TBuilder F;
    F.Str("TKEY").U32(12 * 60000);
    for (int I = 0; I < 60000; ++I) F.U32(0).Field("K", 8);
    F.Str("TDAT").U32(120002).Text16(std::string(60000, 'a'));
    TGXT G;
    alloctrack::Reset();
    EXPECT_THROW(Load(G, F.B), EInvalidGXTFormat);
    EXPECT_LT(alloctrack::PeakAbove(), size_t(256) << 20);
  }
}

// Many keys naming one long text are a valid file (a tool that stores each
// text once writes them): it opens, and every key gets the text, in every
// layout; the work is done once per text.
TEST(GxtRealFiles, TwoThousandKeysOnOneText) {
  const std::string Long(4000, 'a');
  {
    TBuilder F;
    F.Str("TKEY").U32(12 * 2000);
    for (int I = 0; I < 2000; ++I) F.U32(0).Field("K" + std::to_string(I), 8);
    F.Str("TDAT").U32(8002).Text16(Long);
    TGXT G;
    ASSERT_NO_THROW(Load(G, F.B));
    ASSERT_EQ(G.GetCount(), 2000);
    EXPECT_EQ(G.GetEntry(1999).Text, Long);
    EXPECT_EQ(G.GetEntry(1999).KeyStr(), "K1999");
  }
  for (int Layout : {2, 3}) {
    SCOPED_TRACE(Layout);
    const uint32_t Rec = Layout == 2 ? 12 : 8, Head = Layout == 2 ? 8 : 12;
    TBuilder F;
    if (Layout == 3) F.Raw({4, 0, 8, 0});
    F.Str("TABL").U32(12).Field("MAIN", 8).U32(Head + 12).Str("TKEY").U32(Rec * 2000);
    for (int I = 0; I < 2000; ++I) {
      F.U32(0);
      if (Layout == 2) F.Field("K", 8);
      else F.U32(uint32_t(I));
    }
    F.Str("TDAT");
    if (Layout == 2) F.U32(8002).Text16(Long);
    else F.U32(4001).Str(Long).Raw({0});
    std::vector<std::string> Texts;
    if (Layout == 2) {
      TGXT2 G;
      ASSERT_NO_THROW(Load(G, F.B));
      for (int I = 0; I < G.KeyCount(0); ++I) Texts.push_back(G.GetKey(0, I).Text);
    } else {
      TGXT3 G;
      ASSERT_NO_THROW(Load(G, F.B));
      for (int I = 0; I < G.KeyCount(0); ++I) Texts.push_back(G.GetKey(0, I).Text);
    }
    EXPECT_EQ(Texts, std::vector<std::string>(2000, Long));
  }
  {
    // Texts that start inside other texts (their tails) each end where the
    // longer one ends.
    TBuilder F;
    F.Str("TKEY").U32(36).U32(4).Field("C", 8).U32(0).Field("A", 8).U32(2).Field("B", 8);
    F.Str("TDAT").U32(8).Text16("xyz");
    TGXT G;
    Load(G, F.B);
    EXPECT_EQ(Contents(G), (TPairs{{"C", "z"}, {"A", "xyz"}, {"B", "yz"}}));
  }
}

// A save that fails part-way (the disk is full) leaves the old file whole and
// no temporary file beside it, in every layout; a new file is not created.
TEST(GxtFiles, FullDiskLeavesTheOldFileWhole) {
  TempDir D;
  const std::string P1 = D.File("one.gxt"), P2 = D.File("two.gxt"), P3 = D.File("three.gxt");
  WriteFile(P1, Layout1Fixture());
  WriteFile(P2, Layout2Fixture());
  WriteFile(P3, Layout3Fixture());
  const std::vector<std::string> Before = Names(D.Path());
  const std::string Long(400, 'x');
  TGXT G1;
  G1.LoadFromFile(P1);
  G1.AddEntry(0, "MORE", 0, Long);
  TGXT2 G2;
  G2.LoadFromFile(P2);
  G2.AddEntry(1, "MORE", 0, Long);
  TGXT3 G3;
  G3.LoadFromFile(P3);
  G3.AddEntry(1, "0000ABCD", 0, Long);
  // Room for each old file, not for any grown document.
  const rlim_t Limit = 200;
  for (const Bytes& B : {Layout1Fixture(), Layout2Fixture(), Layout3Fixture()}) ASSERT_LT(B.size(), Limit);
  ExpectWriteErrorUnderLimit(Limit, SaveKeepingStream(G1, P1));
  ExpectWriteErrorUnderLimit(Limit, SaveKeepingStream(G2, P2));
  ExpectWriteErrorUnderLimit(Limit, SaveKeepingStream(G3, P3));
  ExpectWriteErrorUnderLimit(Limit, SaveKeepingStream(G2, D.File("fresh.gxt")));
  EXPECT_EQ(ReadFile(P1), Layout1Fixture());
  EXPECT_EQ(ReadFile(P2), Layout2Fixture());
  EXPECT_EQ(ReadFile(P3), Layout3Fixture());
  EXPECT_EQ(Names(D.Path()), Before);
  // Without the limit the same saves go through.
  G3.SaveToFile(P3);
  TGXT3 R;
  R.LoadFromFile(P3);
  EXPECT_EQ(R.GetKey(1, 1).Text, Long);
}

// Saving replaces the file the path names and keeps what the user set on
// it; a symbolic link is refused and left alone.
TEST(GxtFiles, SaveKeepsPermissionsAndRefusesLinks) {
  TempDir D;
  const std::string P = D.File("doc.gxt");
  WriteFile(P, Layout1Fixture());
  ASSERT_EQ(::chmod(P.c_str(), 0640), 0);
  TGXT G;
  G.LoadFromFile(P);
  G.AddEntry(0, "NEW", 0, "added");
  G.SaveToFile(P);
  struct stat St;
  ASSERT_EQ(::stat(P.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  ASSERT_NE(G.Stream, nullptr);
  EXPECT_EQ(G.Stream->Identity(), FileIdentityOf(P));
  TGXT R;
  R.LoadFromFile(P);
  EXPECT_EQ(R.GetCount(), 4);

  // A symbolic link: nothing is written through it, and the document
  // keeps its file.
  ASSERT_EQ(::symlink("doc.gxt", D.File("link.gxt").c_str()), 0);
  G.AddEntry(0, "NEW2", 0, "again");
  EXPECT_THROW(G.SaveToFile(D.File("link.gxt")), EFCreateError);
  ASSERT_EQ(::lstat(D.File("link.gxt").c_str(), &St), 0);
  EXPECT_TRUE(S_ISLNK(St.st_mode));
  TGXT L;
  L.LoadFromFile(P);
  EXPECT_EQ(L.GetCount(), 4);
  EXPECT_EQ(G.Stream->Identity(), FileIdentityOf(P));

  // A new file gets the mode of a plain create.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  G.SaveToFile(D.File("fresh.gxt"));
  ASSERT_EQ(::stat(D.File("fresh.gxt").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0666u & ~Mask);
  EXPECT_EQ(Names(D.Path()), (std::vector<std::string>{"doc.gxt", "fresh.gxt", "link.gxt"}));
  EXPECT_THROW(G.SaveToFile(D.Path()), EFCreateError);
}

// A file the user may not write, or one in a folder the user may not write,
// is refused before anything changes (run without root's rights).
TEST(GxtFiles, ReadOnlyFileOrFolderRefusesTheSave) {
  TempDir D;
  ASSERT_EQ(::chmod(D.Path().c_str(), 0777), 0);
  const std::string Ro = D.File("ro.gxt");
  WriteFile(Ro, Layout1Fixture());
  ASSERT_EQ(::chmod(Ro.c_str(), 0444), 0);
  const std::string Locked = D.File("locked");
  ASSERT_EQ(::mkdir(Locked.c_str(), 0755), 0);
  const std::string W = Locked + "/w.gxt";
  WriteFile(W, Layout2Fixture());
  ASSERT_EQ(::chmod(W.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(Locked.c_str(), 0555), 0);
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(10);
        TGXT G;
        G.LoadFromFile(Ro);
        G.AddEntry(0, "NEW", 0, "added");
        try {
          G.SaveToFile(Ro);
          std::_Exit(11);
        } catch (const EFCreateError&) {
        }
        TGXT2 H;
        H.LoadFromFile(W);
        H.AddEntry(0, "NEW", 0, "added");
        try {
          H.SaveToFile(W);
          std::_Exit(12);
        } catch (const EFCreateError&) {
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  ::chmod(Locked.c_str(), 0755);
  EXPECT_EQ(ReadFile(Ro), Layout1Fixture());
  EXPECT_EQ(ReadFile(W), Layout2Fixture());
  EXPECT_EQ(Names(Locked), (std::vector<std::string>{"w.gxt"}));
}

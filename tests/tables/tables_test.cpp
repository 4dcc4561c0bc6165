// Text tables in the window: memo lines read back as entries, the round trip
// of untouched texts, pending edits, the table commands.
#include <gtest/gtest.h>

#include "editfixture.h"

using namespace edit;

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

// Key and text pairs of table T of a layout-2 document, in stored order.
TPairs EntriesOf(const TGXT2& G, int T) {
  TPairs P;
  for (int I = 0; I < G.KeyCount(T); ++I) P.emplace_back(G.GetKey(T, I).KeyStr(), G.GetKey(T, I).Text);
  return P;
}

// Layout-3 keys are read back as hexadecimal text, so they compare against the 8-digit keys used
// to build the file.
TPairs EntriesOf(const TGXT3& G, int T) {
  TPairs P;
  for (int I = 0; I < G.KeyCount(T); ++I) P.emplace_back(G.GetKey(T, I).KeyHex(), G.GetKey(T, I).Text);
  return P;
}

// A layout-1 document has a single list of entries and no tables.
TPairs EntriesOf(const TGXT& G) {
  TPairs P;
  for (int I = 0; I < G.GetCount(); ++I) P.emplace_back(G.GetEntry(I).KeyStr(), G.GetEntry(I).Text);
  return P;
}

// Texts a translator leaves alone but a line scan would change.
const std::vector<TRaw> Tricky = {
    {"PADDED", Units("  two spaces  ")},
    {"BRACKET", Units("[note] inside, a]b[c")},
    {"EMPTY", Units("")},
    {"", Units("no key")},
    {"EIGHTCHR", Units("eight")},
    {"HIGH", Units("a\xA0" "b\xFF")},
    {"MULTI", Units("first\nsecond")},
    {"MIXED", Units("Mix", {0x4142})},  // a unit with both bytes set
    {"DUP", Units(" same ")},
    {"DUP", Units(" same ")},
};

// The layout-3 counterpart of Tricky: 8-digit keys, the two-line text with a CRLF break, and a
// duplicated entry.
const std::vector<std::pair<std::string, std::string>> Tricky3 = {
    {"AABBCCDD", "  two spaces  "}, {"00000001", "[note] inside, a]b[c"}, {"0000000A", ""},
    {"12345678", "a\xA0" "b\xFF"},  {"DEADBEEF", "first\r\nsecond"},     {"0BADF00D", " same "},
    {"0BADF00D", " same "},
};

class Tables : public TEditWindow {
 protected:
  // Table MAIN holds A1 Alpha and B2 Beta, and table EXTRA8CH, whose name fills all eight
  // characters, holds C3 Gamma.
  std::string TwoTables() {
    return Write("two.gxt", Layout2({{"MAIN", {{"A1", Units("Alpha")}, {"B2", Units("Beta")}}},
                                     {"EXTRA8CH", {{"C3", Units("Gamma")}}}}));
  }
  // Dereferenced without a check, so only valid while the active tab holds a document of that
  // layout.
  TGXT2& G2() { return *F->Gxt2Docs[F->ActiveSlot()]; }
  TGXT3& G3() { return *F->Gxt3Docs[F->ActiveSlot()]; }
  // The line of the memo that starts with Start.
  int LineStarting(const QString& Start) {
    // Returns -1 when no shown line starts with Start.
    const QStringList L = Shown().split(QLatin1Char('\n'));
    for (int I = 0; I < L.size(); ++I)
      if (L[I].startsWith(Start)) return I;
    return -1;
  }
  void SwitchAwayAndBack(int Other) {
    const int Here = F->PageCtrl->currentIndex();
    // Moving to another index and back runs the window's tab-change handling twice; Other must
    // differ from the current index or no change takes place.
    F->PageCtrl->setCurrentIndex(Other);
    F->PageCtrl->setCurrentIndex(Here);
  }
};

// Each case replaces MAIN's memo and applies it. Bracketed parts join into the key ("[A]x[B]y"
// gives AB and xy), keys are cut to 8 characters, and leading and trailing blanks and control
// characters leave the text. A blank line between two others becomes an empty entry, but a
// trailing line break adds none.
TEST_F(Tables, MemoLinesBecomeEntries) {
  struct {
    const char* Memo;
    TPairs Want;
  } Cases[] = {
      {"[KEY] Hello", {{"KEY", "Hello"}}},
      {"Hello", {{"", "Hello"}}},
      {"[A]x[B]y", {{"AB", "xy"}}},
      {"[K] a]b", {{"K", "ab"}}},
      {"[ K ]   spaced text  ", {{" K ", "spaced text"}}},
      {"[K]\t tab \x01", {{"K", "tab"}}},
      {"[A] 1\n\n[B] 2", {{"A", "1"}, {"", ""}, {"B", "2"}}},
      {"[A] 1\n", {{"A", "1"}}},
      {"[A] 1\r\n[B] 2", {{"A", "1"}, {"B", "2"}}},
      {"[LONGERKEY9] cut", {{"LONGERKE", "cut"}}},
      {"", {}},
  };
  Open(TwoTables());
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Memo);
    // Clicking MAIN again before each case shows the table as the last case left it, so Type
    // replaces a shown table.
    Click(0);
    Type(QString::fromLatin1(C.Memo));
    Trigger(F->actTableApply);
    EXPECT_EQ(EntriesOf(G2(), 0), C.Want);
    // Table 1 must never change, whatever MAIN's memo held.
    EXPECT_EQ(EntriesOf(G2(), 1), (TPairs{{"C3", "Gamma"}}));
  }
  // The last case is the empty memo, so the status counts 0 entries.
  EXPECT_EQ(F->StatusText(), QStringLiteral("Applied 0 entries to table MAIN"));
  // Errors joins every message the prompts showed; empty means none was shown.
  EXPECT_EQ(Errors(), "");
}

// Layout-3 keys are stored as four bytes; "[AABBCCDD]" is stored as DD CC BB AA, and lowercase
// digits give the same bytes.
TEST_F(Tables, LayoutThreeKeysAreHexValues) {
  struct {
    const char* Memo;
    uint8_t Hash[4];  // as stored, least significant byte first
  } Cases[] = {
      {"[AABBCCDD] x", {0xDD, 0xCC, 0xBB, 0xAA}},
      {"[aabbccdd] x", {0xDD, 0xCC, 0xBB, 0xAA}},
      {"[1234] short", {2, 2, 0x34, 0x12}},
      {"[0000000g] bad pair", {2, 0, 0, 0}},
      {"no key", {2, 2, 2, 2}},
      {"", {2, 2, 2, 2}},  // one empty line between two others
  };
  Open(Write("sa.gxt", Layout3({{"MAIN", {{"00000001", "x"}}}})));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Memo);
    Click(0);
    // The case line sits between two keyed lines, so it is always entry 1 of three, the empty line
    // included.
    Type(QStringLiteral("[01] a\n") + QString::fromLatin1(C.Memo) + QStringLiteral("\n[02] b"));
    Trigger(F->actTableApply);
    // ASSERT ends the case when the count differs, so GetKey(0, 1) is never read out of range.
    ASSERT_EQ(G3().KeyCount(0), 3);
    const TGXT3Entry E = G3().GetKey(0, 1);
    EXPECT_EQ(std::vector<uint8_t>(E.KeyHash, E.KeyHash + 4), std::vector<uint8_t>(C.Hash, C.Hash + 4));
  }
}

TEST_F(Tables, UntouchedTextsComeBackByteForByte) {
  // Layout 1: the memo is read back by Save.
  const Bytes Gxt1 = Layout1(Tricky);
  const std::string P1 = Write("one.gxt", Gxt1);
  Open(P1);
  // Saving layout 1 reads the memo back, so the untouched memo alone must rebuild every byte of
  // Tricky: the empty key, the duplicates and the 0x4142 unit.
  SaveAs(P1);  // over the file it came from: no question
  SaveAs(Dir.File("one-copy.gxt"));
  EXPECT_EQ(testutil::ReadFile(P1), Gxt1);
  EXPECT_EQ(testutil::ReadFile(Dir.File("one-copy.gxt")), Gxt1);

  // Layouts 2 and 3: each table shown and applied.
  const Bytes Gxt2 = Layout2({{"MAIN", Tricky}, {"EXTRA8CH", {{"MIXED", Units("", {0x01FF, 0x4142})}}}});
  const Bytes Gxt3 = Layout3({{"MAIN", Tricky3}, {"MISSION1", {{"00000002", " end "}}}});
  // The binding named Bytes hides the fx::Bytes alias inside this loop.
  for (const auto& [Name, Bytes] : {std::pair{"two.gxt", Gxt2}, std::pair{"three.gxt", Gxt3}}) {
    SCOPED_TRACE(Name);
    const std::string P = Write(Name, Bytes);
    Open(P);
    // Both tables are shown and applied without typing, so an applied but untouched memo must
    // leave every stored unit as it was.
    for (int T = 0; T < 2; ++T) {
      Click(T);
      Trigger(F->actTableApply);
    }
    SaveAs(P);
    EXPECT_EQ(testutil::ReadFile(P), Bytes);
  }
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Prompts.Unanswered(), 0);
}

// Edits one memo line and reorders the lines, then checks that every other entry keeps its stored
// text and units.
TEST_F(Tables, AnEditKeepsEveryOtherTextAsItWas) {
  const std::string P1 = Write("one.gxt", Layout1(Tricky));
  Open(P1);
  // Lines moved and one edited: the untouched ones keep spaces, brackets,
  // their line breaks and their stored units.
  const int Eight = LineStarting("[EIGHTCHR]");
  // ASSERT stops the test when the line is missing, since L[-1] would be out of range.
  ASSERT_GE(Eight, 0);
  QStringList L = Shown().split(QLatin1Char('\n'));
  // The padding around the new text is trimmed, so it is saved as "changed".
  L[Eight] = QStringLiteral("[EIGHTCHR]   changed  ");
  // The first shown line (PADDED) moves to the end; the saved order follows the memo, so PADDED
  // comes last below.
  L.move(0, L.size() - 1);
  Type(L.join(QLatin1Char('\n')));
  SaveAs(Dir.File("edited.gxt"));
  TGXT Back;
  Back.LoadFromFile(Dir.File("edited.gxt"));
  // MIXED reads "MixBA" as text, the 0x4142 unit shown low byte first, while its stored units stay
  // unchanged.
  EXPECT_EQ(EntriesOf(Back), (TPairs{{"BRACKET", "[note] inside, a]b[c"},
                                     {"EMPTY", ""},
                                     {"", "no key"},
                                     {"EIGHTCHR", "changed"},
                                     {"HIGH", "a\xA0" "b\xFF"},
                                     {"MULTI", "first\nsecond"},
                                     {"MIXED", "MixBA"},
                                     {"DUP", " same "},
                                     {"DUP", " same "},
                                     {"PADDED", "  two spaces  "}}));
  // Index 6 is MIXED in the new order; its units must still hold the single 0x4142 unit, not the
  // two units of "BA".
  EXPECT_EQ(Back.GetEntry(6).Units, Units("Mix", {0x4142}));

  // Layout 3: the same in a table, and a copied line is scanned like a typed one.
  Open(Write("three.gxt", Layout3({{"MAIN", Tricky3}})));
  Click(0);
  L = Shown().split(QLatin1Char('\n'));
  L[0] = QStringLiteral("[AABBCCDD] new");
  L << L[1];
  Type(L.join(QLatin1Char('\n')));
  Trigger(F->actTableApply);
  // Every Tricky3 entry in order, the CRLF text and the duplicates included, with the first one
  // edited and the scanned copy appended.
  TPairs Want(Tricky3.begin(), Tricky3.end());
  Want[0].second = "new";
  Want.emplace_back("00000001", "inside, ab");  // "note" and "c" went into the key
  EXPECT_EQ(EntriesOf(G3(), 0), Want);
}

// A memo line keeps its stored units only when it shows exactly what the stored entry shows; an
// edited line is rebuilt from its shown characters, so "HiBA" becomes four units. When a run of
// lines matches a stored multi-line entry, that whole entry keeps its units.
TEST_F(Tables, UntouchedLinesKeepTheirUnitsByteForByte) {
  const TGXTUnits Greet = Units("Hi", {0x4142});                     // shown as "HiBA"
  const TGXTUnits Help = Units("Press fire\nto start", {0x4142});     // two lines
  struct {
    const char* What;
    std::vector<TRaw> Stored;
    QString Memo;  // typed over the whole memo
    std::vector<TRaw> Saved;
  } Cases[] = {
      // A copied line, the first copy edited: only the untouched copy keeps the units.
      {"copied line",
       {{"GREET", Greet}},
       QStringLiteral("[GREET] HiBA  \n[GREET] HiBA"),
       {{"GREET", Units("HiBA")}, {"GREET", Greet}}},
      // A one-line entry edited above an untouched two-line entry of the same first line.
      {"run of lines",
       {{"HELP", Units("Press fire")}, {"HELP", Help}},
       QStringLiteral("[HELP] Press fire!\n[HELP] Press fire\nto startBA"),
       {{"HELP", Units("Press fire!")}, {"HELP", Help}}},
      // The same edited by two blanks only, and with the two-line entry first.
      {"run of lines, blanks typed",
       {{"HELP", Units("Press fire")}, {"HELP", Help}},
       QStringLiteral("[HELP] Press fire  \n[HELP] Press fire\nto startBA"),
       {{"HELP", Units("Press fire")}, {"HELP", Help}}},
      {"run of lines first",
       {{"HELP", Help}, {"HELP", Units("Press fire", {0x4142})}},
       QStringLiteral("[HELP] Press fire\nto startBA\n[HELP] Press fireBA "),
       {{"HELP", Help}, {"HELP", Units("Press fireBA")}}},
      // Both untouched, a line added after them.
      {"run of lines, both untouched",
       {{"HELP", Units("Press fire", {0x4142})}, {"HELP", Help}},
       QStringLiteral("[HELP] Press fireBA\n[HELP] Press fire\nto startBA\n[NEW] y"),
       {{"HELP", Units("Press fire", {0x4142})}, {"HELP", Help}, {"NEW", Units("y")}}},
      // Untouched neighbours that show the same lines as a later entry keep their order.
      {"neighbours",
       {{"HELP", Units("Press fire")}, {"K", Units("x", {0x4142})}, {"HELP", Units("Press fire\n[K] xBA")}},
       QStringLiteral("[HELP] Press fire\n[K] xBA\n[HELP] Press fire\n[K] xBA\n[NEW] y"),
       {{"HELP", Units("Press fire")}, {"K", Units("x", {0x4142})}, {"HELP", Units("Press fire\n[K] xBA")},
        {"NEW", Units("y")}}},
  };
  // N gives each case and layout its own input and output files.
  int N = 0;
  for (const auto& C : Cases) {
    // Every case runs as a layout-1 file and as a layout-2 file with the single table MAIN.
    for (bool One : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (One ? ", layout 1" : ", layout 2"));
      const std::string P = Write("units" + std::to_string(++N) + ".gxt", One ? Layout1(C.Stored) : Layout2({{"MAIN", C.Stored}}));
      Open(P);
      // Layout 2 needs a click to show MAIN and an apply to take the memo; in layout 1, Save reads
      // the memo back.
      if (!One) Click(0);
      Type(C.Memo);
      if (!One) Trigger(F->actTableApply);
      const std::string Out = Dir.File("out" + std::to_string(N) + ".gxt");
      SaveAs(Out);
      // The expected file is built from Saved in the same layout, so the byte comparison covers
      // keys, order and units together.
      EXPECT_EQ(testutil::ReadFile(Out), One ? Layout1(C.Saved) : Layout2({{"MAIN", C.Saved}}));
    }
  }
  // Layout 3 matches a run of lines whole too.
  Open(Write("units3.gxt", Layout3({{"MAIN", {{"0000000A", "Press fire"}, {"0000000A", "Press fire\nto start"}}}})));
  Click(0);
  // The two trailing blanks on the first line are trimmed, so both entries match and save back
  // byte for byte.
  Type(QStringLiteral("[0000000A] Press fire  \n[0000000A] Press fire\nto start"));
  Trigger(F->actTableApply);
  SaveAs(Dir.File("run3.gxt"));
  EXPECT_EQ(testutil::ReadFile(Dir.File("run3.gxt")),
            Layout3({{"MAIN", {{"0000000A", "Press fire"}, {"0000000A", "Press fire\nto start"}}}}));
  EXPECT_EQ(Errors(), "");
}

TEST_F(Tables, CharactersATableCannotHoldAreRefused) {
  // The shared tail of every refusal message below.
  const QString Rule = QStringLiteral(
      " cannot hold (letters with accents such as \"\u00E9\" are fine; \"\u20AC\" or Cyrillic letters are not).");
  // Apply: the line and its first such character named; the table and the memo as they were.
  for (bool Three : {false, true}) {
    SCOPED_TRACE(Three);
    Open(Three ? Write("three.gxt", Layout3({{"MAIN", {{"000000A1", "Alpha"}}}})) : TwoTables());
    Click(0);
    const TPairs Before = Three ? EntriesOf(G3(), 0) : EntriesOf(G2(), 0);
    // Each line comes with the first character the message must name; in the third line the emoji
    // comes before the Cyrillic letter, so only the emoji is named.
    const std::pair<QString, QString> Lines[] = {
        {QStringLiteral("[A1] \u0411\u0435\u0433 run"), QStringLiteral("\u0411")},
        {QStringLiteral("[A1] 5 \u20AC"), QStringLiteral("\u20AC")},
        {QStringLiteral("[A1] smile \U0001F600 \u0411"), QStringLiteral("\U0001F600")},
    };
    for (const auto& [Line, Bad] : Lines) {
      const QString Typed = Line + QStringLiteral("\n[B2] Beta");
      Type(Typed);
      // Clearing the log leaves Messages holding only this apply's message.
      Prompts.Log.clear();
      Trigger(F->actTableApply);
      EXPECT_EQ(Prompts.Messages(), QStringList{QStringLiteral("Not applied: line 1 \"") + Line + QStringLiteral("\" holds \"") +
                                                Bad + QStringLiteral("\", a character a text table") + Rule});
      // A refused apply leaves the table unchanged and unmodified, and keeps the typed text in the
      // memo.
      EXPECT_EQ(Three ? EntriesOf(G3(), 0) : EntriesOf(G2(), 0), Before);
      EXPECT_FALSE(Three ? G3().Modified : G2().Modified);
      EXPECT_EQ(Shown(), Typed);
      EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not applied: line 1 \""))) << F->StatusText().toStdString();
    }
    // Latin-1 letters pass.
    TypeLine(0, Three ? QStringLiteral("[000000A1] caf\u00E9 ni\u00F1o") : QStringLiteral("[A1] caf\u00E9 ni\u00F1o"));
    Prompts.Log.clear();
    Trigger(F->actTableApply);
    EXPECT_EQ(Errors(), "");
    // Latin-1 letters are stored as single bytes, E9 and F1.
    EXPECT_EQ((Three ? EntriesOf(G3(), 0) : EntriesOf(G2(), 0))[0].second, "caf\xE9 ni\xF1o");
    // Add and Rename refuse such a table name.
    const int Tables = Three ? G3().TableCount : G2().TableCount;
    Prompts.InputAnswers = {QStringLiteral("\u0422\u0410\u0411")};
    Trigger(F->actTableAdd);
    // Rename needs exactly one selected row, so MAIN is clicked first.
    Click(0);
    Prompts.InputAnswers = {QStringLiteral("M\u20ACIN")};
    Trigger(F->actTableRename);
    // Both refusals, in the order given; neither table count nor name changes.
    EXPECT_EQ(Prompts.Messages(),
              (QStringList{QStringLiteral("Not added: the table name \"\u0422\u0410\u0411\" holds \"\u0422\", a character a text table") + Rule,
                           QStringLiteral("Not renamed: the table name \"M\u20ACIN\" holds \"\u20AC\", a character a text table") + Rule}));
    EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not renamed: the table name"))) << F->StatusText().toStdString();
    EXPECT_EQ(Three ? G3().TableCount : G2().TableCount, Tables);
    EXPECT_EQ((Three ? G3().GetTableHeader(0) : G2().GetTableHeader(0)).NameStr(), "MAIN");
    EXPECT_EQ(Rows().first(), QStringLiteral("MAIN"));
  }
  // Layout 1: Save reads the memo back; nothing is written.
  Open(Write("one.gxt", Layout1({{"A1", Units("Alpha")}})));
  Type(QStringLiteral("[A1] Alpha\n[B2] \u0411"));
  Prompts.Log.clear();
  SaveAs(Dir.File("refused.gxt"));
  EXPECT_EQ(Prompts.Messages(), QStringList{QStringLiteral("Not saved: line 2 \"[B2] \u0411\" holds \"\u0411\", a character a text table") + Rule});
  EXPECT_FALSE(FileExists(Dir.File("refused.gxt")));
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not saved: line 2 \""))) << F->StatusText().toStdString();
  // The layout-1 document keeps its entries, and the memo its typed text.
  EXPECT_EQ(EntriesOf(*F->Gxt1Docs[F->ActiveSlot()]), (TPairs{{"A1", "Alpha"}}));
  EXPECT_EQ(Shown(), QStringLiteral("[A1] Alpha\n[B2] \u0411"));
}

TEST_F(Tables, TypedTextSurvivesATabChange) {
  const std::string P1 = Write("one.gxt", Layout1({{"A1", Units("Alpha")}}));
  Open(P1);
  Open(TwoTables());
  // Tabs follow the order of opening, so index 0 is the layout-1 file and index 1 the two-table
  // file.
  F->PageCtrl->setCurrentIndex(0);
  Type(QStringLiteral("[A1] typed"));
  SwitchAwayAndBack(1);
  EXPECT_EQ(Shown(), QStringLiteral("[A1] typed"));
  // Layouts 2 and 3 keep the memo too; the list comes back without a selection.
  F->PageCtrl->setCurrentIndex(1);
  // Row 1 is table EXTRA8CH.
  Click(1);
  Type(QStringLiteral("[C3] typed"));
  SwitchAwayAndBack(0);
  EXPECT_EQ(Shown(), QStringLiteral("[C3] typed"));
  // After the return the list is refilled with table names and nothing is selected.
  EXPECT_TRUE(F->ItemBox->selectedItems().isEmpty());
  EXPECT_EQ(Rows(), (QStringList{"MAIN", "EXTRA8CH"}));
  F->PageCtrl->setCurrentIndex(0);
  // The layout-1 file is saved over itself, so the text typed before both tab changes must be
  // written.
  SaveAs(P1);
  TGXT Back;
  Back.LoadFromFile(P1);
  EXPECT_EQ(EntriesOf(Back), (TPairs{{"A1", "typed"}}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Saved: one.gxt"));
}

// A click with pending edits asks once. Yes applies them, No drops them, and either way the
// clicked table is shown; Cancel keeps the memo and the focus on MAIN. Clicking MAIN itself shows
// its table afresh after Yes or No.
TEST_F(Tables, AClickOffersPendingEdits) {
  struct {
    int Answer;
    int ClickRow;
    TPairs Main;     // table MAIN afterwards
    QString Memo;    // what the memo shows afterwards
    int Focus;       // the item box's focus row afterwards
  } Cases[] = {
      {mrYes, 1, {{"A1", "edited"}, {"B2", "Beta"}}, QStringLiteral("[C3] Gamma"), 1},
      {mrNo, 1, {{"A1", "Alpha"}, {"B2", "Beta"}}, QStringLiteral("[C3] Gamma"), 1},
      {mrCancel, 1, {{"A1", "Alpha"}, {"B2", "Beta"}}, QStringLiteral("[A1]  edited \n[B2] Beta"), 0},
      {mrYes, 0, {{"A1", "edited"}, {"B2", "Beta"}}, QStringLiteral("[A1] edited\n[B2] Beta"), 0},
      {mrNo, 0, {{"A1", "Alpha"}, {"B2", "Beta"}}, QStringLiteral("[A1] Alpha\n[B2] Beta"), 0},
  };
  for (const auto& C : Cases) {
    // Answer and row are folded into one number to name the case.
    SCOPED_TRACE(C.Answer * 10 + C.ClickRow);
    Open(TwoTables());
    Click(0);
    // The padding makes the difference visible: an applied text is trimmed to "edited", while a
    // cancelled memo still shows the blanks.
    TypeLine(0, QStringLiteral("[A1]  edited "));
    Prompts.Log.clear();
    // The queued answer is taken by the question the click asks.
    Prompts.MessageAnswers.push_back(C.Answer);
    Click(C.ClickRow);
    ASSERT_EQ(Prompts.Log.size(), 1u);
    EXPECT_EQ(Prompts.Log[0].Text, QStringLiteral("Apply the changes to table MAIN?"));
    EXPECT_EQ(Prompts.Log[0].Buttons, unsigned(mbYes | mbNo | mbCancel));
    EXPECT_EQ(EntriesOf(G2(), 0), C.Main);
    EXPECT_EQ(Shown(), C.Memo);
    EXPECT_EQ(F->ItemBox->currentRow(), C.Focus);
    // Nothing is asked once the memo matches the table again.
    if (C.Answer != mrCancel) {
      Click(0);
      EXPECT_EQ(Prompts.Log.size(), 1u);
    }
  }
}

// Save with pending edits asks the same question for layouts 2 and 3: Yes applies them before
// writing, No writes without them, Cancel writes no file and keeps the edit in the memo.
TEST_F(Tables, SaveOffersPendingEdits) {
  struct {
    int Answer;
    bool Written;
    std::string FirstText;  // of table MAIN in the file written
  } Cases[] = {{mrYes, true, "edited"}, {mrNo, true, "Alpha"}, {mrCancel, false, ""}};
  int N = 0;
  for (bool Three : {false, true}) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::to_string(Three) + " " + std::to_string(C.Answer));
      Open(Three ? Write("sa.gxt", Layout3({{"MAIN", {{"000000A1", "Alpha"}}}, {"SECOND", {{"000000C3", "Gamma"}}}}))
                 : TwoTables());
      Click(0);
      TypeLine(0, Three ? QStringLiteral("[000000A1] edited") : QStringLiteral("[A1] edited"));
      Prompts.Log.clear();
      Prompts.MessageAnswers.push_back(C.Answer);
      // Each case writes its own output file, so FileExists answers for this case alone.
      const std::string Out = Dir.File("out" + std::to_string(++N) + ".gxt");
      SaveAs(Out);
      ASSERT_EQ(Prompts.Messages(), (QStringList{"Apply the changes to table MAIN?"}));
      EXPECT_EQ(FileExists(Out), C.Written);
      if (!C.Written) {
        EXPECT_TRUE(Shown().startsWith(QStringLiteral("[")) && Shown().contains(QStringLiteral("edited")));
        continue;
      }
      std::string First;
      if (Three) {
        TGXT3 Back;
        Back.LoadFromFile(Out);
        First = Back.GetKey(0, 0).Text;
      } else {
        TGXT2 Back;
        Back.LoadFromFile(Out);
        First = Back.GetKey(0, 0).Text;
      }
      EXPECT_EQ(First, C.FirstText);
      // After No the memo must no longer show the dropped edit.
      EXPECT_FALSE(Shown().contains(QStringLiteral("edited")) && C.Answer == mrNo);
    }
  }
}

TEST_F(Tables, AddAndRename) {
  for (bool Three : {false, true}) {
    SCOPED_TRACE(Three);
    Open(Three ? Write("sa.gxt", Layout3({{"MAIN", {{"00000001", "x"}}}})) : TwoTables());
    // The number of tables already present: one in the layout-3 file, two in TwoTables.
    const int Before = Three ? 1 : 2;
    Click(0);
    Prompts.Log.clear();
    Trigger(F->actTableAdd);  // answered with Cancel: the default name
    ASSERT_EQ(Prompts.Log.size(), 1u);
    EXPECT_EQ(Prompts.Log[0].Caption, QStringLiteral("Add table"));
    EXPECT_EQ(Prompts.Log[0].Text, QStringLiteral("Add table"));
    // The new table is appended at index Before with one default entry whose key differs by
    // layout.
    const int T = Before;
    if (Three) {
      ASSERT_EQ(G3().TableCount, T + 1);
      EXPECT_EQ(G3().GetTableHeader(T).NameStr(), "TABLE1");
      EXPECT_EQ(EntriesOf(G3(), T), (TPairs{{"00000001", "Simple text"}}));
    } else {
      ASSERT_EQ(G2().TableCount, T + 1);
      EXPECT_EQ(G2().GetTableHeader(T).NameStr(), "TABLE1");
      EXPECT_EQ(EntriesOf(G2(), T), (TPairs{{"SIMPLE", "Simple text"}}));
    }
    EXPECT_EQ(Rows().last(), QStringLiteral("TABLE1"));
    EXPECT_EQ(F->StatusText(), QStringLiteral("Added table TABLE1"));

    // The name is longer than 8 characters: the list shows it as entered, but the stored name is
    // cut to VERYLONG, which shows once the list is refilled.
    Prompts.InputAnswers = {QStringLiteral("VERYLONGNAME")};
    Trigger(F->actTableAdd);
    EXPECT_EQ(Rows().last(), QStringLiteral("VERYLONGNAME"));  // as entered until the list is refilled
    // An empty answer adds no table, so the list holds only the two tables added so far.
    Prompts.InputAnswers = {QString()};
    Trigger(F->actTableAdd);
    EXPECT_EQ(Rows().size(), Before + 2);

    // Rename: Cancel keeps the name; the list is refilled without a selection.
    Click(Before + 1);
    Trigger(F->actTableRename);
    EXPECT_EQ(Rows().last(), QStringLiteral("VERYLONG"));
    EXPECT_TRUE(F->ItemBox->selectedItems().isEmpty());
    F->updateActions();
    // With no row selected, Rename and Apply are off.
    EXPECT_FALSE(F->actTableRename->isEnabled());
    EXPECT_FALSE(F->actTableApply->isEnabled());
    Click(0);
    Prompts.InputAnswers = {QStringLiteral("AB")};
    Trigger(F->actTableRename);
    EXPECT_EQ(Rows().first(), QStringLiteral("AB"));
    EXPECT_EQ((Three ? G3().GetTableHeader(0) : G2().GetTableHeader(0)).NameStr(), "AB");
    // The status names the table by its old name and its new one.
    EXPECT_EQ(F->StatusText(), QStringLiteral("Renamed table MAIN to AB"));
  }
}

// Add, Rename and Apply are on only with exactly one row selected on a layout-2 tab; Delete is off
// in every case.
TEST_F(Tables, CommandsNeedOneTableRow) {
  Open(Write("one.gxt", Layout1({{"A1", Units("Alpha")}})));
  Open(TwoTables());
  struct {
    const char* Name;
    std::vector<int> Selected;
    bool Layout1Tab;
    bool On;
  } Cases[] = {{"one row", {0}, false, true},
               {"no row", {}, false, false},
               {"two rows", {0, 1}, false, false},
               {"layout-1 tab", {0}, true, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    F->PageCtrl->setCurrentIndex(C.Layout1Tab ? 0 : 1);
    if (C.Layout1Tab) F->ItemBox->addItems({"STALE"});  // a layout-1 tab leaves the list as it was
    F->ItemBox->clearSelection();
    // Rows are selected directly rather than clicked, so no table is shown in the memo.
    for (int R : C.Selected) F->ItemBox->item(R)->setSelected(true);
    F->updateActions();
    EXPECT_EQ(F->actTableAdd->isEnabled(), C.On);
    EXPECT_EQ(F->actTableRename->isEnabled(), C.On);
    EXPECT_EQ(F->actTableApply->isEnabled(), C.On);
    EXPECT_FALSE(F->actTableDelete->isEnabled());
  }
  // Apply before any table was shown has nothing to write.
  F->PageCtrl->setCurrentIndex(1);
  F->ItemBox->item(0)->setSelected(true);
  Type(QString());
  Trigger(F->actTableApply);
  EXPECT_EQ(EntriesOf(G2(), 0), (TPairs{{"A1", "Alpha"}, {"B2", "Beta"}}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Nothing applied: click a table first"));
}

// With five entries, the progress bar's maximum and peak are both 4 while the memo shows five
// lines; the empty table shows an empty memo.
TEST_F(Tables, LayoutThreeTableShowsProgress) {
  std::vector<std::pair<std::string, std::string>> Five;
  for (int I = 0; I < 5; ++I) Five.emplace_back("0000000" + std::to_string(I), "t");
  Open(Write("sa.gxt", Layout3({{"MAIN", Five}, {"EMPTY", {}}})));
  Click(0);
  EXPECT_EQ(Progress.Max, 4);  // the bar's peak during the click: it is empty again afterwards
  EXPECT_EQ(Progress.Peak, 4);
  EXPECT_EQ(Shown().count(QLatin1Char('\n')), 4);
  Click(1);
  EXPECT_EQ(Shown(), QString());
  EXPECT_EQ(Errors(), "");
}

// 100000 lines are all read back in order; a 10000-character key is cut to 8 characters, while
// both texts keep all 10000 characters and the unbracketed second line becomes an entry of its
// own.
TEST_F(Tables, HugeMemosAreReadBack) {
  Open(TwoTables());
  Click(0);
  QStringList Many;
  for (int I = 0; I < 100000; ++I) Many << QStringLiteral("[K%1] line %1").arg(I);
  Type(Many.join(QLatin1Char('\n')));
  Trigger(F->actTableApply);
  ASSERT_EQ(G2().KeyCount(0), 100000);
  EXPECT_EQ(G2().GetKey(0, 99999).KeyStr(), "K99999");
  EXPECT_EQ(G2().GetKey(0, 99999).Text, "line 99999");

  const QString Long(10000, QLatin1Char('x'));
  Type(QStringLiteral("[") + Long + QStringLiteral("] ") + Long + QLatin1Char('\n') + Long);
  Trigger(F->actTableApply);
  ASSERT_EQ(G2().KeyCount(0), 2);
  EXPECT_EQ(G2().GetKey(0, 0).KeyStr(), "xxxxxxxx");
  EXPECT_EQ(G2().GetKey(0, 0).Text.size(), 10000u);
  EXPECT_EQ(G2().GetKey(0, 1).Text.size(), 10000u);
  EXPECT_EQ(Errors(), "");
}

// Typing reaches a layout-2 or layout-3 memo only once a table is shown, and never reaches an
// unknown layout; in layout 1 the memo takes it at once. Typing that is refused leaves the
// document unchanged.
TEST_F(Tables, AMemoTakesTypingOnlyWhenItShowsWhatTheLinesGoInto) {
  F->activateWindow();
  // The window is activated first so the memo can take focus for the key clicks.
  ASSERT_TRUE(QTest::qWaitForWindowActive(F.get()));
  auto TypeKeys = [this] {
    Memo()->setFocus();
    Memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(Memo(), "typed");
  };
  // Layouts 2 and 3 before a table is shown, a layout the program does not know.
  for (const std::string& P : {TwoTables(), Write("three.gxt", Layout3({{"MAIN", {{"000000A1", "Alpha"}}}})),
                               Write("odd.gxt", Bytes{'z', 'z', 'z', 'z'})}) {
    SCOPED_TRACE(P);
    Open(P);
    TypeKeys();
    EXPECT_EQ(Shown(), QString());
    EXPECT_FALSE(F->DocumentChanged(F->ActiveSlot()));
    // An unknown layout has no table row to click.
    if (P.ends_with("odd.gxt")) continue;
    Click(0);
    TypeKeys();
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("typed"))) << Shown().toStdString();
    EXPECT_TRUE(F->DocumentChanged(F->ActiveSlot()));
  }
  Open(Write("one.gxt", Layout1({{"A1", Units("Alpha")}})));
  TypeKeys();
  EXPECT_EQ(Shown(), QStringLiteral("[A1] Alphatyped"));
  EXPECT_EQ(Errors(), "");
}

// Opening an unknown layout leaves the memo empty and the list as the previous tab left it;
// clicking a row from that list still shows nothing and raises no message.
TEST_F(Tables, AnUnknownLayoutShowsNothing) {
  Open(TwoTables());
  Open(Write("odd.gxt", Bytes{'z', 'z', 'z', 'z'}));
  EXPECT_EQ(Shown(), QString());
  EXPECT_EQ(Rows(), (QStringList{"MAIN", "EXTRA8CH"}));  // what the list showed before
  Click(0);
  EXPECT_EQ(Shown(), QString());
  EXPECT_EQ(Errors(), "");
}

}  // namespace

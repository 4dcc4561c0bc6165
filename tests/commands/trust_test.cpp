// Archives a user can trust: one tab per file, read-only tabs, Extract that
// never spoils a file the user had and says what it did, names as the games
// and the file system spell them, and a status text for every command.
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "delvforms.h"
#include "fixtures.h"
#include "foreignlock.h"
#include "gotofrm.h"
#include "shellopen.h"
#include "txd.h"

using namespace fx;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// Fixture for tests on opening, writing and extracting archives. Rows are selected and answers
// queued before each command runs.
class Trust : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    F->actPreviewExecute();  // the entries hold filler bytes: a preview of them would only add error boxes
  }
  // Reads entry names back from the .img file on disk with a fresh archive object, so the checks
  // see what was saved.
  std::vector<std::string> EntryNames(const std::string& Img) {
    TIMGV2Archive A(Img, false);
    std::vector<std::string> N;
    for (int I = 0; I < A.GetCount(); ++I) {
      TIMGEntry E;
      A.GetEntry(I, E);
      N.push_back(E.NameStr());
    }
    return N;
  }
  // Selects the rows and queues the folder answer that Extract's folder prompt will take.
  void Extract(std::initializer_list<int> Rows, const std::string& Folder) {
    Select(Rows);
    Prompts.FolderAnswers.push_back(Q(Folder));
    Run(F->actExtract);
  }
};

using testutil::TForeignLock;

// ---- one writer per file

TEST_F(Trust, TheSameArchiveThroughALinkShowsItsOneTab) {
  // Two archives give two tabs. The second is there so that each alias is opened while tab 1 is
  // current.
  std::string Img = Dir.File("models.img"), Other = Dir.File("other.img");
  WriteV2(Img, {{"a.dff", 1}});
  WriteV2(Other, {{"b.dff", 1}});
  std::filesystem::create_symlink(Img, Dir.File("link.img"));
  // A hard link to the same file, besides the symbolic link above. Both must resolve to the
  // already open archive.
  ASSERT_EQ(::link(Img.c_str(), Dir.File("hard.img").c_str()), 0);
  Open(Img);
  Open(Other);
  for (const char* Alias : {"link.img", "hard.img", "models.img"}) {
    SCOPED_TRACE(Alias);
    // Tab 1 is made current first, so the switch back to tab 0 shows that the existing tab was
    // found.
    F->PageCtrl->setCurrentIndex(1);
    Open(Dir.File(Alias));
    EXPECT_EQ(F->TabCount(), 2);
    EXPECT_EQ(F->PageCtrl->currentIndex(), 0);
    EXPECT_EQ(F->StatusText(), QStringLiteral("Already open: ") + QString::fromLatin1(Alias) +
                                   QStringLiteral(" - its tab is shown"));
  }
  // No slot was used beyond the first two opens, so opening an alias made no new document.
  EXPECT_EQ(F->NextSlot, 2);
  EXPECT_EQ(Messages(), 0);
  // The one tab's adds are the file's: nothing another tab could undo.
  std::string Src = Dir.File("new.dff");
  WriteFile(Src, Bytes(100, 1));
  Prompts.AnswerFiles({Q(Src)});
  // Add runs on the one tab for models.img. The result is read back from the file on disk.
  Run(F->actAdd);
  EXPECT_EQ(EntryNames(Img), (std::vector<std::string>{"a.dff", "new.dff"}));
}

// ---- read-only tabs

const char* const WriteCommands[] = {"actAdd", "actRename", "actDuplicate", "actDelete", "actRebuild", "actReplace"};
// These must stay enabled on a read-only tab. The reports are checked only where Report is set.
const char* const ReadCommands[] = {"actExtract", "actSaveText", "actSaveHtml", "actSelAll", "actGoto"};

TEST_F(Trust, ArchivesThatMayNotBeWrittenOpenReadOnlyWithWriteCommandsOff) {
  std::string V2 = Dir.File("ro.img"), V1 = Dir.File("ro1.img"), Raw = Dir.File("ro.raw"), Col = Dir.File("ro.col");
  WriteV2(V2, {{"a.dff", 1}, {"b.dff", 1}});
  WriteV1(V1, {{"a.dff", 1}, {"b.dff", 1}});
  WriteBank(Raw, {{22050, Bytes(4, 1)}, {22050, Bytes(6, 2)}});
  WriteFile(Col, Chunks({"c0", "c1"}));
  std::string Out = Sub("out");
  struct {
    std::string Path, Held;  // Held: the file the lock or the mode is put on
    bool Report;             // the list reports exist on .img and .raw tabs
  } Cases[] = {{V2, V2, true}, {V1, ImgDirPath(V1), true}, {Raw, Raw.substr(0, Raw.size() - 4) + ".sdt", true},
               {Col, Col, false}};
  // Each archive kind is made unwritable twice: once by another program's lock on the held file
  // and once by mode 0444.
  for (bool Locked : {true, false}) {
    for (auto& C : Cases) {
      SCOPED_TRACE(C.Path + (Locked ? " locked" : " mode 0444"));
      // Held is the file that is actually written. For the version-1 pair it is the .dir file, and
      // for a bank it is the .sdt file.
      const Bytes Before = ReadFile(C.Held);
      std::unique_ptr<TForeignLock> Lock;
      if (Locked) {
        Lock = std::make_unique<TForeignLock>(C.Held);
        ASSERT_TRUE(Lock->Held());
      } else {
        ::chmod(C.Held.c_str(), 0444);
      }
      Open(C.Path);
      ASSERT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
      EXPECT_TRUE(F->ActiveSheet()->ReadOnly);
      EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Opened: "))) << F->StatusText().toStdString();
      // The bar's own note, short; its tooltip names the file and the whole reason.
      ASSERT_TRUE(F->ReadOnlyPanel()->isVisible());
      EXPECT_EQ(F->ReadOnlyPanel()->text(), Locked ? QStringLiteral("read-only: locked by another program")
                                                   : QStringLiteral("read-only: no permission to write"));
      EXPECT_TRUE(F->ReadOnlyPanel()->toolTip().contains(Q(C.Path))) << F->ReadOnlyPanel()->toolTip().toStdString();
      EXPECT_TRUE(F->ReadOnlyPanel()->toolTip().contains(Locked ? QStringLiteral("another program holds a lock on it")
                                                                : QStringLiteral("you may not write to it")));
      View()->SelectRow(1);
      F->updateActions();
      for (const char* Name : WriteCommands) EXPECT_FALSE(F->FindAction(QString::fromLatin1(Name))->isEnabled()) << Name;
      for (const char* Name : ReadCommands) {
        // COL tabs have no list reports, so only Extract is checked there.
        if (C.Report || std::string(Name) == "actExtract") {
          EXPECT_TRUE(F->FindAction(QString::fromLatin1(Name))->isEnabled()) << Name;
        }
      }
      // The handlers repeat the test: nothing is written even when called.
      F->DeleteSelected();
      F->AddFiles({Q(C.Path)});
      Select({1});
      Prompts.FolderAnswers.push_back(Q(Out));
      Run(F->actExtract);
      EXPECT_EQ(Messages(), 0);
      EXPECT_EQ(ReadFile(C.Held), Before);
      F->actCloseExecute();
      ::chmod(C.Held.c_str(), 0644);
    }
  }
  // Both passes extract row 1 of each archive under the same names, so the folder ends with three
  // files.
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"b.dff", "Sound1.wav", "c1.col"}));
}

TEST_F(Trust, ATextureDictionaryThatMayNotBeWrittenOpensForViewing) {
  std::string Txd = Dir.File("cars.txd");
  { TTXDArchive New(std::make_unique<TFileStream>(Txd, fmCreate), true, 0x1003FFFF); }
  const Bytes Before = ReadFile(Txd);
  ::chmod(Txd.c_str(), 0444);
  Open(Txd);
  ASSERT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  // The texture document slot is filled even though the file cannot be written.
  ASSERT_TRUE(F->TxdDocs[0]);
  EXPECT_TRUE(F->ActiveSheet()->ReadOnly);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: cars.txd - total textures: 0"));
  EXPECT_TRUE(F->ReadOnlyPanel()->isVisible());
  EXPECT_EQ(F->ReadOnlyPanel()->text(), QStringLiteral("read-only: no permission to write"));
  F->actCloseExecute();
  EXPECT_EQ(ReadFile(Txd), Before);
  // A writable one carries no mark.
  ::chmod(Txd.c_str(), 0644);
  Open(Txd);
  EXPECT_FALSE(F->ActiveSheet()->ReadOnly);
  EXPECT_FALSE(F->ReadOnlyPanel()->isVisible());
}

// ---- extract

TEST_F(Trust, ExtractGoesOnPastABadEntryAndNeverSpoilsAFileTheUserHad) {
  std::string Img = Dir.File("cut.img");
  // "gone.dff" lies wholly past the end, "cut.dff" partly.
  auto Data = WriteV2(Img, {{"a.dff", 1}, {"gone.dff", 1}, {"c.dff", 1}, {"cut.dff", 2}});
  // The file is 6 sectors of 2048 bytes: one for the directory, then a.dff, gone.dff, c.dff at
  // sectors 1 to 3 and cut.dff at 4 and 5.
  Bytes B = ReadFile(Img);
  Bytes Fixed = B;
  // Move "gone.dff" past the end by its record, and cut the file inside "cut.dff".
  Put32(Fixed, 8 + 32 * 1, 100);
  // Removing 1000 bytes leaves 11288. cut.dff starts at 4*2048=8192, so it keeps 11288-8192=3096
  // of its 4096 bytes.
  Fixed.resize(Fixed.size() - 1000);
  WriteFile(Img, Fixed);
  std::string Out = Sub("out");
  const Bytes Mine = {1, 2, 3}, Mine2 = {4, 5};
  WriteFile(Out + "/gone.dff", Mine);
  WriteFile(Out + "/cut.dff", Mine2);
  Open(Img);
  Prompts.MessageAnswers.push_back(mrNo);  // no short file
  // gone.dff and cut.dff already exist in Out with the user's bytes; neither may be overwritten
  // when its entry cannot be read.
  Extract({0, 1, 2, 3}, Out);
  EXPECT_EQ(ReadFile(Out + "/a.dff"), Data[0]);
  EXPECT_EQ(ReadFile(Out + "/c.dff"), Data[2]);
  EXPECT_EQ(ReadFile(Out + "/gone.dff"), Mine);
  EXPECT_EQ(ReadFile(Out + "/cut.dff"), Mine2);
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"a.dff", "c.dff", "gone.dff", "cut.dff"}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 2 of 4 entries: 2 could not be read"));
  ASSERT_EQ(Messages(), 2);
  // The earlier of the two messages is the Yes/No question about the short entry. The later one
  // lists each entry that was not read, with its reason.
  EXPECT_EQ(Prompts.Log[Prompts.Log.size() - 2].Buttons, unsigned(mbYes | mbNo));
  EXPECT_TRUE(Prompts.Messages()[0].contains(QStringLiteral("1 selected entry reaches past the end")));
  const QString Said = Prompts.Messages()[1];
  EXPECT_TRUE(Said.contains(QStringLiteral("gone.dff: its data lie past the end of the archive"))) << Said.toStdString();
  EXPECT_TRUE(Said.contains(QStringLiteral("cut.dff: the archive holds only 3096 of its 4096 bytes"))) << Said.toStdString();
  // Agreeing to a short file writes what the archive holds.
  Prompts.MessageAnswers.push_back(mrYes);
  Extract({3}, Out);
  // After Yes, the short file holds exactly the 3096 bytes that the archive has.
  EXPECT_EQ(ReadFile(Out + "/cut.dff"), Bytes(Data[3].begin(), Data[3].begin() + 3096));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 1 entry"));
}

// A folder at b.dff's target makes its write fail. a.dff, written before it, is still replaced.
TEST_F(Trust, ExtractOfAnEntryTheFileCannotHoldLeavesTheTargetAlone) {
  // The folder refuses the temporary file: the old file is kept.
  std::string Img = Dir.File("x.img");
  WriteV2(Img, {{"a.dff", 1}, {"b.dff", 1}});
  std::string Out = Sub("out");
  const Bytes Mine = {9, 9};
  WriteFile(Out + "/a.dff", Mine);
  std::filesystem::create_directory(Out + "/b.dff");  // no file can replace a folder
  Open(Img);
  Extract({0, 1}, Out);
  // a.dff now holds the one-sector entry, 2048 bytes, instead of the user's two bytes.
  EXPECT_EQ(ReadFile(Out + "/a.dff").size(), 2048u);
  EXPECT_TRUE(std::filesystem::is_directory(Out + "/b.dff"));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 1 of 2 entries: 1 could not be written"));
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"a.dff", "b.dff"}));  // no temporary file left
}

// Names that differ only in case count as the same. Later ones get " (n)" before the extension,
// where n is their place among the same names.
TEST_F(Trust, TheSameNameTwiceInOneExtractGetsANumber) {
  std::string Img = Dir.File("dup.img");
  auto Data = WriteV2(Img, {{"a.dff", 1}, {"A.DFF", 1}, {"a.dff", 1}, {"b.txd", 1}});
  std::string Out = Sub("out");
  Open(Img);
  Extract({0, 1, 2, 3}, Out);
  // A.DFF is the second a.dff and keeps its own case: "A (2).DFF". The third a.dff becomes "a
  // (3).dff".
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"a.dff", "A (2).DFF", "a (3).dff", "b.txd"}));
  EXPECT_EQ(ReadFile(Out + "/a.dff"), Data[0]);
  EXPECT_EQ(ReadFile(Out + "/A (2).DFF"), Data[1]);
  EXPECT_EQ(ReadFile(Out + "/a (3).dff"), Data[2]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 4 entries - 2 under another name"));
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].contains(QStringLiteral("a.dff as \"a (3).dff\""))) << Prompts.Messages()[0].toStdString();
}

// ---- names

TEST_F(Trust, NamesAreLatin1InTheArchiveAndUtf8OnDisk) {
  std::string Img = Dir.File("names.img");
  // An empty version-2 archive: the added file becomes its only row.
  WriteV2(Img, {});
  std::string Src = Sub("src");
  // Added from a UTF-8 path, the name is stored in the archive as one Latin-1 byte for the
  // accented letter, as the check below expects.
  const std::string Cafe = Src + "/caf\xC3\xA9.dff";  // "café.dff" in UTF-8
  WriteFile(Cafe, Bytes(10, 1));
  Open(Img);
  Prompts.AnswerFiles({Q(Cafe)});
  Run(F->actAdd);
  EXPECT_EQ(EntryNames(Img), (std::vector<std::string>{"caf\xE9.dff"}));
  EXPECT_EQ(Row(0).Caption, QString::fromUtf8("caf\xC3\xA9.dff"));
  std::string Out = Sub("out");
  Extract({0}, Out);
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"caf\xC3\xA9.dff"}));
  // A name Latin-1 cannot hold, or one with a backslash, is refused; nothing is added.
  const std::string Euro = Src + "/\xE2\x82\xAC.dff", Slash = Src + "/a\\b.dff";
  WriteFile(Euro, Bytes(10, 2));
  WriteFile(Slash, Bytes(10, 3));
  const Bytes Before = ReadFile(Img);
  // café.dff can be stored, but with two bad names in the same batch nothing is added at all: the
  // file stays unchanged and one message names both bad names.
  Prompts.AnswerFiles({Q(Cafe), Q(Euro), Q(Slash)});
  Run(F->actAdd);
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].contains(QString::fromUtf8("\"\xE2\x82\xAC.dff\""))) << Prompts.Messages()[0].toStdString();
  EXPECT_TRUE(Prompts.Messages()[0].contains(QStringLiteral("\"a\\b.dff\""))) << Prompts.Messages()[0].toStdString();
  EXPECT_EQ(ReadFile(Img), Before);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Nothing added")));
  // Rename refuses them the same way and keeps the name.
  for (const char* Bad : {"\xE2\x82\xAC.dff", "x/y", "x\\y", ".."}) {
    // Each refused rename shows one message, so the four names here plus the earlier add message
    // make five.
    Select({0});
    Prompts.InputAnswers.push_back(QString::fromUtf8(Bad));
    Run(F->actRename);
    EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not renamed"))) << Bad;
  }
  EXPECT_EQ(Messages(), 5);
  EXPECT_EQ(ReadFile(Img), Before);
  Select({0});
  Prompts.InputAnswers.push_back(QString::fromUtf8("gar\xC3\xA7on.dff"));
  Run(F->actRename);
  EXPECT_EQ(EntryNames(Img), (std::vector<std::string>{"gar\xE7on.dff"}));
  EXPECT_EQ(F->StatusText(), QString::fromUtf8("Renamed caf\xC3\xA9.dff to gar\xC3\xA7on.dff"));
}

// ---- what the user sees

TEST_F(Trust, EveryCommandThatWritesSaysWhatHappened) {
  // a.dff has 3 sectors, or 6144 bytes. The Replace steps below test that limit.
  std::string Img = Dir.File("say.img");
  WriteV2(Img, {{"a.dff", 3}, {"b.txd", 1}, {"c.col", 1}});
  std::string Small = Dir.File("small.dff"), Big = Dir.File("big.dff");
  WriteFile(Small, Bytes(100, 1));
  WriteFile(Big, Bytes(3 * 2048, 1));
  std::string Out = Sub("out");
  Open(Img);
  // Each step runs with "left over" in the status, so a command that says nothing would fail the
  // check.
  struct TStep {
    const char* What;
    std::function<void()> Do;
    QString Status;
  } Steps[] = {
      {"replace refused", [&] { Select({0}); Prompts.AnswerFile(Q(Big)); Run(F->actReplace); },
       QStringLiteral("Not replaced: the file must be smaller than the 6144 bytes the entry a.dff holds")},
      {"replace", [&] { Select({0}); Prompts.AnswerFile(Q(Small)); Run(F->actReplace); }, QStringLiteral("Replaced a.dff")},
      {"duplicate", [&] { Select({1}); Run(F->actDuplicate); }, QStringLiteral("Duplicated b.txd")},
      {"rename", [&] { Select({3}); Prompts.InputAnswers.push_back(QStringLiteral("d.txd")); Run(F->actRename); },
       QStringLiteral("Renamed b.txd to d.txd")},
      {"copy", [&] { Select({2}); Run(F->actCopy); }, QStringLiteral("Copied c.col")},
      {"paste", [&] { Run(F->actPaste); }, QStringLiteral("Pasted c.col")},
      {"extract", [&] { Select({0, 1}); Prompts.FolderAnswers.push_back(Q(Out)); Run(F->actExtract); },
       QStringLiteral("Extracted 2 entries")},
      {"delete", [&] { Select({1, 2}); Run(F->actDelete); }, QStringLiteral("Deleted 2 entries")},
      {"add", [&] { Prompts.AnswerFiles({Q(Small)}); Run(F->actAdd); }, QStringLiteral("Added 1 file to say.img")},
      {"rebuild", [&] { Select({0}); Run(F->actRebuild); }, QStringLiteral("Rebuilt: 10 kB, 8 kB freed")},
      {"text report", [&] { Prompts.AnswerFile(Q(Dir.File("r.txt"))); Run(F->actSaveText); },
       QStringLiteral("Saved the text report: ") + Q(Dir.File("r.txt"))},
  };
  // The steps run in order on the same tab; later steps depend on the rows that earlier ones left.
  for (auto& S : Steps) {
    SCOPED_TRACE(S.What);
    F->SetStatusText(QStringLiteral("left over"));
    S.Do();
    EXPECT_EQ(F->StatusText(), S.Status);
  }
  // Only Delete asks a question. No answer is queued, and the delete goes ahead, as the status of
  // that step expects.
  EXPECT_EQ(Messages(), 1);  // the delete question
  // The idle bar is hidden: the status text has the status bar's width.
  EXPECT_FALSE(F->ProgressBar->isVisible());
  auto* Panel = F->StatBar->findChild<QLabel*>(QStringLiteral("StatusPanel"));
  ASSERT_NE(Panel, nullptr);
  // With the progress bar hidden, the status label fills almost the whole status bar, within 40
  // pixels.
  EXPECT_GE(Panel->width(), F->StatBar->width() - 40);
}

TEST_F(Trust, HomeAndEndGoToTheFirstAndLastRow) {
  std::string Img = Dir.File("keys.img");
  std::vector<TEntry> List;
  for (int I = 0; I < 60; ++I) List.push_back({"e" + std::to_string(I) + ".dff", 1});
  WriteV2(Img, List);
  Open(Img);
  QTableView* T = View()->Table();
  F->activateWindow();
  T->setFocus();
  // Selection, focus row and current cell all start at row 5, column 1, so the keys below must
  // move from there.
  View()->SelectRow(5);
  View()->SetFocusRow(5);
  T->setCurrentIndex(T->model()->index(5, 1));
  // Focus is the row expected to have the focus after the key. An empty Selected means all 60 rows
  // are expected to be selected.
  struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Focus;
    std::vector<int> Selected;
  } Cases[] = {
      {Qt::Key_End, Qt::NoModifier, 59, {59}},
      {Qt::Key_Home, Qt::NoModifier, 0, {0}},
      {Qt::Key_End, Qt::ShiftModifier, 59, {}},  // every row from 0 to 59
      {Qt::Key_Home, Qt::NoModifier, 0, {0}},
  };
  for (auto& C : Cases) {
    QTest::keyClick(T, C.Key, C.Mods);
    EXPECT_EQ(View()->FocusRow(), C.Focus);
    // Shift+End follows a Home that left row 0 as the anchor, so rows 0 to 59 are selected.
    if (C.Selected.empty()) EXPECT_EQ(View()->SelCount(), 60);
    else EXPECT_EQ(View()->SelectedRows(), C.Selected);
  }
  EXPECT_EQ(T->currentIndex().column(), 1);  // the column stays
}

TEST_F(Trust, CaptionsAreThePartsOwnAndGotoIsAToolWindow) {
  std::string Img = Dir.File("c.img");
  WriteV2(Img, {{"a.dff", 1}});
  Open(Img);
  Select({0});
  // No input answer is queued, so Rename is cancelled but still logs its dialog caption.
  Run(F->actRename);
  Prompts.MessageAnswers.push_back(mrCancel);
  Run(F->actDelete);
  ASSERT_GE(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[Prompts.Log.size() - 2].Caption, QStringLiteral("Rename"));
  // Delete's question carries the caption "Warning !".
  EXPECT_EQ(Prompts.Log.back().Caption, QStringLiteral("Warning !"));
  Run(F->actGoto);
  auto* G = F->findChild<TGotoForm*>();
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->windowTitle(), QStringLiteral("Goto"));
  EXPECT_EQ(G->windowType(), Qt::Tool);
  // No display name that the platform would append to every caption.
  EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName());
}

TEST_F(Trust, OpenWithNoDesktopProgramNamesTheFolder) {
  TRecordingShell Shell;
  // The recording shell reports failure, so opening the entry with a desktop program does not
  // succeed.
  Shell.Result = false;
  std::string Img = Dir.File("open.img");
  WriteV1(Img, {{"model.dff", 1}});
  Open(Img);
  Select({0});
  Run(F->ActFileOpen);
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].contains(F->OpenEntryFolder)) << Prompts.Messages()[0].toStdString();
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not opened")));
  // Even though it could not be opened, the entry was written to OpenEntryFolder, and the message
  // names that folder.
  EXPECT_EQ(ReadFile(F->OpenEntryFolder.toStdString() + "/model.dff").size(), 2048u);
}

TEST_F(Trust, IconViewNamesAreLongEnoughToTellEntriesApart) {
  std::string Img = Dir.File("radar.img");
  WriteV2(Img, {{"radar00.txd", 1}, {"radar01.txd", 1}});
  Open(Img);
  Run(F->actViewIcon);
  auto* L = View()->findChild<QListView*>();
  ASSERT_NE(L, nullptr);
  // Each grid cell is at least as wide as a full name, so radar00 and radar01 are not cut to the
  // same text.
  EXPECT_GE(L->gridSize().width(), L->fontMetrics().horizontalAdvance(QStringLiteral("radar00.txd")));
  EXPECT_TRUE(L->wordWrap());
}

// A folder takes the place of setting.ini, so the list of recent files cannot be saved after
// either open.
TEST_F(Trust, ASettingsFileThatCannotBeWrittenIsReportedOncePerRun) {
  // A folder where setting.ini should be: no file can be saved there.
  std::filesystem::create_directory(Dir.File("setting.ini"));
  std::string A = Dir.File("a.img"), B = Dir.File("b.img");
  WriteV2(A, {{"a.dff", 1}});
  WriteV2(B, {{"b.dff", 1}});
  Open(A);
  Open(B);
  EXPECT_EQ(F->TabCount(), 2);
  // Two opens fail to save, but only one message is shown, and the second archive still opens
  // normally.
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].startsWith(QStringLiteral("The list of recent files cannot be saved"))) << Prompts.Messages()[0].toStdString();
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: b.img - version: VER2 - total files: 1"));
}

}  // namespace

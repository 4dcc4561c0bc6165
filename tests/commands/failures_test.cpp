// Commands that fail say so and why, never report success, and the status
// text the bar shows is always the active tab's own.
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QHeaderView>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "filelimit.h"
#include "fixtures.h"
#include "foreignlock.h"
#include "shellopen.h"

using namespace fx;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

class Failures : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    F->actPreviewExecute();  // the entries hold filler bytes: no previews
  }
  void Extract(std::initializer_list<int> Rows, const std::string& Folder) {
    Select(Rows);
    Prompts.FolderAnswers.push_back(Q(Folder));
    Run(F->actExtract);
  }
  void Tab(int I) {
    F->PageCtrl->setCurrentIndex(I);
    QApplication::processEvents();
  }
  // Waits for the status text to change from Text (the desktop's opener answers later).
  QString StatusAfter(const QString& Text) {
    QElapsedTimer T;
    T.start();
    while (F->StatusText() == Text && T.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return F->StatusText();
  }
};

// ---- the status that belongs to the tab

TEST_F(Failures, EachTabShowsItsOwnStatusTextAndReadOnlyState) {
  std::string A = Dir.File("a.img"), B = Dir.File("b.img"), Held = Dir.File("held.img"), Bad = Dir.File("bad.img");
  WriteV2(A, {{"a.dff", 1}});
  WriteV2(B, {{"b.dff", 1}});
  WriteV2(Held, {{"h.dff", 1}});
  WriteFile(Bad, Bytes(100, 7));  // neither "VER2" nor a .dir beside it
  testutil::TForeignLock Lock(Held);
  ASSERT_TRUE(Lock.Held());
  Open(A);
  Open(B);
  Extract({0}, Sub("out"));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 1 entry"));
  Open(Held);
  const QString HeldText = QStringLiteral("Opened: held.img - version: VER2 - total files: 1");
  EXPECT_EQ(F->StatusText(), HeldText);
  EXPECT_TRUE(F->ReadOnlyPanel()->isVisible());
  // A failed open says why in the bar of its own tab, besides the message.
  Open(Bad);
  ASSERT_EQ(Messages(), 1);
  const QString Failed = F->StatusText();
  EXPECT_TRUE(Failed.startsWith(QStringLiteral("Cannot open \"") + Q(Bad) + QLatin1Char('"'))) << Failed.toStdString();
  EXPECT_TRUE(Prompts.Messages()[0].startsWith(Failed)) << Prompts.Messages()[0].toStdString();
  EXPECT_FALSE(F->ReadOnlyPanel()->isVisible());
  struct {
    int Tab;
    QString Text;
    bool ReadOnly;
  } Visits[] = {{0, QStringLiteral("Opened: a.img - version: VER2 - total files: 1"), false},
                {2, HeldText, true},
                {1, QStringLiteral("Extracted 1 entry"), false},
                {3, Failed, false},
                {2, HeldText, true}};
  for (auto& V : Visits) {
    SCOPED_TRACE(V.Tab);
    Tab(V.Tab);
    EXPECT_EQ(F->StatusText(), V.Text);
    EXPECT_EQ(F->ReadOnlyPanel()->isVisible(), V.ReadOnly);
  }
  // The read-only note fits the bar at the window's start size.
  EXPECT_GE(F->ReadOnlyPanel()->width(), F->ReadOnlyPanel()->sizeHint().width());
  // Closing shows the tab that becomes active; closing the last clears the bar.
  Run(F->actClose);
  EXPECT_EQ(F->StatusText(), Failed);
  while (F->TabCount() > 1) Run(F->actClose);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 1 entry"));
  Run(F->actClose);
  EXPECT_EQ(F->StatusText(), QString());
  EXPECT_EQ(F->StatBar->findChild<QLabel*>(QStringLiteral("StatusPanel"))->toolTip(), QString());
  EXPECT_FALSE(F->ReadOnlyPanel()->isVisible());
}

TEST_F(Failures, ADirFileOpenedAloneNamesTheImgFile) {
  std::string Lone = Dir.File("lone.dir"), Pair = Dir.File("pair.img");
  WriteFile(Lone, Record(0, 1, "x.dff"));
  WriteV1(Pair, {{"p.dff", 1}});
  struct {
    std::string Path, Says;
  } Cases[] = {{Lone, "\"lone.img\" in any letter case"}, {ImgDirPath(Pair), "Open \"pair.img\" to see its entries"}};
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    const int Before = Messages();
    Open(C.Path);
    ASSERT_EQ(Messages(), Before + 1);
    const QString M = Prompts.Messages().back();
    EXPECT_TRUE(M.contains(Q(C.Path))) << M.toStdString();
    EXPECT_TRUE(M.contains(Q(C.Says))) << M.toStdString();
    EXPECT_TRUE(M.startsWith(F->StatusText())) << F->StatusText().toStdString();
  }
  EXPECT_EQ(ReadFile(Lone), Record(0, 1, "x.dff"));
}

// ---- Open through the desktop's opener

class DesktopOpener : public Failures {
 protected:
  void SetUp() override {
    Failures::SetUp();
    OldPath_ = qgetenv("PATH");
    SetShell(nullptr);  // the desktop shell, which finds its opener on PATH
    Bin_ = Sub("bin");
    qputenv("PATH", QByteArray::fromStdString(Bin_) + ':' + OldPath_);
  }
  void TearDown() override {
    qputenv("PATH", OldPath_);
    Failures::TearDown();
  }
  // An opener that notes the file it was given and exits with Code once
  // the test says Go, so the window is seen while it runs.
  void Opener(int Code) {
    const std::string Script = Bin_ + "/xdg-open";
    std::filesystem::remove(Dir.File("go"));
    WriteText(Script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + Dir.File("given") + "'\nwhile [ ! -e '" + Dir.File("go") +
                          "' ]; do sleep 0.02; done\nexit " + std::to_string(Code) + "\n");
    ::chmod(Script.c_str(), 0755);
  }
  void Go() { WriteText(Dir.File("go"), ""); }
  static void WriteText(const std::string& P, const std::string& S) { testutil::WriteText(P, S); }

 private:
  QByteArray OldPath_;
  std::string Bin_;
};

TEST_F(DesktopOpener, AnOpenerThatFindsNoProgramIsAFailureNamingTheFolder) {
  std::string Img = Dir.File("open.img");
  WriteV1(Img, {{"model.dff", 1}});
  Open(Img);
  Opener(1);  // as xdg-open does when no program takes the file
  Select({0});
  Run(F->ActFileOpen);
  const QString Waiting = F->StatusText();
  EXPECT_EQ(Waiting, QStringLiteral("Opening model.dff with the desktop's program"));
  EXPECT_EQ(Messages(), 0);
  Go();
  EXPECT_EQ(StatusAfter(Waiting), QStringLiteral("Not opened: no program on this desktop opens model.dff"));
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].contains(QLatin1Char('"') + F->OpenEntryFolder + QLatin1Char('"')))
      << Prompts.Messages()[0].toStdString();
  EXPECT_EQ(testutil::ReadText(Dir.File("given")), F->OpenEntryFolder.toStdString() + "/model.dff");
  // An opener that succeeds says so, and nothing more is asked.
  Opener(0);
  Run(F->ActFileOpen);
  EXPECT_EQ(F->StatusText(), Waiting);
  Go();
  EXPECT_EQ(StatusAfter(Waiting), QStringLiteral("Opened model.dff with the desktop's program"));
  EXPECT_EQ(Messages(), 1);
}

TEST_F(DesktopOpener, TheOpenersAnswerGoesToTheTabItIsAbout) {
  std::string Img = Dir.File("open.img"), Other = Dir.File("other.img");
  WriteV1(Img, {{"model.dff", 1}});
  WriteV2(Other, {{"x.dff", 1}});
  Open(Img);
  Open(Other);
  Tab(0);
  Opener(0);
  Select({0});
  Run(F->ActFileOpen);
  Tab(1);  // the window goes on while the opener runs
  const QString OtherText = F->StatusText();
  EXPECT_EQ(OtherText, QStringLiteral("Opened: other.img - version: VER2 - total files: 1"));
  Go();
  auto* First = static_cast<TTabSheet*>(F->PageCtrl->widget(0));
  QElapsedTimer T;
  T.start();
  while (First->StatusText.startsWith(QStringLiteral("Opening")) && T.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(F->StatusText(), OtherText);
  Tab(0);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened model.dff with the desktop's program"));
}

// ---- failures reported as such

TEST_F(Failures, AFailedCopyKeepsThePreviousCopyForPaste) {
  std::string Img = Dir.File("copy.img");
  auto Data = WriteV2(Img, {{"good.dff", 2}, {"cut.dff", 1}});
  // The second entry's record claims sectors past the end of the file.
  Bytes File = ReadFile(Img);
  Put32(File, 8 + 32 + 4, 9);
  WriteFile(Img, File);
  Open(Img);
  Select({0});
  Run(F->actCopy);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Copied good.dff"));
  Select({1});
  Run(F->actCopy);
  EXPECT_EQ(Messages(), 1);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not copied"))) << F->StatusText().toStdString();
  Run(F->actPaste);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Pasted good.dff"));
  ASSERT_EQ(Captions(), (QStringList{"good.dff", "cut.dff", "good.dff"}));
  TMemoryStream M;
  F->ImgV2Docs[F->ActiveSlot()]->ExtractToStream(2, M);
  EXPECT_EQ(M.Bytes(), Data[0]);
}

TEST_F(Failures, AWriteTheFileSystemRefusesNamesTheFileAndTheReason) {
  // A file-size limit fails writes as a full disk does, with its own reason.
  const std::string Reason = std::strerror(EFBIG);
  std::string Img = Dir.File("full.img"), Src = Dir.File("big.dff");
  auto Data = WriteV2(Img, {{"a.dff", 3}});
  WriteFile(Src, testutil::RandomBytes(20000, 4));
  const Bytes Before = ReadFile(Img);
  Open(Img);
  std::string Out = Sub("out");
  {
    testutil::TFileSizeLimit Limit(4096);
    ASSERT_TRUE(Limit.Ok());
    Extract({0}, Out);
    Prompts.AnswerFiles({Q(Src)});
    Run(F->actAdd);
  }
  ASSERT_EQ(Messages(), 2);
  const QString Extracted = Prompts.Messages()[0], Added = Prompts.Messages()[1];
  EXPECT_TRUE(Extracted.contains(QLatin1Char('"') + Q(Out) + QStringLiteral("/a.dff\" could not be written: ")))
      << Extracted.toStdString();
  EXPECT_TRUE(Extracted.contains(Q(Reason))) << Extracted.toStdString();
  EXPECT_TRUE(Added.contains(QLatin1Char('"') + Q(Img) + QStringLiteral("\" could not be written: ")))
      << Added.toStdString();
  EXPECT_TRUE(Added.contains(Q(Reason))) << Added.toStdString();
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Added 0 of 1 file to full.img: big.dff could not be added")))
      << F->StatusText().toStdString();
  EXPECT_EQ(Listing(Out), std::set<std::string>());
  EXPECT_EQ(ReadFile(Img), Before);
}

// ---- Extract

TEST_F(Failures, ExtractRunTwiceGivesTheSameFilesAndKeepsTheirModes) {
  std::string Img = Dir.File("twice.img");
  auto Data = WriteV2(Img, {{"SEDAN.DFF", 1}, {"SEDAN.DFF", 2}});
  std::string Out = Sub("out");
  Open(Img);
  Extract({0, 1}, Out);
  const std::set<std::string> Files = {"SEDAN.DFF", "SEDAN (2).DFF"};
  EXPECT_EQ(Listing(Out), Files);
  ::chmod((Out + "/SEDAN.DFF").c_str(), 0600);
  WriteFile(Out + "/SEDAN (2).DFF", {1});
  Extract({0, 1}, Out);
  EXPECT_EQ(Listing(Out), Files);
  EXPECT_EQ(ReadFile(Out + "/SEDAN.DFF"), Data[0]);
  EXPECT_EQ(ReadFile(Out + "/SEDAN (2).DFF"), Data[1]);
  struct stat St;
  ASSERT_EQ(::stat((Out + "/SEDAN.DFF").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0600u);  // not readable by everyone after the replace
}

TEST_F(Failures, AnEntryWithoutANameIsCalledSoInMessages) {
  std::string Img = Dir.File("noname.img"), Col = Dir.File("noname.col");
  WriteV2(Img, {{"", 1}, {"b.dff", 1}, {"", 1}});
  // The third entry's record claims sectors past the end of the file.
  Bytes File = ReadFile(Img);
  Put32(File, 8 + 2 * 32 + 4, 9);
  WriteFile(Img, File);
  Open(Img);
  Extract({0, 1}, Sub("out"));
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].contains(QStringLiteral("\n  (no name): its name cannot be used as a file name")))
      << Prompts.Messages()[0].toStdString();
  // The archive's own messages name it so too.
  Select({2});
  Run(F->actCopy);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not copied: The data of entry (no name) (sectors ")))
      << F->StatusText().toStdString();
  Select({0});
  Run(F->actDuplicate);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Duplicated (no name)"));
  Bytes Chunk0 = Chunk("", 40);
  Put32(Chunk0, 4, 4000);  // claims bytes past the end
  WriteFile(Col, [&] {
    Bytes B = Chunk("first", 40);
    B.insert(B.end(), Chunk0.begin(), Chunk0.end());
    return B;
  }());
  const Bytes Before = ReadFile(Col);
  Open(Col);
  std::string Src = Dir.File("add.col");
  WriteFile(Src, Chunk("new", 40));
  Prompts.AnswerFiles({Q(Src)});
  Run(F->actAdd);
  ASSERT_EQ(Messages(), 3);  // the extract, the copy, the add
  EXPECT_TRUE(Prompts.Messages()[2].contains(QStringLiteral("its last chunk, number 1, (no name), claims")))
      << Prompts.Messages()[2].toStdString();
  EXPECT_EQ(ReadFile(Col), Before);
}

// ---- add

TEST_F(Failures, AddOfSeveralFilesMovesTheBarByBytes) {
  std::string Img = Dir.File("bytes.img");
  WriteV2(Img, {});
  std::string Src = Sub("src");
  QStringList Files;
  for (auto [Name, Size] : {std::pair{"a.dff", 1000}, {"b.dff", 1000}, {"c.dff", 1000}, {"big.txd", 100000}}) {
    WriteFile(Src + "/" + Name, Bytes(size_t(Size), 1));
    Files << Q(Src + "/" + Name);
  }
  Open(Img);
  std::vector<int> Values;
  QObject::connect(F->ProgressBar, &QProgressBar::valueChanged, F.get(), [&](int V) { Values.push_back(V); });
  Prompts.AnswerFiles(Files);
  Run(F->actAdd);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Added 4 files to bytes.img"));
  // While the big file is added the bar stands at the small files' share of the bytes.
  EXPECT_EQ(Progress.Max, 1000);
  ASSERT_GE(Values.size(), 4u);
  EXPECT_EQ(std::vector<int>(Values.begin(), Values.begin() + 4), (std::vector<int>{9, 19, 29, 1000}));
}

// ---- the list view

TEST_F(Failures, TheListShowsSizesAndIconNamesWhole) {
  std::string Img = Dir.File("air.img");
  std::vector<TEntry> List;
  for (int I = 1; I <= 6; ++I) List.push_back({"air_grnd0" + std::to_string(I) + ".dff", 1});
  List.push_back({"a.txd", 1});  // a short last name: the view measures its items by the last one
  WriteV2(Img, List);
  Open(Img);
  QTableView* T = View()->Table();
  EXPECT_GE(T->columnWidth(2), T->fontMetrics().horizontalAdvance(QStringLiteral("99999999 kB")));
  // Each view gives every item the room its name is drawn in: whole here.
  for (QAction* Style : {F->actViewSmallicon, F->actViewIcon, F->actViewList}) {
    SCOPED_TRACE(Style->text().toStdString());
    Run(Style);
    auto* L = View()->findChild<QListView*>();
    ASSERT_NE(L, nullptr);
    const QFontMetrics M = L->fontMetrics();
    for (int R = 0; R < int(List.size()); ++R) {
      const QRect Item = L->visualRect(L->model()->index(R, 0));
      const QString Name = Q(List[size_t(R)].Name);
      if (Style == F->actViewIcon)
        EXPECT_EQ(IconNameLines(Name, M, Item.width() - 4).join(QString()), Name) << Item.width();
      else
        EXPECT_GE(Item.width(), L->iconSize().width() + M.horizontalAdvance(Name) + 8) << Name.toStdString();
    }
  }
  Run(F->actViewIcon);
  auto* L = View()->findChild<QListView*>();
  // Names that fit in two lines are all there; longer ones keep their end.
  const QFontMetrics M = L->fontMetrics();
  const QString Long = QStringLiteral("a_very_long_entry_name_01.dff");
  for (const QString& Name : {QStringLiteral("sea_wall01.dff"), QStringLiteral("radar0001.txd"), Long}) {
    SCOPED_TRACE(Name.toStdString());
    const QStringList Lines = IconNameLines(Name, M, 60);
    ASSERT_LE(Lines.size(), 2);
    for (const QString& Line : Lines) EXPECT_LE(M.horizontalAdvance(Line), 60);
    if (Name != Long) EXPECT_EQ(Lines.join(QString()), Name);
    else EXPECT_TRUE(Lines.back().endsWith(QStringLiteral("01.dff"))) << Lines.join(QLatin1Char('|')).toStdString();
  }
}

}  // namespace

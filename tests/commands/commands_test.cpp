// The entry commands on IMG archives and the listing reports, driven through
// the window's actions and the prompts seam.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.h"
#include "DrawForm.h"
#include "RenameFrm.h"
#include "aboutdelv.h"
#include "addtex.h"
#include "choiceunit.h"
#include "delvOptions.h"
#include "delvforms.h"
#include "gotofrm.h"
#include "newfile.h"
#include "seltexfmt.h"
#include <QLabel>
#include "shellopen.h"

using namespace fx;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

class Commands : public Window {};

// Cuts Size sectors of 2048 bytes, starting at sector Offset, out of the file: Offset 3 and Size 2
// give bytes 6144 to 10239. A range past the end gives an empty result.
Bytes Sectors(const std::string& ImgPath, uint32_t Offset, uint32_t Size) {
  Bytes All = ReadFile(ImgPath);
  size_t B = size_t(Offset) * 2048, E = B + size_t(Size) * 2048;
  if (E > All.size()) return {};
  return Bytes(All.begin() + B, All.begin() + E);
}

template <class TArch>
TIMGEntry EntryOf(const std::string& Path, int I) {
  TArch A(Path, false);
  TIMGEntry E;
  A.GetEntry(I, E);
  return E;
}

// Keeps a file from being opened for writing, by root as well (which
// ignores the permission bits), and lets it go again at the end.
class TUnwritable {
 public:
  // Write bits are dropped for everyone first; for root the immutable flag is also set.
  explicit TUnwritable(const std::string& Path) : Path_(Path) {
    ::chmod(Path.c_str(), 0444);
    if (::geteuid() == 0) SetImmutable(true);
  }
  ~TUnwritable() {
    // Only a flag this object set is cleared again; the write bits stay off.
    if (Immutable_) SetImmutable(false);
  }
  // False where the file system keeps no such mark.
  bool Holds() const {
    // The check is a real attempt to open the file for writing, true when that attempt fails.
    int Fd = ::open(Path_.c_str(), O_RDWR | O_CLOEXEC);
    if (Fd >= 0) ::close(Fd);
    return Fd < 0;
  }

 private:
  void SetImmutable(bool On) {
    // A file that cannot be opened is left without the flag, and Immutable_ stays false.
    int Fd = ::open(Path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return;
    int Flags = 0;
    if (::ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0) {
      // Only the immutable bit changes; the other flags read from the file are kept.
      Flags = On ? (Flags | FS_IMMUTABLE_FL) : (Flags & ~FS_IMMUTABLE_FL);
      // Immutable_ records the flag only when setting it succeeded.
      if (::ioctl(Fd, FS_IOC_SETFLAGS, &Flags) == 0) Immutable_ = On;
    }
    ::close(Fd);
  }
  std::string Path_;
  bool Immutable_ = false;
};

// ---- extract

TEST_F(Commands, ExtractWritesOnlyPlainNamesAndNothingOutsideTheFolder) {
  std::string Img = Dir.File("names.img");
  // Of the five names only "a.dff" is a plain file name; "..", "x/y", the empty name and "b\\c"
  // are each refused.
  auto Data = WriteV2(Img, {{"a.dff", 2}, {"..", 1}, {"x/y", 1}, {"", 1}, {"b\\c", 1}});
  std::string Out = Sub("out");
  Sub("out/x");  // "x/y" would land here if it were taken as a path
  Open(Img);
  // The parent folder's listing is taken beforehand, to show that nothing lands outside out.
  auto Before = Listing(Dir.Path());
  View()->SelectAll();
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actExtract);
  // Only a.dff is written; x is the folder made beforehand.
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"a.dff", "x"}));
  EXPECT_TRUE(Listing(Out + "/x").empty());
  EXPECT_EQ(Listing(Dir.Path()), Before);
  EXPECT_EQ(ReadFile(Out + "/a.dff"), Data[0]);  // whole sectors
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 1 of 5 entries: 4 could not be written"));
  // One message at the end names each entry that was not written, and why.
  ASSERT_EQ(Messages(), 1);
  const QString Said = Prompts.Messages()[0];
  EXPECT_EQ(Said.count(QStringLiteral("its name cannot be used as a file name")), 4) << Said.toStdString();
  EXPECT_TRUE(Said.contains(QStringLiteral("\n  x/y: "))) << Said.toStdString();
  // The folder prompt's title; Cancel stops the command.
  EXPECT_EQ(LastPrompt(TScriptedPrompts::pkFolder)->Caption, QStringLiteral("Please specify a directory"));
  Run(F->actExtract);
  EXPECT_EQ(Messages(), 1);
}

TEST_F(Commands, ExtractDoesNotFollowASymlinkInTheFolder) {
  std::string Img = Dir.File("one.img");
  WriteV1(Img, {{"a.dff", 1}, {"b.dff", 1}});
  std::string Out = Sub("out");
  std::string Victim = Dir.File("victim");
  WriteFile(Victim, Bytes{1, 2, 3});
  // In the target folder, a.dff is a link to a file outside it.
  std::filesystem::create_symlink(Victim, Out + "/a.dff");
  Open(Img);
  Select({0, 1});
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actExtract);
  EXPECT_EQ(Messages(), 1);  // the create error of a.dff ends the command
  // The linked file keeps its three bytes, and the link itself stays.
  EXPECT_EQ(ReadFile(Victim), (Bytes{1, 2, 3}));
  EXPECT_TRUE(std::filesystem::is_symlink(Out + "/a.dff"));
  // An existing plain file is overwritten without a question.
  std::filesystem::remove(Out + "/a.dff");
  WriteFile(Out + "/a.dff", Bytes(5000, 9));
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actExtract);
  EXPECT_EQ(Messages(), 1);
  // The 5000-byte file is replaced by the entry's 2048 bytes rather than written over in part, and
  // b.dff is written too.
  EXPECT_EQ(ReadFile(Out + "/a.dff").size(), 2048u);
  EXPECT_EQ(ReadFile(Out + "/b.dff").size(), 2048u);
}

TEST_F(Commands, ExtractNeverEmptiesAFileThatAnOpenDocumentHolds) {
  // An entry named like its own archive, extracted into the archive's folder.
  std::string Img = Dir.File("self.img");
  // The entry "self.img" has the archive's own name, and the target folder is the archive's own
  // folder.
  WriteV2(Img, {{"a.dff", 1}, {"self.img", 1}});
  std::string Other = Dir.File("other.img");
  WriteV2(Other, {{"b.dff", 1}});
  Bytes Before = ReadFile(Img);
  // Other is opened first, so that a second tab holds a file too.
  Open(Other);
  Open(Img);
  View()->SelectAll();
  Prompts.FolderAnswers.push_back(Q(Dir.Path()));
  Run(F->actExtract);
  EXPECT_EQ(Messages(), 1);  // the create error ends the command
  EXPECT_EQ(ReadFile(Img), Before);
  // a.dff, extracted before the failing entry, was written.
  EXPECT_EQ(ReadFile(Dir.File("a.dff")).size(), 2048u);
  // The file of another tab is kept too.
  std::string V1 = Dir.File("pair.img");
  // A version-1 archive whose only entry carries the name of the other open tab's file.
  WriteV1(V1, {{"other.img", 1}});
  Bytes OtherBefore = ReadFile(Other);
  Open(V1);
  View()->SelectAll();
  Prompts.FolderAnswers.push_back(Q(Dir.Path()));
  Run(F->actExtract);
  EXPECT_EQ(Messages(), 2);
  EXPECT_EQ(ReadFile(Other), OtherBefore);
}

TEST_F(Commands, ExtractOfACutEntryLeavesNoFileBehind) {
  std::string Img = Dir.File("cut.img");
  auto Data = WriteV2(Img, {{"whole.dff", 1}, {"cut.dff", 2}, {"after.dff", 1}});
  Bytes B = ReadFile(Img);
  // 2048 + 100 bytes are removed: all of after.dff's sector and the last 100 bytes of cut.dff.
  B.resize(B.size() - 2048 - 100);  // "cut.dff" runs past the end now
  WriteFile(Img, B);
  std::string Out = Sub("out");
  Open(Img);
  View()->SelectAll();
  Prompts.FolderAnswers.push_back(Q(Out));
  Prompts.MessageAnswers.push_back(mrNo);  // no short file for "cut.dff"
  Run(F->actExtract);
  EXPECT_EQ(Messages(), 2);  // the question, then what was not written
  // No file is left for the cut entry, neither empty nor short.
  EXPECT_EQ(Listing(Out), (std::set<std::string>{"whole.dff"}));
  EXPECT_EQ(ReadFile(Out + "/whole.dff"), Data[0]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 1 of 3 entries: 2 could not be read"));
}

// ---- delete

TEST_F(Commands, DeleteAsksOnceAndCancelLeavesTheFileAlone) {
  std::string Img = Dir.File("five.img");
  WriteV2(Img, {{"e0.dff", 1}, {"e1.dff", 1}, {"e2.dff", 1}, {"e3.dff", 1}, {"e4.dff", 1}});
  Bytes Original = ReadFile(Img);
  Open(Img);
  // Rows 1 and 3 are chosen so that the rows left need renumbering.
  Select({1, 3});
  Prompts.MessageAnswers.push_back(mrCancel);
  Run(F->actDelete);
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log.back().Caption, QStringLiteral("Warning !"));
  EXPECT_EQ(Prompts.Log.back().Text, QStringLiteral("You seriusly want delete this files !"));
  // The question offers OK and Cancel.
  EXPECT_EQ(Prompts.Log.back().Buttons, unsigned(mbOK | mbCancel));
  EXPECT_EQ(ReadFile(Img), Original);
  EXPECT_EQ(View()->RowCount(), 5);

  // OK deletes the two rows; the others are renumbered.
  Run(F->actDelete);
  EXPECT_EQ(Captions(), (QStringList{"e0.dff", "e2.dff", "e4.dff"}));
  // The third column holds the row's index; after the delete it runs 0, 1, 2 again.
  for (int R = 0; R < 3; ++R) EXPECT_EQ(Row(R).SubItems[2], QString::number(R));
  EXPECT_EQ(Messages(), 2);  // the two questions, no error
  // Reading the file back shows that the delete reached the disk, with the last entry renumbered
  // to 2.
  TIMGV2Archive Back(Img, false);
  ASSERT_EQ(Back.GetCount(), 3);
  TIMGEntry E;
  Back.GetEntry(2, E);
  EXPECT_EQ(E.NameStr(), "e4.dff");
  EXPECT_EQ(E.Index, 2);
}

TEST_F(Commands, DeleteOnVersionOneAndWithNoSelection) {
  std::string Img = Dir.File("v1.img");
  WriteV1(Img, {{"e0.dff", 1}, {"e1.dff", 1}, {"e2.dff", 1}, {"e3.dff", 1}, {"e4.dff", 1}});
  Open(Img);
  // No row: the question comes, nothing else happens.
  F->actDeleteExecute();
  EXPECT_EQ(View()->RowCount(), 5);
  Select({0, 4});
  Run(F->actDelete);
  EXPECT_EQ(Captions(), (QStringList{"e1.dff", "e2.dff", "e3.dff"}));
  EXPECT_EQ(Row(2).SubItems[2], QStringLiteral("2"));
  // The directory file of a version-1 archive keeps 32 bytes per entry, so 3 entries leave 96
  // bytes.
  EXPECT_EQ(ReadFile(ImgDirPath(Img)).size(), 3u * 32);
}

// ---- copy and paste

TEST_F(Commands, CopyOnOneTabPasteTwiceOnAnother) {
  std::string Src = Dir.File("src.img");
  auto Data = WriteV1(Src, {{"car.dff", 3}, {"other.txd", 1}});
  std::string Dst = Dir.File("dst.img");
  WriteV2(Dst, {{"first.dff", 1}});
  Open(Src);
  Select({0});
  Run(F->actCopy);
  // Copy reads the entry's three sectors into the buffer under the entry's name.
  EXPECT_EQ(F->CopyBuffer.Name, "car.dff");
  EXPECT_EQ(F->CopyBuffer.Data->Bytes(), Data[0]);
  // The buffer is left at position 0, so a paste reads it from the start.
  EXPECT_EQ(F->CopyBuffer.Data->GetPosition(), 0);
  Open(Dst);
  F->updateActions();
  // Paste is enabled on the other tab because the buffer holds data.
  EXPECT_TRUE(F->actPaste->isEnabled());
  Run(F->actPaste);
  Run(F->actPaste);
  EXPECT_EQ(Captions(), (QStringList{"first.dff", "car.dff", "car.dff"}));
  // 3 sectors of 2048 bytes make 6144 bytes, shown as 6 kB.
  EXPECT_EQ(Row(1).SubItems[1], QStringLiteral("6 kB"));
  for (int I : {1, 2}) {
    TIMGEntry E = EntryOf<TIMGV2Archive>(Dst, I);
    EXPECT_EQ(E.Size, 3u);
    EXPECT_EQ(Sectors(Dst, E.Offset, E.Size), Data[0]);
  }
  // Pasting back into the source tab also works; the buffer is kept.
  F->PageCtrl->setCurrentIndex(0);
  // The first tab is the source; pasting there adds a third row.
  Run(F->actPaste);
  EXPECT_EQ(View()->RowCount(), 3);
  EXPECT_EQ(Messages(), 0);
}

// ---- search and go to

TEST_F(Commands, SearchAddsEachHitToTheSelection) {
  std::string Img = Dir.File("search.img");
  // Row 0 has no name.
  std::vector<TEntry> L = {{"", 1}, {"Alpha.dff", 1}, {"beta.txd", 1}, {"gamma.DFF", 1}};
  for (int I = 0; I < 200; ++I) L.push_back({"filler" + std::to_string(I) + ".col", 0});
  // L[104] is filler100 until it is renamed, so that one hit lies far down the list.
  L[104].Name = "far.ifp";
  WriteV2(Img, L);
  Open(Img);
  F->actPreviewExecute();  // the entries found are not dictionaries: no preview of them
  F->SearchText->setText(QStringLiteral("BET"));
  // The search ignores case: "BET" finds "beta.txd".
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{2}));
  F->SearchText->setText(QStringLiteral("gamma.d"));
  // A new hit adds to the selection: row 2 stays selected beside row 3.
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{2, 3}));
  F->SearchText->setText(QStringLiteral("nothing"));
  // A text that matches nothing leaves the selection as it was.
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{2, 3}));
  // An empty text finds the first entry with a name.
  F->SearchText->setText(QString());
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{1, 2, 3}));
  // A row far down is scrolled to about 40 pixels from the top.
  F->SearchText->setText(QStringLiteral("far"));
  QApplication::processEvents();
  EXPECT_TRUE(View()->IsRowSelected(104));
  // The position is read after processEvents, so the scroll has taken effect.
  int Y = View()->ItemPosition(104).y();
  EXPECT_GE(Y, 0);
  EXPECT_LE(Y, 80);
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Commands, SearchAndGotoScrollARowThatIsInViewToo) {
  std::string Img = Dir.File("inview.img");
  std::vector<TEntry> L;
  for (int I = 0; I < 300; ++I) {
    char N[16];
    std::snprintf(N, sizeof N, "e%03d.dff", I);
    L.push_back({N, 0});
  }
  WriteV2(Img, L);
  Open(Img);
  QApplication::processEvents();
  // The row height comes from the distance between the first two rows.
  const int RowH = View()->ItemPosition(1).y() - View()->ItemPosition(0).y();
  ASSERT_GT(RowH, 0);
  // A row on screen, well below the 40 pixels, before it is looked for.
  auto InView = [&](int R) {
    int Y = View()->ItemPosition(R).y();
    // True for a row more than one row height below the 40-pixel mark, with room for two rows
    // beneath it before the bottom: visible, yet bound to move if it is scrolled.
    return Y > 40 + RowH && Y + 2 * RowH <= View()->height();
  };
  ASSERT_TRUE(InView(7));
  const int Y7 = View()->ItemPosition(7).y();
  F->SearchText->setText(QStringLiteral("E007"));
  QApplication::processEvents();
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{7}));
  int Y = View()->ItemPosition(7).y();
  // The row moves up although it was already visible.
  EXPECT_LT(Y, Y7);
  EXPECT_NEAR(Y, 40, RowH);
  // Go to on a row in view: the same scroll, added to the selection.
  ASSERT_TRUE(InView(11));
  const int Y11 = View()->ItemPosition(11).y();
  Run(F->actGoto);
  // The Goto dialog is found among the window's children.
  auto* G = F->findChild<TGotoForm*>();
  ASSERT_NE(G, nullptr);
  G->GotoEdit->setText(QStringLiteral("11"));
  G->Button1->click();
  QApplication::processEvents();
  // Row 11 joins row 7 in the selection.
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{7, 11}));
  Y = View()->ItemPosition(11).y();
  EXPECT_LT(Y, Y11);
  EXPECT_NEAR(Y, 40, RowH);
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Commands, GotoSelectsTheRowAndRejectsText) {
  std::string Img = Dir.File("goto.img");
  WriteV2(Img, {{"a.dff", 1}, {"b.dff", 1}, {"c.dff", 1}});
  Open(Img);
  Select({2});
  Run(F->actGoto);
  auto* G = F->findChild<TGotoForm*>();
  ASSERT_NE(G, nullptr);
  EXPECT_TRUE(G->isVisible());
  EXPECT_EQ(G->windowTitle(), QStringLiteral("Goto"));
  // The dialog starts with "0".
  EXPECT_EQ(G->GotoEdit->text(), QStringLiteral("0"));
  G->Button1->click();
  // Row 0 is added to row 2, which is already selected.
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{0, 2}));
  // 3 and 99 lie past the last row, 2, and -1 lies before the first; each is ignored without a
  // message.
  for (const char* T : {"3", "99", "-1"}) {
    G->GotoEdit->setText(QString::fromLatin1(T));
    G->Button1->click();
  }
  EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{0, 2}));
  EXPECT_EQ(Messages(), 0);
  G->GotoEdit->setText(QStringLiteral("abc"));
  G->Button1->click();
  ASSERT_EQ(Messages(), 1);
  EXPECT_EQ(Prompts.Messages().back(), QStringLiteral("'abc' is not a valid integer value"));
  // The dialog stays open; a second Goto reuses it.
  EXPECT_TRUE(G->isVisible());
  Run(F->actGoto);
  // A second Goto shows the same dialog instead of making another.
  EXPECT_EQ(F->findChildren<TGotoForm*>().size(), 1);
  // With the tab closed OK does nothing.
  Run(F->actClose);
  G->GotoEdit->setText(QStringLiteral("1"));
  G->Button1->click();
  // With no tab open, OK selects nothing and shows no message.
  EXPECT_EQ(Messages(), 1);
}

// ---- rename, duplicate, replace

TEST_F(Commands, RenameCancelKeepsTheNameAndAnAnswerRenames) {
  std::string Img = Dir.File("ren.img");
  WriteV2(Img, {{"old.dff", 1}, {"keep.txd", 1}});
  Bytes Original = ReadFile(Img);
  Open(Img);
  Select({0});
  Run(F->actRename);  // cancelled: the default comes back and is written
  // The prompt is an input box, titled and labelled "Rename".
  ASSERT_EQ(Prompts.Log.back().Kind, TScriptedPrompts::pkInput);
  EXPECT_EQ(Prompts.Log.back().Caption, QStringLiteral("Rename"));
  EXPECT_EQ(Prompts.Log.back().Text, QStringLiteral("Rename"));
  EXPECT_EQ(ReadFile(Img), Original);
  Prompts.InputAnswers.push_back(QString());  // empty: nothing
  Run(F->actRename);
  EXPECT_EQ(ReadFile(Img), Original);
  Prompts.InputAnswers.push_back(QStringLiteral("a-name-longer-than-24-bytes.dff"));
  Run(F->actRename);
  // The version-2 name field keeps 24 bytes, so the 31-character answer is cut to
  // "a-name-longer-than-24-by".
  EXPECT_EQ(Row(0).Caption, QStringLiteral("a-name-longer-than-24-by"));
  EXPECT_EQ(EntryOf<TIMGV2Archive>(Img, 0).NameStr(), "a-name-longer-than-24-by");
}

TEST_F(Commands, DuplicateAppendsACopy) {
  std::string Img = Dir.File("dup.img");
  auto Data = WriteV1(Img, {{"a.dff", 2}, {"b.txd", 1}});
  Open(Img);
  Select({0});
  Run(F->actDuplicate);
  // The copy is appended behind the last row.
  EXPECT_EQ(Captions(), (QStringList{"a.dff", "b.txd", "a.dff"}));
  TIMGEntry E = EntryOf<TIMGArchive>(Img, 2);
  // The copy's sectors hold the same bytes as the original's.
  EXPECT_EQ(Sectors(Img, E.Offset, E.Size), Data[0]);
}

TEST_F(Commands, ReplaceOnlyWithASmallerFileAndSaysWhenNot) {
  std::string Img = Dir.File("rep.img");
  WriteV2(Img, {{"three.dff", 3}, {"next.txd", 1}});
  std::string Fits = Dir.File("fits.dff"), Big = Dir.File("big.dff");
  // 6143 bytes: one less than the entry's three sectors, 6144.
  Bytes Small = testutil::RandomBytes(6143, 42);
  WriteFile(Fits, Small);
  // 6144 bytes: exactly the entry's three sectors, which already counts as too big.
  WriteFile(Big, Bytes(6144, 1));
  Open(Img);
  Bytes Original = ReadFile(Img);
  Select({0});
  Prompts.AnswerFile(Q(Big));
  Run(F->actReplace);
  // On a version-2 tab, Replace sets this filter on the shared open dialog.
  EXPECT_EQ(F->OpenDlg.Filter,
            QStringLiteral("*.ifp;*.col;*.dff,*.anm;*.dat*.txd|*.ifp;*.col;*.dff;*.anm;*.dat;*.txd"));
  EXPECT_EQ(ReadFile(Img), Original);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not replaced")));
  Prompts.AnswerFile(Q(Fits));
  Run(F->actReplace);
  TIMGEntry E = EntryOf<TIMGV2Archive>(Img, 0);
  // The entry keeps its three sectors, and the new bytes fill them from the start.
  EXPECT_EQ(E.Size, 3u);
  Bytes Now = Sectors(Img, E.Offset, 3);
  EXPECT_TRUE(std::equal(Small.begin(), Small.end(), Now.begin()));
  EXPECT_EQ(Messages(), 0);
  // Cancel: nothing; the dialog keeps the name it had.
  Bytes After = ReadFile(Img);
  Run(F->actReplace);
  EXPECT_EQ(ReadFile(Img), After);
  // Cancelling leaves the file alone, and the dialog keeps its last file name.
  EXPECT_EQ(F->OpenDlg.FileName, Q(Fits));
}

TEST_F(Commands, ReplaceOnVersionOneKeepsTheFilterAndRefusesTooBig) {
  std::string Img = Dir.File("rep1.img");
  WriteV1(Img, {{"one.dff", 1}});
  std::string Big = Dir.File("big.dff");
  // 2048 bytes equal the entry's one sector, so this file is refused as well.
  WriteFile(Big, Bytes(2048, 1));
  Open(Img);
  F->OpenDlg.Filter = QStringLiteral("*.zzz|*.zzz");
  Bytes Original = ReadFile(Img);
  Select({0});
  Prompts.AnswerFile(Q(Big));
  Run(F->actReplace);
  // On version 1, the filter that was set stays.
  EXPECT_EQ(F->OpenDlg.Filter, QStringLiteral("*.zzz|*.zzz"));
  EXPECT_EQ(ReadFile(Img), Original);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not replaced")));
}

// ---- add

TEST_F(Commands, AddTakesFilesByNameAndShowsProgress) {
  std::string Img = Dir.File("add.img");
  WriteV2(Img, {});
  std::string Src = Sub("src");
  // The files hold 100, 5000 and 0 bytes; the empty file is added too.
  Bytes A = testutil::RandomBytes(100, 1), B = testutil::RandomBytes(5000, 2), C;
  WriteFile(Src + "/one.dff", A);
  WriteFile(Src + "/two.txd", B);
  WriteFile(Src + "/three.col", C);
  ::chmod((Src + "/two.txd").c_str(), 0444);  // sources are only read
  Open(Img);
  // A leftover file name, to show that Add clears it.
  F->OpenDlg.FileName = QStringLiteral("left-over");
  Prompts.AnswerFiles({Q(Src + "/one.dff"), Q(Src + "/two.txd"), Q(Src + "/three.col")});
  Run(F->actAdd);
  EXPECT_EQ(Prompts.Log.back().File.FileName, QString());  // cleared before the dialog
  EXPECT_EQ(F->OpenDlg.Filter, QStringLiteral("*.*|*.*"));
  EXPECT_EQ(Messages(), 0);
  EXPECT_EQ(Captions(), (QStringList{"one.dff", "two.txd", "three.col"}));
  // 5000 bytes take three sectors of 2048, 6144 bytes, shown as 6 kB.
  EXPECT_EQ(Row(1).SubItems[1], QStringLiteral("6 kB"));
  ExpectProgress(1000, 1000);  // by bytes
  EXPECT_EQ(F->StatusText(), QStringLiteral("Added 3 files to add.img"));
  EXPECT_EQ(ReadFile(Src + "/two.txd"), B);
  TIMGEntry E = EntryOf<TIMGV2Archive>(Img, 1);
  Bytes Got = Sectors(Img, E.Offset, E.Size);
  ASSERT_EQ(Got.size(), 6144u);
  // The data fills the front of those sectors.
  EXPECT_TRUE(std::equal(B.begin(), B.end(), Got.begin()));
}

TEST_F(Commands, AddStopsAtAMissingFileAndShowsWhatWasAdded) {
  std::string Img = Dir.File("addfail.img");
  WriteV1(Img, {{"x.dff", 1}});
  std::string Src = Sub("src");
  WriteFile(Src + "/a.dff", Bytes(10, 1));
  WriteFile(Src + "/c.dff", Bytes(10, 3));
  Open(Img);
  // The middle file does not exist.
  Prompts.AnswerFiles({Q(Src + "/a.dff"), Q(Src + "/missing.dff"), Q(Src + "/c.dff")});
  Run(F->actAdd);
  EXPECT_EQ(Messages(), 1);
  // a.dff is added, the missing file stops the command, and c.dff is never reached.
  EXPECT_EQ(Captions(), (QStringList{"x.dff", "a.dff"}));
  // a.dff and c.dff hold 10 bytes each; the missing file counts for none.
  ExpectProgress(500, 1000);  // the bytes of a.dff, half of those there are
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Added 1 of 3 files to addfail.img: missing.dff could not be added")))
      << F->StatusText().toStdString();
}

TEST_F(Commands, AddOnlyReadsItsSourcesOnEveryKind) {
  // One archive of each kind, each opened in a tab of its own.
  std::string V2 = Dir.File("ro.img"), V1 = Dir.File("ro1.img"), Raw = Dir.File("ro.raw"), Col = Dir.File("ro.col");
  WriteV2(V2, {{"x.dff", 1}});
  WriteV1(V1, {{"x.dff", 1}});
  WriteBank(Raw, {{22050, Bytes(4, 1)}});
  WriteFile(Col, Chunks({"c0"}));
  std::string Src = Sub("src");
  const Bytes Samples = testutil::RandomBytes(200, 4);
  struct {
    std::string Archive, Source;
    Bytes Content;
    QStringList Rows;
  } Cases[] = {
      {V2, Src + "/model.dff", testutil::RandomBytes(3000, 1), {"x.dff", "model.dff"}},
      {V1, Src + "/tex.txd", testutil::RandomBytes(100, 2), {"x.dff", "tex.txd"}},
      {Raw, Src + "/new.wav", Wave(11025, Samples), {"Sound0.wav", "Sound1.wav"}},
      {Col, Src + "/more.col", Chunks({"n0", "n1"}), {"c0.col", "n0.col", "n1.col"}},
  };
  // A bank's rows carry numbered sound names, and a COL archive lists each chunk by its name with
  // ".col" added.
  for (auto& C : Cases) {
    WriteFile(C.Source, C.Content);
    // The source is made unwritable, so any attempt to open it for writing fails.
    TUnwritable Lock(C.Source);
    // Where no file can be kept from writing, the test cannot show this and is skipped.
    if (!Lock.Holds()) GTEST_SKIP() << "no file here can be kept from writing";
    Open(C.Archive);
    Prompts.AnswerFiles({Q(C.Source)});
    Run(F->actAdd);
    EXPECT_EQ(Messages(), 0) << C.Source;
    EXPECT_EQ(Captions(), C.Rows) << C.Source;
    EXPECT_EQ(ReadFile(C.Source), C.Content);
  }
  TSoundArchive Bank(Raw, false);
  // The wave read back from the bank equals the one added.
  EXPECT_EQ(Bank.WaveImage(1), Wave(11025, Samples));
}

// ---- select all, rebuild, views

TEST_F(Commands, SelectAllTurnsPreviewOff) {
  std::string Img = Dir.File("all.img");
  WriteV2(Img, {{"a.dff", 1}, {"b.dff", 1}, {"c.dff", 1}});
  std::string Empty = Dir.File("empty.img");
  WriteV2(Empty, {});
  Open(Empty);
  Run(F->actSelAll);  // no rows: preview stays on
  EXPECT_TRUE(F->actPreview->isChecked());
  EXPECT_TRUE(F->PreviewEnabled);
  Open(Img);
  Run(F->actSelAll);
  // Select All selects all three rows and turns preview off.
  EXPECT_EQ(View()->SelCount(), 3);
  EXPECT_FALSE(F->actPreview->isChecked());
  EXPECT_FALSE(F->PreviewEnabled);
}

TEST_F(Commands, RebuildCompactsAndKeepsTheEntries) {
  std::string Img = Dir.File("reb.img");
  auto Data = WriteV2(Img, {{"a.dff", 1}, {"b.dff", 2}, {"c.dff", 1}});
  Open(Img);
  Select({1});
  // The delete's question is answered OK.
  Prompts.MessageAnswers.push_back(mrOk);
  Run(F->actDelete);
  Select({0});
  Run(F->actRebuild);
  // The one message is the delete's question; the rebuild shows none.
  EXPECT_EQ(Messages(), 1);
  ExpectProgress(1000, 1000);
  EXPECT_FALSE(F->ImgV2Docs[0]->OnProgress);  // the bar is let go afterwards
  TIMGV2Archive Back(Img, false);
  ASSERT_EQ(Back.GetCount(), 2);
  TIMGEntry E;
  Back.GetEntry(1, E);
  // After the rebuild, row 1 holds c.dff's data, since b.dff is gone.
  EXPECT_EQ(Sectors(Img, E.Offset, E.Size), Data[2]);
}

TEST_F(Commands, ViewStyleIsPerTabAndNewListsStartAsReports) {
  std::string A = Dir.File("a.img"), B = Dir.File("b.img");
  WriteV2(A, {{"a.dff", 1}});
  WriteV2(B, {{"b.dff", 1}});
  Open(A);
  // The first tab's list is kept, to check later that it keeps its own style.
  TFileListView* First = View();
  Run(F->actViewIcon);
  EXPECT_EQ(First->ViewStyle(), vsIcon);
  EXPECT_TRUE(F->actViewIcon->isChecked());
  EXPECT_FALSE(F->actViewReport->isChecked());
  Run(F->actViewIcon);  // again: stays checked
  EXPECT_TRUE(F->actViewIcon->isChecked());
  Open(B);
  // A new tab starts as a report whichever view action is checked, and the check stays on Icon.
  EXPECT_EQ(View()->ViewStyle(), vsReport);
  EXPECT_TRUE(F->actViewIcon->isChecked());
  Run(F->actViewList);
  EXPECT_EQ(View()->ViewStyle(), vsList);
  // Changing the second tab's style leaves the first tab's style alone.
  EXPECT_EQ(First->ViewStyle(), vsIcon);
  Run(F->actViewSmallicon);
  EXPECT_EQ(View()->ViewStyle(), vsSmallIcon);
  EXPECT_FALSE(F->actViewList->isChecked());
  Run(F->actViewReport);
  EXPECT_EQ(View()->ViewStyle(), vsReport);
  int Checked = 0;
  for (QAction* Act : {F->actViewIcon, F->actViewList, F->actViewSmallicon, F->actViewReport}) Checked += Act->isChecked();
  // At the end, only one of the four view actions is checked.
  EXPECT_EQ(Checked, 1);
}

// ---- open through the shell

TEST_F(Commands, OpenWritesIntoAPrivateFolderAndHandsThePathToTheShell) {
  // The shell records each call instead of opening anything.
  TRecordingShell Shell;
  std::string Img = Dir.File("open.img");
  auto Data = WriteV1(Img, {{"model.dff", 2}, {"..", 1}});
  std::string V2 = Dir.File("v2.img");
  WriteV2(V2, {{"x.dff", 1}});
  F->ActFileOpenExecute();  // no tab: nothing
  Open(Img);
  Run(F->ActFileOpen);  // no row selected: nothing
  EXPECT_TRUE(Shell.Calls.empty());
  Select({0});
  Run(F->ActFileOpen);
  ASSERT_EQ(Shell.Calls.size(), 1u);
  EXPECT_FALSE(Shell.Calls[0].Program);  // a document, never run
  QString Path = Shell.Calls[0].Path;
  EXPECT_FALSE(F->OpenEntryFolder.isEmpty());
  // The entry is written under its own name in the window's folder, and that path is handed over.
  EXPECT_EQ(Path, F->OpenEntryFolder + QStringLiteral("/model.dff"));
  EXPECT_NE(F->OpenEntryFolder, QStringLiteral("/"));
  EXPECT_EQ(ReadFile(Path.toStdString()), Data[0]);
  struct stat St;
  ASSERT_EQ(::stat(F->OpenEntryFolder.toLocal8Bit().constData(), &St), 0);
  EXPECT_EQ(St.st_mode & 077, 0u);  // the folder is private
  // A name that is no plain file name is not written.
  auto Before = Listing(F->OpenEntryFolder.toStdString());
  // Row 1 is "..", which cannot be used as a file name.
  Select({1});
  Run(F->ActFileOpen);
  EXPECT_EQ(Shell.Calls.size(), 1u);
  EXPECT_EQ(Listing(F->OpenEntryFolder.toStdString()), Before);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not opened")));
  // Version-2 archives: nothing.
  Open(V2);
  Select({0});
  Run(F->ActFileOpen);
  // On a version-2 tab the command does nothing: no call and no message.
  EXPECT_EQ(Shell.Calls.size(), 1u);
  EXPECT_EQ(Messages(), 0);
}

// ---- reports

class Reports : public Window {
 protected:
  // Queues P as the answer to the save dialog, runs the action and returns what it wrote.
  std::string Save(QAction* A, const std::string& Name) {
    std::string P = Dir.File(Name);
    Prompts.AnswerFile(Q(P));
    Run(A);
    return Str(ReadFile(P));
  }
};

const char* const HtmlHead =
    "<html>\r\n"
    "<head>\r\n"
    "<title>File report</title>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
    "<style type=\"text/css\"> body,td,th {color: #009900;} body { background-color: #666666; }  .style2 {color: "
    "#FFFF00} </style>\r\n"
    "</head>\r\n"
    "<body text=\"#339933\" link=\"#33FF00\" vlink=\"#666666\" alink=\"#666600\">\r\n"
    "<table width=\"400\" height=\"20\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#333333\" "
    "bgcolor=\"#999999\">\r\n";

// The header row starts with a space before <tr>; each row is six CRLF-ended lines.
std::string HtmlRow(const std::string& A, const std::string& B, const std::string& C, const std::string& D,
                    bool Header = false) {
  return std::string(Header ? " <tr>" : "<tr>") + "\r\n" +
         "<td width=\"53\"><div align=\"center\"><span class=\"style2\">" + A + "</span></div></td>\r\n" +
         "<td width=\"149\" class=\"style2\"><div align=\"center\">" + B + "</div></td>\r\n" +
         "<td width=\"76\" class=\"style2\"><div align=\"center\">" + C + "</div></td>\r\n" +
         "<td width=\"100\" class=\"style2\"><div align=\"center\">" + D + "</div></td>\r\n" + "</tr>\r\n";
}

const char* const HtmlTail = "</table>\r\n</body>\r\n</html>\r\n";

TEST_F(Reports, EmptyListGivesAnEmptyTextAndTheBareTable) {
  std::string Img = Dir.File("empty.img");
  WriteV2(Img, {});
  Open(Img);
  F->SaveDlg.Filter = QStringLiteral("*.prev|*.prev");
  // With no rows, the text report is an empty file that is still created.
  EXPECT_EQ(Save(F->actSaveText, "empty.txt"), "");
  EXPECT_TRUE(std::filesystem::exists(Dir.File("empty.txt")));
  EXPECT_EQ(F->SaveDlg.Filter, QStringLiteral("*.prev|*.prev"));  // no rows: filter kept
  std::string Html = Save(F->actSaveHtml, "empty.html");
  EXPECT_EQ(Html, std::string(HtmlHead) + HtmlRow("name", "type", "size", "index", true) + HtmlTail);
  // 8 lines of head, 6 of the header row and 3 of the tail make 17.
  EXPECT_EQ(std::count(Html.begin(), Html.end(), '\n'), 17);
  EXPECT_EQ(F->SaveDlg.Filter, QStringLiteral("*.prev|*.prev"));
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Reports, TwoRowsByteExact) {
  std::string Img = Dir.File("two.img");
  WriteV2(Img, {{"bridge01.dff", 5}, {"  a&b\"<c>.txd ", 1}});
  Open(Img);
  // Each line holds the trimmed name, its extension and its index, ended by CRLF.
  EXPECT_EQ(Save(F->actSaveText, "two.txt"), "bridge01.dff .dff 0\r\na&b\"<c>.txd .txd 1\r\n");
  EXPECT_EQ(F->SaveDlg.Filter, QStringLiteral("*.txt|*.txt"));
  // The HTML gives sizes in kB (5 sectors make 10 kB, 1 makes 2 kB) and escapes &, ", < and >.
  EXPECT_EQ(Save(F->actSaveHtml, "two.html"),
            std::string(HtmlHead) + HtmlRow("name", "type", "size", "index", true) +
                HtmlRow("bridge01.dff", ".dff", "10 kB", "0") +
                HtmlRow("a&amp;b&quot;&lt;c&gt;.txd", ".txd", "2 kB", "1") + HtmlTail);
  EXPECT_EQ(F->SaveDlg.Filter, QStringLiteral("*.html|*.html"));
  // Written under exactly the name given, over an existing file.
  WriteFile(Dir.File("report"), Bytes(1000, 'x'));
  EXPECT_EQ(Save(F->actSaveText, "report"), "bridge01.dff .dff 0\r\na&b\"<c>.txd .txd 1\r\n");
  // No extension is added to the name given.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("report.txt")));
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Reports, ReplaceAFileWithoutAQuestionButNeverAnOpenDocument) {
  std::string Img = Dir.File("held.img");
  WriteV2(Img, {{"a.dff", 1}});
  std::string Raw = Dir.File("held.raw");
  WriteBank(Raw, {{22050, Bytes(4, 1)}});
  Open(Raw);
  Open(Img);
  // held.sdt was written by WriteBank beside held.raw, and it is refused below like the two open
  // files.
  const Bytes ImgBefore = ReadFile(Img), RawBefore = ReadFile(Raw), SdtBefore = ReadFile(Dir.File("held.sdt"));
  // An existing file: the dialog asks nothing and the other users of the
  // shared dialog keep their question.
  WriteFile(Dir.File("old.txt"), Bytes(10, 'x'));
  EXPECT_EQ(Save(F->actSaveText, "old.txt"), "a.dff .dff 0\r\n");
  // The dialog was shown without the overwrite question, yet afterwards the shared dialog is back
  // to asking.
  EXPECT_FALSE(Prompts.Log.back().File.ConfirmOverwrite);
  EXPECT_TRUE(F->SaveDlg.ConfirmOverwrite);
  EXPECT_EQ(Messages(), 0);
  // The files of this tab and of another one are refused and stay as they were.
  std::string Link = Dir.File("link.html");
  // A link to the open archive is refused like the archive itself.
  std::filesystem::create_symlink(Img, Link);
  int Errors = 0;
  for (const std::string& Target : {Img, Raw, Dir.File("held.sdt"), Link}) {
    for (QAction* A : {F->actSaveText, F->actSaveHtml}) {
      Prompts.AnswerFile(Q(Target));
      Run(A);
      // Each refusal adds exactly one message.
      ASSERT_EQ(Messages(), ++Errors) << Target;
      EXPECT_TRUE(Prompts.Messages().back().startsWith(QStringLiteral("Cannot create file"))) << Target;
    }
  }
  EXPECT_EQ(ReadFile(Img), ImgBefore);
  EXPECT_EQ(ReadFile(Raw), RawBefore);
  EXPECT_EQ(ReadFile(Dir.File("held.sdt")), SdtBefore);
  EXPECT_TRUE(std::filesystem::is_symlink(Link));
  // The archive still writes to the file on disk.
  Select({0});
  // Duplicate still writes to the archive.
  Run(F->actDuplicate);
  EXPECT_EQ(TIMGV2Archive(Img, false).GetCount(), 2);
}

TEST_F(Reports, CancelAndAFileThatCannotBeCreated) {
  std::string Img = Dir.File("r.img");
  WriteV2(Img, {{"a.dff", 1}});
  Open(Img);
  auto Before = Listing(Dir.Path());
  Run(F->actSaveText);  // cancelled
  EXPECT_EQ(Listing(Dir.Path()), Before);
  // The folder does not exist, so the file cannot be created.
  Prompts.AnswerFile(Q(Dir.File("no/such/folder.txt")));
  Run(F->actSaveHtml);
  EXPECT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages().back().startsWith(QStringLiteral("Cannot create file")));
  EXPECT_EQ(Listing(Dir.Path()), Before);
}

}  // namespace

namespace {

TEST(Forms, TheGotoDialogIsMadeWithTheMainWindowAndUsedByGoto) {
  // CreateForms fills the global form pointers; the goto form's parent is the main window, and it
  // starts hidden.
  CreateForms();
  ASSERT_NE(AppForm, nullptr);
  ASSERT_NE(GotoForm, nullptr);
  EXPECT_EQ(GotoForm->parent(), AppForm);
  EXPECT_EQ(AppForm->findChildren<TGotoForm*>().size(), 1);
  EXPECT_TRUE(GotoForm->isHidden());
  EXPECT_EQ(GotoForm->Label1->text(), QStringLiteral("Enter number of line:"));
  EXPECT_EQ(GotoForm->Button1->text(), QStringLiteral("OK"));
  // The ten forms: every dialog belongs to the main window, the view window
  // stands alone, and all are gone afterwards.
  const auto All = [] {
    return std::vector<QWidget*>{AppForm,    GLWindow,    AboutForm,  OptionsForm,      GotoForm,
                                 RenameForm, NewFileForm, ChoiceForm, SelTextureFormat, AddTexForm};
  };
  // All is a lambda, so the globals are read again after FreeForms.
  const std::vector<QWidget*> Made = All();
  for (QWidget* W : Made) ASSERT_NE(W, nullptr);
  // The view window has no parent.
  EXPECT_EQ(GLWindow->parent(), nullptr);
  // From index 2 on, every form is a child of the main window; AppForm and GLWindow are the first
  // two.
  for (size_t I = 2; I < Made.size(); ++I) EXPECT_EQ(Made[I]->parent(), AppForm) << Made[I]->objectName().toStdString();
  // A QPointer turns null when its object is destroyed, so it shows that the forms are gone, not
  // just that the globals were cleared.
  const std::vector<QPointer<QWidget>> Alive(Made.begin(), Made.end());
  FreeForms();
  for (QWidget* W : All()) EXPECT_EQ(W, nullptr);
  for (const QPointer<QWidget>& W : Alive) EXPECT_TRUE(W.isNull());
}

}  // namespace

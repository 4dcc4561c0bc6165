// New: the new-file window, the version choice and every create flow, driven
// through the windows' own controls and the prompts seam.
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "bytebuilder.h"
#include "choiceunit.h"
#include "delvres.h"
#include "dialogfixture.h"
#include "gxt.h"
#include "img.h"
#include "newfile.h"
#include "sfx.h"
#include "txd.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file on each call and returns 0 when it is too short to hold four bytes at At.
// For example, At = 36 needs at least 40 bytes, which is the size the TXD cases below expect, so a
// short file fails the comparison instead of reading past the end.
uint32_t U32At(const std::string& Path, size_t At) {
  auto B = testutil::ReadFile(Path);
  return B.size() < At + 4 ? 0 : testutil::Get32(B, At);
}

using TPicture = QLabel* TNewFileForm::*;

class NewFile : public DialogTest {
 protected:
  // Both windows are looked up through the main window F on each call, so a test never holds a
  // pointer across a restart of F.
  TNewFileForm* NF() { return NewFileFormOf(F.get()); }
  TChoiceForm* CF() { return ChoiceFormOf(F.get()); }

  // Clicks the centre of the widget so the press lands on the control and not on its edge.
  void Click(QWidget* W) { QTest::mouseClick(W, Qt::LeftButton, {}, W->rect().center()); }

  // New, then the picture, then (for the four kinds with editions) the
  // version and OK.
  void Create(TPicture Picture, int Version) {
    // New disables the main window while its window is up. ExpectClosed checks that it is enabled
    // again afterwards.
    F->actNew->trigger();
    ASSERT_TRUE(NF()->isVisible());
    Click(NF()->*Picture);
    // A negative Version means the kind has no editions: the file prompt follows the picture click
    // directly, and the choice window is never shown.
    if (Version >= 0) {
      ASSERT_TRUE(CF()->isVisible());
      // The index counts from 0 in the order the choice window lists its items, so 1 picks the
      // second edition.
      CF()->SetItemIndex(Version);
      Click(CF()->ChoiceOKbtn);
    }
  }
  // Both windows must be hidden and the main window re-enabled. This is the state after success, a
  // cancel, a "No" or a refused version.
  void ExpectClosed() {
    EXPECT_FALSE(NF()->isVisible());
    EXPECT_FALSE(CF()->isVisible());
    EXPECT_TRUE(F->isEnabled());
  }
};

}  // namespace

TEST_F(NewFile, EachKindIsWrittenAndOpenedInOneNewTab) {
  struct TCase {
    const char* Name;
    TPicture Picture;
    int Version;
    const char* File;
    const char* Filter;
    // An expected size of -1 skips the size check, as for GXT, whose content is checked in its
    // lambda instead.
    int64_t Size;
    // A null Status skips the exact status comparison. COL compares only a prefix in its Check.
    const char* Status;
    // Check receives the main window, the slot the new document should occupy, and the path of the
    // created file.
    std::function<void(TAppForm&, int Slot, const std::string& Path)> Check;
  } Cases[] = {
      {"IFP ver1", &TNewFileForm::NewAnim, 0, "walk.ifp", "*.ifp (*.ifp)", 32, "Anim count: 0 Version: ANPK",
       [](TAppForm& A, int S, const std::string&) {
         ASSERT_TRUE(A.AnimDocs[S]);
         ASSERT_TRUE(A.AnimView);
         ASSERT_EQ(A.AnimView->topLevelItemCount(), 1);
         EXPECT_EQ(A.AnimView->topLevelItem(0)->text(0), QStringLiteral("walk"));
       }},
      {"TXD SA", &TNewFileForm::NewTXDar, 1, "t.txd", "*.txd (*.txd)", 40, "Opened: t.txd - total textures: 0",
       [](TAppForm& A, int S, const std::string& P) {
         ASSERT_TRUE(A.TxdDocs[S]);
         EXPECT_EQ(A.TxdDocs[S]->GetCount(), 0);
         // With the 40-byte file, offsets 8, 20 and 36 must each hold the same 32-bit value. The
         // TXD III/VC case below expects a different value at the same three offsets.
         for (size_t At : {8, 20, 36}) EXPECT_EQ(U32At(P, At), 0x1803FFFFu) << At;
       }},
      {"TXD III/VC", &TNewFileForm::NewTXDar, 0, "t3.txd", "*.txd (*.txd)", 40, "Opened: t3.txd - total textures: 0",
       [](TAppForm& A, int S, const std::string& P) {
         ASSERT_TRUE(A.TxdDocs[S]);
         for (size_t At : {8, 20, 36}) EXPECT_EQ(U32At(P, At), 0x1003FFFFu) << At;
       }},
      {"IMG ver1", &TNewFileForm::NewImgAr, 0, "a.img", "*.img (*.img)", 0,
       "Opened: a.img - version: VER1 - total files: 0",
       [](TAppForm& A, int S, const std::string& P) {
         EXPECT_TRUE(A.ImgDocs[S]);
         // A version-1 IMG is written as a 0-byte archive plus a 0-byte directory file beside it.
         ASSERT_TRUE(fs::exists(ImgDirPath(P)));
         EXPECT_EQ(fs::file_size(ImgDirPath(P)), 0u);
       }},
      {"IMG ver2", &TNewFileForm::NewImgAr, 1, "b.img", "*.img (*.img)", 2048,
       "Opened: b.img - version: VER2 - total files: 0",
       [](TAppForm& A, int S, const std::string&) { EXPECT_TRUE(A.ImgV2Docs[S]); }},
      {"GXT ver1", &TNewFileForm::NewGXTFile, 0, "g.gxt", "*.gxt (*.gxt)", -1, "Opened: g.gxt",
       [](TAppForm& A, int S, const std::string& P) {
         ASSERT_TRUE(A.Gxt1Docs[S]);
         TGXT G;
         G.LoadFromFile(P);
         ASSERT_EQ(G.GetCount(), 1);
         EXPECT_EQ(G.GetEntry(0).KeyStr(), "SIMPLE");
         EXPECT_EQ(G.GetEntry(0).Text, "Simple text");
       }},
      {"SFX", &TNewFileForm::NewSFXar, -1, "s.raw", "*.raw (*.raw)", 0, "Opened: s.raw - total files: 0",
       [](TAppForm& A, int S, const std::string& P) {
         EXPECT_TRUE(A.SfxDocs[S]);
         // A sound bank also writes a 0-byte companion index beside the .raw, named by SdtPathOf.
         ASSERT_TRUE(fs::exists(SdtPathOf(P)));
         EXPECT_EQ(fs::file_size(SdtPathOf(P)), 0u);
       }},
      {"COL", &TNewFileForm::NewColAr, -1, "c.col", "*.col (*.col)", 0, nullptr,
       [](TAppForm& A, int S, const std::string&) {
         EXPECT_TRUE(A.ColDocs[S]);
         EXPECT_TRUE(A.StatusText().startsWith(QStringLiteral("Opened: c.col"))) << A.StatusText().toStdString();
       }},
  };
  // All cases run in one session, so tabs, slots and views pile up. That is why the counts are
  // compared against a snapshot taken before each case, not against absolute values.
  Start();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = Dir.File(C.File);
    // Clearing the log makes FilePrompts() and Messages() count only what this case caused.
    Prompts.Log.clear();
    // Queues the answer that the next file dialog returns, so the save prompt yields Path without
    // user input.
    Prompts.AnswerFile(Q(Path));
    const int Tabs = F->TabCount(), Slot = F->NextSlot, Views = F->ViewCounter;
    Create(C.Picture, C.Version);
    // Exactly one file prompt is expected. Later checks index Log[0] on that assumption.
    ASSERT_EQ(FilePrompts(), 1);
    EXPECT_EQ(Prompts.Log[0].File.Filter, QString::fromLatin1(C.Filter));
    EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
    ASSERT_EQ(F->TabCount(), Tabs + 1);
    EXPECT_EQ(F->NextSlot, Slot + 1);
    EXPECT_EQ(F->ViewCounter, Views + 1);
    // The new tab is both current and titled with the bare file name.
    EXPECT_EQ(F->PageCtrl->tabText(F->PageCtrl->currentIndex()), QString::fromLatin1(C.File));
    EXPECT_EQ(F->ActiveSlot(), Slot);
    ASSERT_TRUE(fs::exists(Path));
    if (C.Size >= 0) {
      EXPECT_EQ(int64_t(fs::file_size(Path)), C.Size);
    }
    if (C.Status) {
      EXPECT_EQ(F->StatusText(), QString::fromLatin1(C.Status));
    }
    C.Check(*F, Slot, Path);
    ExpectClosed();
  }
}

// Picks edition indices that the choice window lists but that have no create flow: GXT versions 2
// and 3 and IFP version 2.
TEST_F(NewFile, VersionsThatAreNotMadeOnlyTellSo) {
  struct {
    TPicture Picture;
    int Version;
  } Cases[] = {{&TNewFileForm::NewGXTFile, 1}, {&TNewFileForm::NewGXTFile, 2}, {&TNewFileForm::NewAnim, 1}};
  Start();
  for (const auto& C : Cases) {
    Prompts.Log.clear();
    Create(C.Picture, C.Version);
    EXPECT_EQ(Prompts.Messages(), QStringList{QStringLiteral("Not work this version")});
    // The refusal comes before any file prompt, and since none of these cases creates anything,
    // NextSlot stays at 0 across all three.
    EXPECT_EQ(FilePrompts(), 0);
    EXPECT_EQ(F->TabCount(), 0);
    EXPECT_EQ(F->NextSlot, 0);
    ExpectClosed();
  }
}

TEST_F(NewFile, CancelOrNoCreatesNothingAndClosesBoth) {
  Start();
  // The next file dialog returns as cancelled, so nothing is chosen.
  Prompts.CancelFile();
  Create(&TNewFileForm::NewImgAr, 0);
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_EQ(F->NextSlot, 0);
  EXPECT_EQ(F->ViewCounter, 0);
  ExpectClosed();

  // An existing archive and its directory: the question names both; "No"
  // leaves them as they were.
  const std::string Img = Dir.File("old.img");
  // The pre-existing archive is 2048 bytes and its directory 32 bytes. These sizes are compared
  // afterwards to prove that "No" touched neither file.
  WriteText(Img, std::string(2048, 'x'));
  WriteText(ImgDirPath(Img), std::string(32, 'd'));
  Prompts.Log.clear();
  Prompts.AnswerFile(Q(Img));
  // Queues the answer for the replace question that follows the file prompt.
  Prompts.MessageAnswers.push_back(mrNo);
  Create(&TNewFileForm::NewImgAr, 0);
  ASSERT_EQ(Messages(), 1);
  EXPECT_EQ(Prompts.Messages()[0],
            QStringLiteral("\"old.img\" already exists. Replace it with a new, empty file? \"old.dir\" beside it is "
                           "emptied too."));
  // The question offers exactly Yes and No.
  EXPECT_EQ(Prompts.Log.back().Buttons, unsigned(mbYes | mbNo));
  EXPECT_EQ(fs::file_size(Img), 2048u);
  EXPECT_EQ(fs::file_size(ImgDirPath(Img)), 32u);
  EXPECT_EQ(F->TabCount(), 0);
  ExpectClosed();

  // Only the index of a sound bank is there: it is named too.
  const std::string Raw = Dir.File("bank.raw");
  // Only the companion index exists, not bank.raw itself. The question still names the .sdt, and
  // after "No" neither file changes and the .raw is not created.
  WriteText(SdtPathOf(Raw), "index");
  Prompts.Log.clear();
  Prompts.AnswerFile(Q(Raw));
  Prompts.MessageAnswers.push_back(mrNo);
  Create(&TNewFileForm::NewSFXar, -1);
  EXPECT_EQ(Prompts.Messages(), QStringList{QStringLiteral("Creating \"bank.raw\" empties \"bank.sdt\" beside it. Go on?")});
  EXPECT_FALSE(fs::exists(Raw));
  EXPECT_EQ(ReadText(SdtPathOf(Raw)), "index");

  // "Yes" replaces.
  Prompts.Log.clear();
  Prompts.AnswerFile(Q(Img));
  Prompts.MessageAnswers.push_back(mrYes);
  Create(&TNewFileForm::NewImgAr, 0);
  // After "Yes", the version-1 flow truncates both the archive and its directory to 0 bytes. This
  // is the only tab, because every earlier attempt in this test made none.
  EXPECT_EQ(fs::file_size(Img), 0u);
  EXPECT_EQ(fs::file_size(ImgDirPath(Img)), 0u);
  EXPECT_EQ(F->TabCount(), 1);
  ExpectClosed();
}

// A version-2 archive made where the .dir of an older archive of that name
// lies: the question names the .dir, which stays as it was, and the new
// archive opens, and takes files, as version 2.
TEST_F(NewFile, AVersionTwoArchiveBesideAnOldDirectoryIsVersionTwo) {
  // A 3000-byte source file used later to show that the new archive accepts an added file.
  const std::string Src = Dir.File("car.dff");
  WriteText(Src, std::string(3000, 'c'));
  struct {
    const char* What;
    bool ImgExists;
    const char* DirName;
    const char* Question;
  } Cases[] = {
      {"only the .dir", false, "b.dir",
       "Creating \"b.img\" leaves \"b.dir\" beside it as it is (the new file does not use it). Go on?"},
      {"the .img and a .dir in capitals", true, "b.DIR",
       "\"b.img\" already exists. Replace it with a new, empty file? \"b.DIR\" beside it stays as it is; the new file "
       "does not use it."},
  };
  Start();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // Removes every file with the stem "b", whatever its extension, so each case starts without
    // the previous case's b.img or b.dir.
    for (const auto& E : fs::directory_iterator(Dir.Path()))
      if (E.path().stem() == "b") fs::remove(E.path());
    const std::string Img = Dir.File("b.img"), Stale = Dir.File(C.DirName), Record(32, 's');
    // Only the second case has an existing archive, which turns the question from "leaves it" into
    // "already exists".
    if (C.ImgExists) WriteText(Img, std::string(4096, 'x'));
    WriteText(Stale, Record);
    // "No" leaves both files as they are.
    Prompts.Log.clear();
    Prompts.AnswerFile(Q(Img));
    Prompts.MessageAnswers.push_back(mrNo);
    // Index 1 is version 2 in the IMG choice list.
    Create(&TNewFileForm::NewImgAr, 1);
    EXPECT_EQ(Prompts.Messages(), QStringList{QString::fromLatin1(C.Question)});
    EXPECT_EQ(fs::exists(Img), C.ImgExists);
    ExpectClosed();
    // "Yes" makes the archive; the .dir is left alone.
    Prompts.Log.clear();
    Prompts.AnswerFile(Q(Img));
    Prompts.MessageAnswers.push_back(mrYes);
    Create(&TNewFileForm::NewImgAr, 1);
    // The log was cleared just before, so this single message is the question itself.
    ASSERT_EQ(Messages(), 1);
    // A new version-2 archive is 2048 bytes even with a stale .dir beside it.
    EXPECT_EQ(fs::file_size(Img), 2048u);
    EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: b.img - version: VER2 - total files: 0"));
    const int Slot = F->ActiveSlot();
    EXPECT_TRUE(F->ImgV2Docs[Slot]);
    // The slot holds only a version-2 document. The old directory did not make it open as version
    // 1.
    EXPECT_FALSE(F->ImgDocs[Slot]);
    // Queues the source file for the add command's multi-file prompt. updateActions is called so
    // actAdd reflects the new tab before it is triggered.
    Prompts.AnswerFiles({Q(Src)});
    F->updateActions();
    F->actAdd->trigger();
    EXPECT_EQ(F->ActiveListView()->RowCount(), 1);
    // Reads the archive back from disk, apart from the open tab, to check that the entry was
    // written.
    EXPECT_EQ(TIMGV2Archive(Img, false).GetCount(), 1);
    EXPECT_EQ(ReadText(Stale), Record);
    // Closes the tab so the next case can remove and recreate b.img. A file held by an open tab is
    // refused, as the next test shows.
    F->actClose->trigger();
  }
}

TEST_F(NewFile, AFileAnOpenTabHoldsIsNeverEmptied) {
  // The scoped archive object below creates held.img as an empty version-2 archive and releases
  // the file when the block ends.
  const std::string Img = Dir.File("held.img");
  { TIMGV2Archive New(Img, true); }
  Start();
  F->OpenInNewTab(Q(Img));
  const auto Before = testutil::ReadFile(Img);
  Prompts.AnswerFile(Q(Img));
  // No message answer is queued. The single message expected is the error, not a question.
  Create(&TNewFileForm::NewImgAr, 1);
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].startsWith(QStringLiteral("Not created: \"") + Q(Img) + "\" is open in Delvane."))
      << Prompts.Messages()[0].toStdString();
  // The refusal is shown as an error message, and the file's bytes are compared with the snapshot
  // taken before the attempt.
  EXPECT_EQ(Prompts.Log.back().MsgKind, mtError);
  EXPECT_EQ(testutil::ReadFile(Img), Before);
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->NextSlot, 1);
  // The error leaves the windows open for another try.
  EXPECT_TRUE(NF()->isVisible());
  // The main window stays disabled until the new-file window is closed by hand.
  EXPECT_FALSE(F->isEnabled());
  NF()->close();
  EXPECT_TRUE(F->isEnabled());
}

TEST_F(NewFile, AWriteErrorLeavesTheEmptyTabAndTheWindows) {
  Start();
  // The folder does not exist, so writing the file fails after the file prompt.
  Prompts.AnswerFile(Q(Dir.File("no such folder/c.col")));
  Create(&TNewFileForm::NewColAr, -1);
  ASSERT_EQ(Messages(), 1);
  EXPECT_NE(Prompts.Messages()[0].indexOf(QStringLiteral("no such folder/c.col")), -1) << Prompts.Messages()[0].toStdString();
  // The tab, slot and view are already taken before the write fails. The tab stays, but no COL
  // document is attached to slot 0.
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_FALSE(F->ColDocs[0]);
  EXPECT_EQ(F->NextSlot, 1);
  EXPECT_EQ(F->ViewCounter, 1);
  EXPECT_TRUE(NF()->isVisible());
  EXPECT_FALSE(F->isEnabled());
}

TEST_F(NewFile, APathWithoutTheExtensionIsCreatedAsTyped) {
  Start();
  const std::string Path = Dir.File("noext");
  Prompts.AnswerFile(Q(Path));
  Create(&TNewFileForm::NewAnim, 0);
  // The IFP version-1 file is written under the exact name typed, with the same 32 bytes as
  // walk.ifp.
  EXPECT_EQ(fs::file_size(Path), 32u);
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_FALSE(F->AnimDocs[0]);  // the open step knows documents by extension only
  EXPECT_EQ(F->NextSlot, 1);
  ExpectClosed();
}

TEST_F(NewFile, TheChoiceWindowFollowsThePictureItWasOpenedBy) {
  Start();
  F->actNew->trigger();
  // Opening New disables the main window until the new-file windows close.
  EXPECT_FALSE(F->isEnabled());
  Click(NF()->NewImgAr);
  ASSERT_TRUE(CF()->isVisible());
  EXPECT_EQ(CF()->windowTitle(), QStringLiteral("Choice"));
  EXPECT_EQ(CF()->Items(), (QStringList{"Img ver1 (Vask III\\VC)", "Img ver2 (Vask SA)"}));
  EXPECT_EQ(CF()->ItemIndex(), 0);
  CF()->SetItemIndex(1);
  // Closing the choice window through its close box hides only that window. The selection made
  // just before is not acted on.
  CF()->close();  // its close box: the new-file window stays
  EXPECT_TRUE(NF()->isVisible());
  EXPECT_FALSE(F->isEnabled());
  Click(NF()->NewTXDar);
  // Clicking another picture refills the list and resets the selection to 0, even though index 1
  // was selected before.
  EXPECT_EQ(CF()->Items(), (QStringList{"TXD (Vask 3\\VC)", "TXD (Vask SA)"}));
  EXPECT_EQ(CF()->ItemIndex(), 0);
  // The OK handler is compared as a member-function pointer, so each picture must bind its own
  // handler.
  EXPECT_EQ(CF()->OKHandler, &TChoiceForm::ChoiceTXDbtnClick);
  Click(NF()->NewGXTFile);
  EXPECT_EQ(CF()->Items(), (QStringList{"GXT ver1 (Vask 3)", "GXT ver2 (Vask VC)", "GXT ver3 (Vask SA)"}));
  EXPECT_EQ(CF()->OKHandler, &TChoiceForm::GXTChoiceOKbtnClick);
  Click(NF()->NewAnim);
  EXPECT_EQ(CF()->Items(), (QStringList{"IFP ver1 (Vask III\\VC)", "IFP ver2 (Vask SA)"}));
  EXPECT_EQ(CF()->OKHandler, &TChoiceForm::IFPChoiceOKbtnClick);
  // Sound banks and COL archives ask no version.
  CF()->close();
  // Cancelling the SFX file prompt closes the new-file window too, which ExpectClosed checks.
  Prompts.CancelFile();
  Click(NF()->NewSFXar);
  EXPECT_FALSE(CF()->isVisible());
  EXPECT_EQ(FilePrompts(), 1);
  ExpectClosed();
}

// Each version list is shown whole: every caption fits its radio button,
// the buttons lie inside the group's frame and on none of each other, and
// the group and OK lie inside the window, apart.
TEST_F(NewFile, TheChoiceWindowShowsEveryCaptionWhole) {
  Start();
  F->actNew->trigger();
  // Covers only the four kinds that open the choice window. SFX and COL never show it.
  for (TPicture P : {&TNewFileForm::NewImgAr, &TNewFileForm::NewGXTFile, &TNewFileForm::NewAnim, &TNewFileForm::NewTXDar}) {
    Click(NF()->*P);
    // Lets pending layout run so the geometries read below are the laid-out ones.
    QApplication::processEvents();
    TChoiceForm* C = CF();
    SCOPED_TRACE(C->Items().join("|").toStdString());
    const QList<QRadioButton*> Buttons = C->ChoiceGroup->findChildren<QRadioButton*>();
    ASSERT_EQ(Buttons.size(), C->Items().size());
    // contentsRect excludes the group box frame and title, so a button overlapping the frame
    // fails.
    const QRect Inside = C->ChoiceGroup->contentsRect();
    for (int I = 0; I < Buttons.size(); ++I) {
      const QRect R = Buttons[I]->geometry();
      EXPECT_GE(R.width(), Buttons[I]->sizeHint().width()) << I;
      EXPECT_GE(R.height(), Buttons[I]->sizeHint().height()) << I;
      EXPECT_TRUE(Inside.contains(R)) << I;
      // Each button is compared only with earlier ones, so every pair is checked once.
      for (int J = 0; J < I; ++J) EXPECT_FALSE(R.intersects(Buttons[J]->geometry())) << I << " " << J;
    }
    EXPECT_TRUE(C->rect().contains(C->ChoiceGroup->geometry()));
    EXPECT_TRUE(C->rect().contains(C->ChoiceOKbtn->geometry()));
    EXPECT_FALSE(C->ChoiceGroup->geometry().intersects(C->ChoiceOKbtn->geometry()));
    EXPECT_GE(C->width(), 177);
    EXPECT_GE(C->height(), 109);
  }
}

TEST_F(NewFile, HoverTurnsOnlyThatLabelRed) {
  Start();
  F->actNew->trigger();
  TNewFileForm* N = NF();
  // Sends a synthetic mouse move at (5, 5) inside the widget, with no button pressed.
  auto Move = [](QWidget* W) {
    QMouseEvent E(QEvent::MouseMove, QPointF(5, 5), W->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(W, &E);
  };
  // The hover colour is read from the label's WindowText palette role.
  auto Color = [](QLabel* L) { return L->palette().color(QPalette::WindowText); };
  struct {
    QLabel* Picture;
    QLabel* Label;
    const char* Caption;
  } Pictures[] = {{N->NewImgAr, N->Label1, "Img archive"}, {N->NewGXTFile, N->Label4, "Game text"},
                  {N->NewAnim, N->Label5, "Animation"},    {N->NewSFXar, N->Label2, "SFX archive"},
                  {N->NewColAr, N->Label3, "Coll archive"}, {N->NewTXDar, N->Label6, "TXD archive"}};
  for (const auto& P : Pictures) {
    EXPECT_EQ(P.Label->text(), QString::fromLatin1(P.Caption));
    EXPECT_TRUE(P.Label->font().bold());
    // Each picture is a 33x33 label with a non-null pixmap.
    EXPECT_EQ(P.Picture->size(), QSize(33, 33));
    EXPECT_FALSE(P.Picture->pixmap().isNull());
    Move(P.Picture);
    // Moving over a picture turns its caption label red, not the picture itself.
    EXPECT_EQ(Color(P.Label), QColor(Qt::red)) << P.Caption;
  }
  // Moving from one picture to another leaves the first one red.
  for (const auto& P : Pictures) EXPECT_EQ(Color(P.Label), QColor(Qt::red));
  // Only moving onto the background image turns every caption back to black.
  Move(N->back_image);
  for (const auto& P : Pictures) EXPECT_EQ(Color(P.Label), QColor(Qt::black));
  // Two pictures have fixed positions inside the window's shape.
  EXPECT_EQ(N->NewAnim->geometry(), QRect(176, 104, 33, 33));
  EXPECT_EQ(N->NewColAr->geometry(), QRect(112, 152, 33, 33));
}

// The shaped windows: every pixel of the picture is either the key colour,
// outside the window's shape, or a colour of the picture well apart from
// the key, so no key-coloured fringe shows along the outline.
TEST(ShapedPictures, NoKeyColourFringe) {
  // Uses no fixture: it checks only the two bitmap resources and the region built from them.
  struct {
    const char* Name;
    QSize Size;
    QColor Key;
  } Cases[] = {{"DELV_NEW", {260, 220}, NewFileKeyColor}, {"LOGO", {400, 200}, LogoKeyColor}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QImage I = LoadBitmapResource(QString::fromLatin1(C.Name));
    ASSERT_EQ(I.size(), C.Size);
    // The 24-bit depth is checked, and key pixels are then found by exact RGB equality.
    EXPECT_EQ(I.depth(), 24);
    const QRegion Shape = OpaqueRegion(I, C.Key);
    int Opaque = 0, Edge = 0;
    for (int Y = 0; Y < I.height(); ++Y)
      for (int X = 0; X < I.width(); ++X) {
        const QColor P = I.pixelColor(X, Y);
        const bool IsKey = P.rgb() == C.Key.rgb();
        // The region from OpaqueRegion must contain exactly the non-key pixels, point by point.
        ASSERT_EQ(Shape.contains(QPoint(X, Y)), !IsKey) << X << "," << Y;
        if (IsKey) continue;
        ++Opaque;
        bool Border = false;
        // A pixel is on the border when any of its four neighbours is outside the image or
        // key-coloured.
        for (auto [DX, DY] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          QPoint N(X + DX, Y + DY);
          if (!I.rect().contains(N) || I.pixelColor(N).rgb() == C.Key.rgb()) Border = true;
        }
        if (!Border) continue;
        ++Edge;
        // This is the sum of per-channel differences from the key. For example, a pixel 30 away in
        // each channel sums to 90 and fails the strict check.
        const int Dist = std::abs(P.red() - C.Key.red()) + std::abs(P.green() - C.Key.green()) +
                         std::abs(P.blue() - C.Key.blue());
        ASSERT_GT(Dist, 90) << "edge pixel near the key at " << X << "," << Y;
      }
    // More than half the pixels must be opaque and more than 100 must lie on the edge, so the
    // fringe check cannot pass on an almost empty image.
    EXPECT_GT(Opaque, I.width() * I.height() / 2);
    EXPECT_GT(Edge, 100);
  }
}

TEST_F(NewFile, TheWindowHasThePicturesShape) {
  Start();
  F->actNew->trigger();
  const QImage Back = LoadBitmapResource(QStringLiteral("DELV_NEW"));
  // The window is 255x215, smaller than the 260x220 bitmap, so its mask is built from the top-left
  // 255x215 crop.
  EXPECT_EQ(NF()->size(), QSize(255, 215));
  EXPECT_TRUE(NF()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(NF()->mask(), OpaqueRegion(Back.copy(0, 0, 255, 215), NewFileKeyColor));
  EXPECT_FALSE(NF()->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(NF()->mask().contains(QPoint(128, 110)));
  // The six pictures and their labels lie inside the shape.
  for (QLabel* L : NF()->findChildren<QLabel*>())
    if (L != NF()->back_image) {
      // A label lies wholly inside the shape when its intersection with the mask equals its full
      // rectangle.
      EXPECT_EQ(NF()->mask().intersected(L->geometry()), QRegion(L->geometry())) << L->objectName().toStdString();
    }
  NF()->close();
  EXPECT_TRUE(F->isEnabled());
}

namespace {

// A new archive of either version takes files at once, and the entries are
// in the file when it is read again.
TEST_F(NewFile, ANewArchiveTakesAddedFiles) {
  // The same 3000-byte source is added to a new archive of each version.
  const std::string Src = Dir.File("car.dff");
  WriteText(Src, std::string(3000, 'c'));
  Start();
  for (int Version : {0, 1}) {
    SCOPED_TRACE(Version);
    const std::string Img = Dir.File(Version == 0 ? "v1.img" : "v2.img");
    Prompts.AnswerFile(Q(Img));
    Create(&TNewFileForm::NewImgAr, Version);
    ASSERT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
    Prompts.AnswerFiles({Q(Src)});
    F->updateActions();
    ASSERT_TRUE(F->actAdd->isEnabled());
    F->actAdd->trigger();
    EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
    // The status names only the part of the path after the last '/'.
    EXPECT_EQ(F->StatusText(), QString::fromStdString("Added 1 file to " + Img.substr(Img.rfind('/') + 1)));
    EXPECT_EQ(F->ActiveListView()->RowCount(), 1);
    TMemoryStream Out;
    TIMGEntry E;
    // Each version is read back with its own archive class, and the first entry's header and
    // content are taken from the file on disk.
    if (Version == 0) {
      TIMGArchive A(Img, false);
      ASSERT_EQ(A.GetCount(), 1);
      A.GetEntry(0, E);
      A.ExtractToStream(0, Out);
    } else {
      TIMGV2Archive A(Img, false);
      ASSERT_EQ(A.GetCount(), 1);
      A.GetEntry(0, E);
      A.ExtractToStream(0, Out);
    }
    EXPECT_EQ(E.NameStr(), "car.dff");
    // Only the first 3000 bytes are compared, so the extracted stream may be longer than the
    // source.
    ASSERT_GE(Out.GetSize(), 3000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out.Memory()), 3000), std::string(3000, 'c'));
  }
}

// New never empties a file that a tab holds, of any kind, nor the companion
// file of one; the tab goes on with its file.
TEST_F(NewFile, NoKindEmptiesAFileAnotherTabHolds) {
  // Four files of different kinds are created through their archive classes, and COL as an empty
  // text file, before the session starts.
  const std::string V1 = Dir.File("held1.img"), Txd = Dir.File("held.txd"), Col = Dir.File("held.col"),
                    Raw = Dir.File("held.raw");
  { TIMGArchive New(V1, true); }
  { TTXDArchive New(std::make_unique<TFileStream>(Txd, fmCreate), true, 0x1003FFFF); }
  WriteText(Col, "");
  { TSoundArchive New(Raw, true); }
  // The 32-byte record makes the directory non-empty, so emptying it would show in the byte
  // comparison.
  WriteText(ImgDirPath(V1), std::string(32, 'd'));  // one record, so the directory is not empty
  struct {
    const char* What;
    TPicture Picture;
    int Version;
    // Held differs from Path when the file at risk is a companion: the .dir for the version-1 case
    // and the .sdt for the sound bank.
    std::string Path, Held;  // the path chosen; the file whose bytes must stay
  } Cases[] = {
      {"IMG version 1 over its own archive", &TNewFileForm::NewImgAr, 0, V1, ImgDirPath(V1)},
      {"IMG version 2 over a version-1 archive", &TNewFileForm::NewImgAr, 1, V1, V1},
      {"TXD", &TNewFileForm::NewTXDar, 0, Txd, Txd},
      {"COL", &TNewFileForm::NewColAr, -1, Col, Col},
      {"sound bank", &TNewFileForm::NewSFXar, -1, Raw, SdtPathOf(Raw)},
  };
  Start();
  // All four files are opened in tabs first, so every case targets a file that a tab already
  // holds.
  for (const std::string& P : {V1, Txd, Col, Raw}) F->OpenInNewTab(Q(P));
  ASSERT_EQ(F->TabCount(), 4);
  ASSERT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const auto Before = testutil::ReadFile(C.Held);
    Prompts.Log.clear();
    Prompts.AnswerFile(Q(C.Path));
    Prompts.MessageAnswers.push_back(mrYes);  // had a question come, the user would say yes
    Create(C.Picture, C.Version);
    // Exactly one message, and it is the refusal. The queued "Yes" is never consumed by a
    // question.
    ASSERT_EQ(Messages(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].startsWith(QStringLiteral("Not created: \""))) << Prompts.Messages()[0].toStdString();
    EXPECT_EQ(testutil::ReadFile(C.Held), Before);
    EXPECT_EQ(F->TabCount(), 4);
    // The error leaves the windows open, so both are closed by hand before the next case.
    NF()->close();
    CF()->close();
    // Drops the unused "Yes" so it cannot answer a question in the next case.
    Prompts.MessageAnswers.clear();
  }
  EXPECT_TRUE(F->isEnabled());
}

}  // namespace

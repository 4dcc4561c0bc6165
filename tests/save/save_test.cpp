// The Save command: which tabs it serves, what it writes, the questions it
// asks, and what stays when a save fails.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "editfixture.h"
#include "filelimit.h"
#include "ifpbytes.h"
#include "txd.h"

using namespace edit;
using testutil::TFileSizeLimit;

namespace {

// A dictionary with one 4 x 4 texture.
Bytes Dictionary(const std::string& Path) {
  {
    // The archive lives only in this inner block, so it and its file stream are destroyed before
    // ReadFile reads the bytes back.
    TTXDArchive T(std::make_unique<TFileStream>(Path, fmCreate), true, TXD_VERSION_III_VC);
    // A 4 x 4 image at 4 bytes a pixel takes 64 bytes, all 0x80.
    std::vector<uint8_t> Rgba(4 * 4 * 4, 0x80);
    EXPECT_TRUE(T.AddTextureRGBA("wall", "", Rgba.data(), false, tf32Bit, 4, 4));
  }
  return testutil::ReadFile(Path);
}

class Save : public TEditWindow {
 protected:
  // Writes a layout-1 table with two entries, A1 and B2, and returns its path.
  std::string Gxt1(const std::string& Name = "one.gxt") {
    return Write(Name, Layout1({{"A1", Units("Alpha")}, {"B2", Units("Beta")}}));
  }
  // Returns the most recent file-dialog request recorded by the scripted prompts.
  const TScriptedPrompts::TRecord* LastFileRequest() const { return LastPrompt(TScriptedPrompts::pkFile); }
};

// For each of the four document kinds, the test changes the document, saves it twice over its own
// path, and reads the file back with the matching class.
TEST_F(Save, OverTheFileItCameFrom) {
  struct {
    const char* Name;
    Bytes File;
  } Kinds[] = {
      {"one.gxt", Layout1({{"A1", Units("Alpha")}})},
      {"two.gxt", Layout2({{"MAIN", {{"A1", Units("Alpha")}}}})},
      {"three.gxt", Layout3({{"MAIN", {{"000000A1", "Alpha"}}}})},
      {"man.ifp", ifptest::UnsortedFixture()},
  };
  for (const auto& K : Kinds) {
    SCOPED_TRACE(K.Name);
    const std::string P = Write(K.Name, K.File);
    Open(P);
    const bool Ifp = std::string(K.Name).ends_with(".ifp");
    if (Ifp) {
      // For the package, a new animation named "jump" is added, using the scripted input answer as
      // its name.
      F->AnimView->setCurrentItem(F->AnimView->topLevelItem(0));
      Prompts.InputAnswers = {QStringLiteral("jump")};
      Trigger(F->actAnimAdd);
    } else {
      // For layouts other than 1, the first table is selected if none is, and the typed text takes
      // effect only after Apply.
      if (F->ItemBox->count() > 0 && !F->Gxt1Docs[F->ActiveSlot()]) Click(0);
      Type(std::string(K.Name) == "three.gxt" ? QStringLiteral("[000000A1] Edited") : QStringLiteral("[A1] Edited"));
      if (!F->Gxt1Docs[F->ActiveSlot()]) Trigger(F->actTableApply);
    }
    Prompts.Log.clear();
    // The second save goes over the file the first save just wrote, and it must still ask nothing.
    for (int Twice = 0; Twice < 2; ++Twice) SaveAs(P);
    EXPECT_EQ(Prompts.Messages(), QStringList());  // no question about its own file
    EXPECT_EQ(LastFileRequest()->File.Filter, Ifp ? QStringLiteral("*.ifp (*.ifp)") : QStringLiteral("*.gxt (*.gxt)"));
    EXPECT_EQ(F->StatusText(), QStringLiteral("Saved: ") + fx::Q(K.Name));
    EXPECT_EQ(F->PageCtrl->tabText(F->PageCtrl->currentIndex()), fx::Q(K.Name));
    const int S = F->ActiveSlot();
    if (Ifp) {
      TAnimPack Back;
      Back.LoadFromFile(P);
      ASSERT_EQ(Back.Count, 2);
      EXPECT_EQ(Back.GetAnim(1)->Name, "jump");
      EXPECT_EQ(F->AnimDocs[S]->Count, 2);
    } else if (F->Gxt1Docs[S]) {
      TGXT Back;
      Back.LoadFromFile(P);
      EXPECT_EQ(Back.GetEntry(0).Text, "Edited");
      // After the save the layout-1 document reads from the newly written file.
      EXPECT_EQ(F->Gxt1Docs[S]->Stream->Identity(), FileIdentityOf(P));  // holds the new file
    } else if (F->Gxt2Docs[S]) {
      TGXT2 Back;
      Back.LoadFromFile(P);
      EXPECT_EQ(Back.GetKey(0, 0).Text, "Edited");
    } else {
      TGXT3 Back;
      Back.LoadFromFile(P);
      EXPECT_EQ(Back.GetKey(0, 0).Text, "Edited");
    }
  }
  // Only the saved files and setting.ini remain, so no leftover from either save is in the
  // directory.
  EXPECT_EQ(testutil::Names(Dir.Path()), (std::vector<std::string>{"man.ifp", "one.gxt", "setting.ini", "three.gxt",
                                                                    "two.gxt"}));
}

TEST_F(Save, TextTablesFromTheMemo) {
  Open(Gxt1());
  // Cancel in the dialog reads nothing back.
  Type(QString());
  Prompts.CancelFile();
  Trigger(F->actSave);
  EXPECT_EQ(F->Gxt1Docs[F->ActiveSlot()]->GetCount(), 2);
  EXPECT_EQ(Shown(), QString());
  // An empty memo saves a table without entries.
  SaveAs(Dir.File("empty.gxt"));
  // Even with no entries, the file still holds both the TKEY and TDAT blocks.
  EXPECT_EQ(testutil::ReadFile(Dir.File("empty.gxt")), (Bytes{'T', 'K', 'E', 'Y', 0, 0, 0, 0, 'T', 'D', 'A', 'T', 0,
                                                              0, 0, 0, 0, 0}));
  // The dialog starts with the name it had last.
  Prompts.CancelFile();
  Trigger(F->actSave);
  EXPECT_EQ(LastFileRequest()->File.FileName, fx::Q(Dir.File("empty.gxt")));
}

TEST_F(Save, LayoutThreeWithoutAFocusedTableWritesWhatIsStored) {
  const std::string P = Write("three.gxt", Layout3({{"MAIN", {{"000000A1", "Alpha"}}}, {"MORE", {{"000000B2", "Beta"}}}}));
  Open(P);
  Open(Gxt1());
  // Switching back and forth between tabs leaves the table list without a focused row, while the
  // memo still holds an unapplied extra line.
  F->PageCtrl->setCurrentIndex(0);
  Click(1);
  Type(QStringLiteral("[000000B2] Applied"));
  Trigger(F->actTableApply);
  Type(QStringLiteral("[000000B2] Applied\n[000000C3] Typed"));
  F->PageCtrl->setCurrentIndex(1);
  F->PageCtrl->setCurrentIndex(0);  // the list comes back without a focused row
  ASSERT_EQ(F->ItemBox->currentRow(), -1);
  Prompts.MessageAnswers.push_back(mrNo);
  SaveAs(Dir.File("out.gxt"));
  // The question names MORE even with no focused row, so the memo's table is known without the
  // selection.
  EXPECT_EQ(Prompts.Messages(), QStringList{"Apply the changes to table MORE?"});
  EXPECT_EQ(Shown(), QStringLiteral("[000000B2] Applied"));  // No: the memo shows the table as stored
  TGXT3 Back;
  Back.LoadFromFile(Dir.File("out.gxt"));
  ASSERT_EQ(Back.KeyCount(1), 1);
  EXPECT_EQ(Back.GetKey(1, 0).Text, "Applied");
  // Answering No writes only the applied entry for MORE and leaves MAIN as it was.
  EXPECT_EQ(Back.GetKey(0, 0).Text, "Alpha");
}

TEST_F(Save, OnlyTabsWithADocumentToWrite) {
  const std::string Col = Write("a.col", fx::Chunks({"box"}));
  const std::string Raw = Dir.File("bank.raw");
  fx::WriteBank(Raw, {{22050, Bytes(64, 1)}});
  const std::string Img = Dir.File("models.img");
  fx::WriteV2(Img, {{"a.dff", 1}});
  for (const std::string& P : {Col, Raw, Img}) {
    SCOPED_TRACE(P);
    Open(P);
    ASSERT_EQ(Errors(), "");
    // COL, bank and IMG tabs have no document to write, so Save stays disabled.
    F->updateActions();
    EXPECT_FALSE(F->actSave->isEnabled());
  }
  // A previewed dictionary entry makes the IMG tab savable; the copy has no file name.
  const Bytes Txd = Dictionary(Dir.File("src.txd"));
  // Putting a dictionary in the IMG tab's slot makes Save write that dictionary, byte for byte.
  F->TxdDocs[F->ActiveSlot()] =
      std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(Txd), false, TXD_VERSION_III_VC);
  F->SaveDlg.FileName = QStringLiteral("left over.gxt");
  SaveAs(Dir.File("copy.txd"));
  // The name left over from an earlier save is not offered for this copy.
  EXPECT_EQ(LastFileRequest()->File.FileName, QString());
  EXPECT_EQ(LastFileRequest()->File.Filter, QStringLiteral("*.txd (*.txd)"));
  EXPECT_EQ(testutil::ReadFile(Dir.File("copy.txd")), Txd);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Saved: copy.txd"));
  EXPECT_EQ(Errors(), "");
}

TEST_F(Save, DictionaryOfATxdTab) {
  const std::string P = Dir.File("Cars.TXD");
  const Bytes Txd = Dictionary(P);
  Open(P);
  SaveAs(Dir.File("copy.txd"));
  // The dialog proposes the opened file's name with its case kept.
  EXPECT_EQ(LastFileRequest()->File.FileName, QStringLiteral("Cars.TXD"));
  EXPECT_EQ(testutil::ReadFile(Dir.File("copy.txd")), Txd);
  // Its own file already holds every change: refused, left whole.
  SaveAs(P);
  ASSERT_EQ(Prompts.Messages().size(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].contains(QStringLiteral("the dictionary's own file"))) << Errors();
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not saved: "))) << F->StatusText().toStdString();
  EXPECT_EQ(testutil::ReadFile(P), Txd);
  // A full disk leaves the file it would have replaced whole.
  const std::string Other = Write("other.txd", Bytes(50, 7));
  Prompts.Log.clear();
  // Yes answers the replace question for other.txd, so the write is attempted and the error
  // becomes the second message.
  Prompts.MessageAnswers.push_back(mrYes);
  {
    // With a 100-byte file size limit, writing the larger dictionary fails with EFBIG.
    TFileSizeLimit Full(100);
    SaveAs(Other);
  }
  ASSERT_EQ(Prompts.Messages().size(), 2);
  EXPECT_TRUE(Prompts.Messages()[1].startsWith(QLatin1Char('"') + fx::Q(Other) + QStringLiteral("\" could not be written: ")))
      << Errors();
  EXPECT_TRUE(Prompts.Messages()[1].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << Errors();
  // The file that would have been replaced keeps its 50 bytes, and the dictionary stays open.
  EXPECT_EQ(testutil::ReadFile(Other), Bytes(50, 7));
  EXPECT_TRUE(F->TxdDocs[F->ActiveSlot()]);
}

TEST_F(Save, AnotherExistingFileIsReplacedOnlyWhenConfirmed) {
  Open(Gxt1());
  const std::string Other = Write("other.gxt", Bytes{'k', 'e', 'e', 'p'});
  // No: the dialog comes again (and is cancelled here).
  Prompts.AnswerFile(fx::Q(Other));
  // No brings the dialog back, and the scripted prompts leave that second dialog unanswered, which
  // cancels it.
  Prompts.MessageAnswers.push_back(mrNo);
  Trigger(F->actSave);
  ASSERT_EQ(Prompts.Messages().size(), 1);
  EXPECT_EQ(Prompts.Messages()[0], QStringLiteral("The file ") + fx::Q(Other) + QStringLiteral(" exists already. Replace it?"));
  EXPECT_EQ(Prompts.Log.back().Kind, TScriptedPrompts::pkFile);
  EXPECT_FALSE(Prompts.Log.back().Answered);
  EXPECT_EQ(testutil::ReadFile(Other), (Bytes{'k', 'e', 'e', 'p'}));
  // Save asks about replacing files itself, so its dialog does not ask. The shared dialog's flag
  // is set back afterwards.
  EXPECT_FALSE(LastFileRequest()->File.ConfirmOverwrite);
  EXPECT_TRUE(F->SaveDlg.ConfirmOverwrite);  // left as the other commands expect it
  // Yes replaces it.
  Prompts.MessageAnswers.push_back(mrYes);
  SaveAs(Other);
  TGXT Back;
  Back.LoadFromFile(Other);
  EXPECT_EQ(Back.GetCount(), 2);
}

TEST_F(Save, AFileAnotherTabHoldsIsRefused) {
  const std::string Img = Dir.File("models.img");
  fx::WriteV2(Img, {{"a.dff", 1}});
  const Bytes Before = testutil::ReadFile(Img);
  Open(Img);
  Open(Gxt1());
  // Even with Yes, a file open in another tab is refused, and its bytes stay the same.
  Prompts.MessageAnswers.push_back(mrYes);  // replace it, the user says
  SaveAs(Img);
  ASSERT_EQ(Prompts.Messages().size(), 1);
  EXPECT_EQ(Prompts.Messages()[0], QStringLiteral("Cannot create file \"") + fx::Q(Img) +
                                       QStringLiteral("\". The file is open in Delvane: close its tab first."));
  EXPECT_EQ(testutil::ReadFile(Img), Before);
}

TEST_F(Save, AFailedSaveKeepsTheDocumentAndTheOldFile) {
  const std::string P = Gxt1();
  const Bytes Old = testutil::ReadFile(P);
  Open(P);
  // The 400-character entry makes the file larger than the 100-byte limit used below.
  Type(QStringLiteral("[A1] Changed\n[B2] ") + QString(400, QLatin1Char('x')));
  const std::string NotADir = Write("plain.txt", Bytes{'x'});
  // The first target sits under a regular file, so the file cannot be created there.
  std::vector<std::string> Targets = {NotADir + "/out.gxt"};
  const std::string Ro = Dir.File("ro");
  ::mkdir(Ro.c_str(), 0555);
  // A read-only directory stops only non-root users, so that target is added only for them.
  if (::geteuid() != 0) Targets.push_back(Ro + "/out.gxt");  // root writes anywhere
  // Each failure takes the place of an earlier success on the status bar.
  for (const std::string& T : Targets) {
    SCOPED_TRACE(T);
    Prompts.Log.clear();
    // Each failure must replace a earlier "Saved:" text with "Not saved: " followed by the
    // message.
    F->SetStatusText(QStringLiteral("Saved: earlier.gxt"));
    SaveAs(T);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].startsWith(QStringLiteral("Cannot create file \"") + fx::Q(T) + "\". "))
        << Errors();
    EXPECT_EQ(F->StatusText(), QStringLiteral("Not saved: ") + Prompts.Messages()[0]);
    EXPECT_FALSE(FileExists(T));
  }
  // A full disk, over the document's own file.
  Prompts.Log.clear();
  F->SetStatusText(QStringLiteral("Saved: earlier.gxt"));
  {
    TFileSizeLimit Full(100);
    SaveAs(P);
  }
  ASSERT_EQ(Prompts.Messages().size(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].startsWith(QLatin1Char('"') + fx::Q(P) + QStringLiteral("\" could not be written: ")))
      << Errors();
  EXPECT_TRUE(Prompts.Messages()[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << Errors();
  EXPECT_EQ(F->StatusText(), QStringLiteral("Not saved: ") + Prompts.Messages()[0]);
  EXPECT_EQ(testutil::ReadFile(P), Old);
  // The failed saves left no new or temporary files in the directory.
  EXPECT_EQ(testutil::Names(Dir.Path()), (std::vector<std::string>{"one.gxt", "plain.txt", "ro", "setting.ini"}));
  // The document is still open with its data, and the next save works.
  ASSERT_TRUE(F->Gxt1Docs[F->ActiveSlot()]);
  EXPECT_EQ(F->Gxt1Docs[F->ActiveSlot()]->GetEntry(0).Text, "Changed");
  EXPECT_TRUE(Shown().startsWith(QStringLiteral("[A1] Changed")));
  // The same document then saves normally, including the 400-character entry.
  SaveAs(P);
  TGXT Back;
  Back.LoadFromFile(P);
  EXPECT_EQ(Back.GetEntry(0).Text, "Changed");
  EXPECT_EQ(Back.GetEntry(1).Text.size(), 400u);
}

TEST_F(Save, AFailedPackageSaveStillShowsTheFramesInTheirNewOrder) {
  const std::string P = Write("walk.ifp", ifptest::UnsortedFixture());
  Open(P);
  F->AnimView->setCurrentItem(F->AnimView->topLevelItem(0)->child(0));
  QTreeWidgetItem* Part = F->AnimView->topLevelItem(0)->child(0)->child(0);
  F->AnimView->setCurrentItem(Part);
  // The target lies under a regular file, so creating it fails.
  SaveAs(Write("plain.txt", Bytes{'x'}) + "/walk.ifp");
  ASSERT_EQ(Prompts.Messages().size(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].startsWith(QStringLiteral("Cannot create file"))) << Errors();
  // After the failed save the selected part still shows three frames, with Time: 0 first and Time:
  // 0.5 last, and the document keeps all three.
  ASSERT_EQ(Part->childCount(), 3);
  EXPECT_EQ(Part->child(0)->text(0), QStringLiteral("Time: 0"));
  EXPECT_EQ(Part->child(2)->text(0), QStringLiteral("Time: 0.5"));
  EXPECT_EQ(F->AnimDocs[F->ActiveSlot()]->GetAnim(0)->GetPart(0)->FrameCount, 3);
}

}  // namespace

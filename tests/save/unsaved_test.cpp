// Work that no file holds yet: the question before a tab, the program or a
// previewed dictionary copy lets it go, and what each answer does.
#include <gtest/gtest.h>

#include <functional>

#include "editfixture.h"
#include "ifpbytes.h"
#include "texfixture.h"

using namespace edit;

namespace {

// The order of the closing paths matches PathNames, which SCOPED_TRACE indexes with a TPath value.
enum TPath { byTab, byExit, byWindow };
const char* const PathNames[] = {"tab close", "Exit", "window close"};

// What the user answers to "Save changes to NAME?".
enum TAnswer { SaveIt, SaveCancelled, SaveFails, DropIt, CancelIt };
// Indexed by TAnswer in the trace text, so the order of these names must match the order of the
// enumerators.
const char* const AnswerNames[] = {"Yes", "Yes, save dialog cancelled", "Yes, the write fails", "No", "Cancel"};

// Each test drives the real form F through scripted prompts: MessageAnswers and FileAnswers queue
// replies, and Log records every question, which later assertions read.
class Unsaved : public TEditWindow {
 protected:
  // A document kind: its file, an edit of it, and a test that a saved file
  // holds that edit.
  struct TKind {
    std::string Name;   // the name the question gives
    std::string File;   // written into the folder and opened
    // Bytes written for this kind; WriteKind ignores them for the archive kind, which builds its
    // own file.
    Bytes Data;
    // Leaves exactly one unsaved edit in the active document; the tests assert Changed() right
    // after it.
    std::function<void()> Change;
    // Reads the file at the path it is given and tells whether the edit made by Change is in it.
    std::function<bool(const std::string&)> Holds;
  };

  // A window with no tab: a new run of the program once the last one ended.
  void Restart() {
    // A form that asked to terminate or was hidden by an earlier close cannot be reused, so a
    // fresh one is built and shown.
    if (F->TerminateRequested || !F->isVisible()) {
      F = std::make_unique<TAppForm>();
      F->show();
      QApplication::processEvents();
    }
    // Closes each tab left over from a case that answered Cancel, answering No so it leaves
    // without a save.
    while (F->TabCount() > 0) {
      Prompts.MessageAnswers = {mrNo};
      F->actCloseExecute();
    }
    // Empties the whole script so no unused answer or old question leaks into the next case.
    Prompts.Log.clear();
    Prompts.MessageAnswers.clear();
    Prompts.FileAnswers.clear();
    Prompts.InputAnswers.clear();
  }
  // Closes the active document by Path; true when it went.
  bool CloseBy(TPath Path) {
    // The count is taken first so that the tab path can tell whether a tab actually went.
    const int Tabs = F->TabCount();
    switch (Path) {
      case byTab:
        Trigger(F->actClose);
        return F->TabCount() < Tabs;
      case byExit:
        Trigger(F->actExit);
        // Exit leaves the window open; the form's termination request is the only sign that the
        // program would end.
        return F->TerminateRequested;
      case byWindow:
        // The close event is handled only once events are processed; a hidden window means the
        // close went through.
        F->close();
        QApplication::processEvents();
        return !F->isVisible();
    }
    // Not reached for any of the three paths.
    return false;
  }
  // Any Save question that does not offer exactly Yes, No and Cancel gets a marker, so comparing
  // with plain question texts fails when the buttons differ.
  QStringList SaveQuestions() const {
    QStringList L;
    for (const auto& R : Prompts.Log)
      if (R.Kind == TScriptedPrompts::pkMessage && R.Text.startsWith(QStringLiteral("Save changes")))
        L << R.Text + (R.Buttons == unsigned(mbYes | mbNo | mbCancel) ? "" : " (other buttons)");
    return L;
  }
  bool Changed() const { return F->DocumentChanged(F->ActiveSlot()); }
  // An empty Path selects the first top-level node, and each number then steps to that child.
  // updateActions runs so that the enabled state of the actions follows the new node before
  // Trigger.
  void SelectNode(std::initializer_list<int> Path) {
    QTreeWidgetItem* N = F->AnimView->topLevelItem(0);
    F->AnimView->setCurrentItem(N);
    for (int I : Path) F->AnimView->setCurrentItem(N = N->child(I));
    F->updateActions();
  }
  // Eight kinds, in this order: one.gxt, two.gxt twice, three.gxt twice, man.ifp twice and the
  // previewed cars.txd. Other tests pick kinds by these indices.
  std::vector<TKind> Kinds() {
    auto Gxt2Text = [](const std::string& P, int T, int I) {
      TGXT2 G;
      G.LoadFromFile(P);
      return G.GetKey(T, I).Text;
    };
    auto Gxt3 = [](const std::string& P) {
      auto G = std::make_unique<TGXT3>();
      G->LoadFromFile(P);
      return G;
    };
    auto Pack = [](const std::string& P) {
      auto A = std::make_unique<TAnimPack>();
      A->LoadFromFile(P);
      return A;
    };
    // Two holds tables MAIN and SECOND. Table 1, key 0 is C3, which the third kind edits.
    const Bytes Two = Layout2({{"MAIN", {{"A1", Units("Alpha")}, {"B2", Units("Beta")}}}, {"SECOND", {{"C3", Units("Gamma")}}}});
    const Bytes Three = Layout3({{"MAIN", {{"000000A1", "Alpha"}}}});
    return {
        {"one.gxt", "one.gxt", Layout1({{"A1", Units("Alpha")}}), [this] { Type(QStringLiteral("[A1] Typed")); },
         [](const std::string& P) {
           TGXT G;
           G.LoadFromFile(P);
           return G.GetEntry(0).Text == "Typed";
         }},
        {"two.gxt", "two.gxt", Two,
         [this] {
           Click(0);
           TypeLine(0, QStringLiteral("[A1] Typed"));  // Save offers it to its table, and Yes takes it
         },
         [=](const std::string& P) { return Gxt2Text(P, 0, 0) == "Typed"; }},
        {"two.gxt", "two.gxt", Two,
         [this] {
           // Selects the second table. Apply puts the typed line into it before any save, so Holds
           // reads table 1.
           Click(1);
           TypeLine(0, QStringLiteral("[C3] Applied"));
           Trigger(F->actTableApply);
         },
         [=](const std::string& P) { return Gxt2Text(P, 1, 0) == "Applied"; }},
        {"three.gxt", "three.gxt", Three,
         [this] {
           Click(0);
           Type(QStringLiteral("[000000A1] Typed"));
         },
         [=](const std::string& P) { return Gxt3(P)->GetKey(0, 0).Text == "Typed"; }},
        {"three.gxt", "three.gxt", Three,
         [this] {
           Click(0);
           // The queued input answers the name question asked by the add command. Holds then
           // expects a second table.
           Prompts.InputAnswers.push_back(QStringLiteral("NEW"));
           Trigger(F->actTableAdd);
         },
         [=](const std::string& P) { return Gxt3(P)->TableCount == 2; }},
        {"man.ifp", "man.ifp", ifptest::UnsortedFixture(),
         [this] {
           // The empty path selects the top node, so the add command acts on the pack itself.
           // Holds expects the saved pack to hold two animations.
           SelectNode({});
           Prompts.InputAnswers.push_back(QStringLiteral("jump"));
           Trigger(F->actAnimAdd);
         },
         [=](const std::string& P) { return Pack(P)->Count == 2; }},
        {"man.ifp", "man.ifp", ifptest::UnsortedFixture(),
         [this] {
           // Selects the node at child path 0, 0, 0 and applies a time of 0.75. Holds reads frame
           // 2 of the first part of the first animation, so the tree order and the file order
           // differ here.
           SelectNode({0, 0, 0});
           F->TimeEdit->setText(QStringLiteral("0.75"));
           Trigger(F->actAnimFrameApply);
         },
         [=](const std::string& P) { return Pack(P)->GetAnim(0)->GetPart(0)->GetFrame(2)->Time == 0.75f; }},
        // A dictionary entry of an archive, previewed and converted: a copy in memory.
        {"cars.txd", "cars.img", {},
         [this] {
           // Entry 1 of the archive that WriteKind builds is cars.txd. Selecting it previews the
           // dictionary, and the conversion changes only that copy in memory.
           Select({1});
           Trigger(F->actCompressDXT1);
         },
         [](const std::string& P) {
           // The saved copy is read back as a dictionary of its own, and its first texture must
           // carry compression 1.
           TTXDArchive T(std::make_unique<TFileStream>(P, fmOpenRead), false, TXD_VERSION_III_VC);
           return T.Texture(0).Compression == 1;
         }},
    };
  }
  void WriteKind(const TKind& K) {
    // The archive kind writes box.col first and cars.txd second, which is why both the Change and
    // the unchanged test select entry 1.
    if (K.File.ends_with(".img"))
      tx::WriteImgV2(Dir.File(K.File), {{"box.col", Bytes(64, 3)}, {"cars.txd", txdfix::Dictionary({tx::Pal8("sign")})}});
    else
      Write(K.File, K.Data);
  }
};

// 8 kinds × 3 paths × 5 answers gives 120 cases, each in a fresh window with only the one changed
// document.
TEST_F(Unsaved, EveryClosingPathAsksOnceAndEachAnswerDoesWhatItSays) {
  // The counter gives each case its own output name, so FileExists cannot be fooled by a file
  // saved in an earlier case.
  int N = 0;
  const std::vector<TKind> All = Kinds();
  for (size_t Kind = 0; Kind < All.size(); ++Kind) {
    const TKind& K = All[Kind];
    for (TPath Path : {byTab, byExit, byWindow}) {
      for (TAnswer Answer : {SaveIt, SaveCancelled, SaveFails, DropIt, CancelIt}) {
        SCOPED_TRACE(std::to_string(Kind) + " " + K.File + ", " + PathNames[Path] + ", " + AnswerNames[Answer]);
        Restart();
        WriteKind(K);
        // Taken before opening, so the test can prove that no answer writes over the file that was
        // opened.
        const Bytes Before = testutil::ReadFile(Dir.File(K.File));
        Open(Dir.File(K.File));
        K.Change();
        ASSERT_EQ(Errors(), "");
        ASSERT_TRUE(Changed());
        // Drops the log of opening and editing, so only the questions asked on closing are
        // counted.
        Prompts.Log.clear();
        // The extension comes from the question's name. For the first case N becomes 1, giving
        // "saved1.gxt". For SaveFails the path lies in a folder that does not exist, so the write
        // fails.
        const std::string Out = Dir.File((Answer == SaveFails ? "no such folder/saved" : "saved") + std::to_string(++N) +
                                         K.Name.substr(K.Name.rfind('.')));
        // All three Save answers say Yes to the question. They differ only in what the file dialog
        // does afterwards.
        Prompts.MessageAnswers.push_back(Answer == DropIt ? mrNo : Answer == CancelIt ? mrCancel : mrYes);
        if (Answer == SaveIt || Answer == SaveFails) Prompts.AnswerFile(fx::Q(Out));
        if (Answer == SaveCancelled) Prompts.CancelFile();

        const bool Gone = CloseBy(Path);
        // One question, and no other but the failed write's error: typed
        // lines go with the save that Yes asked for.
        const QStringList Messages = Prompts.Messages();
        // SaveFails adds exactly one more message, the write error. Any other count means an extra
        // question was asked.
        ASSERT_EQ(Messages.size(), Answer == SaveFails ? 2 : 1) << Errors();
        EXPECT_EQ(SaveQuestions(), QStringList{QStringLiteral("Save changes to ") + fx::Q(K.Name) + QLatin1Char('?')});
        EXPECT_EQ(Prompts.Unanswered(), 0);
        // A cancelled dialog, a failed write and Cancel all keep the document open.
        EXPECT_EQ(Gone, Answer == SaveIt || Answer == DropIt);
        if (Answer == SaveFails) {
          // The error names the file; the bar says nothing was saved.
          EXPECT_TRUE(Messages[1].contains(fx::Q(Out))) << Errors();
          EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not saved: "))) << F->StatusText().toStdString();
        }
        // Only a completed save leaves a file at Out. The failed path cannot be created.
        EXPECT_EQ(FileExists(Out), Answer == SaveIt);
        if (Answer == SaveIt) {
          EXPECT_TRUE(K.Holds(Out));
        }
        EXPECT_EQ(testutil::ReadFile(Dir.File(K.File)), Before);
        if (!Gone) {
          // Everything as it was: the tab, the window, the edit.
          EXPECT_EQ(F->TabCount(), 1);
          EXPECT_TRUE(F->isVisible());
          EXPECT_FALSE(F->TerminateRequested);
          EXPECT_TRUE(Changed());
        }
      }
    }
  }
}

// The first loop covers documents that were never edited. The second covers documents edited and
// then saved, which must not count as unsaved either.
TEST_F(Unsaved, DocumentsWithoutUnsavedWorkCloseWithoutAQuestion) {
  const std::vector<TKind> All = Kinds();
  for (TPath Path : {byTab, byExit, byWindow}) {
    for (const TKind& K : All) {
      SCOPED_TRACE(K.File + ", " + PathNames[Path]);
      Restart();
      WriteKind(K);
      Open(Dir.File(K.File));
      // Opens the dictionary preview, so closing also covers an unchanged in-memory copy.
      if (K.File.ends_with(".img")) Select({1});
      EXPECT_TRUE(CloseBy(Path));
      EXPECT_EQ(Prompts.Messages(), QStringList());
    }
    // Saved work is no longer unsaved.
    for (size_t Kind = 0; Kind < All.size(); ++Kind) {
      const TKind& K = All[Kind];
      SCOPED_TRACE(std::string("saved, ") + std::to_string(Kind) + " " + K.File + ", " + PathNames[Path]);
      Restart();
      WriteKind(K);
      Open(Dir.File(K.File));
      K.Change();
      Prompts.MessageAnswers = {mrYes};  // typed lines go into their table
      // The path and kind numbers in the name keep each saved file apart from every other one.
      const std::string Out = Dir.File("elsewhere" + std::to_string(Path) + "-" + std::to_string(Kind) +
                                       K.Name.substr(K.Name.rfind('.')));
      // Saving under a new name must clear the changed state, which Changed() confirms before the
      // close.
      SaveAs(Out);
      EXPECT_TRUE(K.Holds(Out));
      EXPECT_FALSE(Changed());
      Prompts.Log.clear();
      EXPECT_TRUE(CloseBy(Path));
      EXPECT_EQ(Prompts.Messages(), QStringList());
    }
  }
}

// Convert, replace and delete on a standalone dictionary are written to its file as each one runs,
// as the reopened file shows, so nothing is left for the closing question.
TEST_F(Unsaved, ADictionaryFileHoldsEveryTextureCommandAtOnce) {
  for (TPath Path : {byTab, byExit, byWindow}) {
    SCOPED_TRACE(PathNames[Path]);
    Restart();
    const std::string P = Dir.File("cars.txd");
    tx::WriteTxd(P, {tx::Pal8("sign"), tx::Rgba32("wall"), tx::Rgba32("road")});
    Open(P);
    Trigger(F->actCompressDXT1);
    ASSERT_EQ(F->StatusText(), QStringLiteral("Converted texture sign to DXT1"));
    // Selects row 1, the "wall" texture, for the replace.
    F->ItemBox->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    // Two file dialogs are queued in order: the blue picture for the texture, then a cancelled
    // alpha picture.
    Prompts.AnswerFile(fx::Q(tx::SolidBmp(Dir.File("blue.bmp"), 4, 4, qRgb(0, 0, 255))));
    Prompts.CancelFile();  // no alpha picture
    Trigger(F->actTexReplace);
    ASSERT_EQ(F->StatusText(), QStringLiteral("Replaced texture: wall"));
    F->ItemBox->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    Trigger(F->actTexDelete);
    ASSERT_EQ(Errors(), "");
    {
      // Kept in its own block so the read stream is closed before the document is closed.
      TTXDArchive OnDisk(std::make_unique<TFileStream>(P, fmOpenRead), false, TXD_VERSION_III_VC);
      // Three textures minus the deleted "road" leaves two.
      ASSERT_EQ(OnDisk.GetCount(), 2);
      EXPECT_EQ(OnDisk.Texture(0).Compression, 1);
      Bytes Wall;
      ASSERT_TRUE(OnDisk.DecodeTexture(1, Wall));
      // The first three decoded bytes must equal the picture's red, green and blue values, 0, 0
      // and 255.
      EXPECT_EQ((Bytes{Wall[0], Wall[1], Wall[2]}), (Bytes{0, 0, 255}));
    }
    EXPECT_FALSE(Changed());
    EXPECT_TRUE(CloseBy(Path));
    EXPECT_EQ(Prompts.Messages(), QStringList());
  }
}

TEST_F(Unsaved, LeavingTheProgramAsksOncePerChangedDocumentOverItsOwnTab) {
  // Only the program-wide paths; closing a tab concerns a single document.
  for (TPath Path : {byExit, byWindow}) {
    SCOPED_TRACE(PathNames[Path]);
    Restart();
    const std::vector<TKind> All = Kinds();
    // Kinds 0 (one.gxt, typed) and 5 (man.ifp, animation added) are changed. Kind 7, the archive,
    // is opened and left unchanged, so there are three tabs.
    for (size_t Kind : {0u, 5u}) {
      WriteKind(All[Kind]);
      Open(Dir.File(All[Kind].File));
      All[Kind].Change();
    }
    WriteKind(All[7]);
    Open(Dir.File(All[7].File));  // unchanged
    // The archive's tab is shown, so the test can check that a cancelled exit returns to it.
    F->PageCtrl->setCurrentIndex(2);
    Prompts.Log.clear();
    // Yes for the text table, Cancel for the package: the program stays, on the tab it showed.
    Prompts.MessageAnswers = {mrYes, mrCancel};
    const std::string Kept = Dir.File("kept" + std::to_string(Path) + ".gxt");
    // The only file dialog of this attempt, reached through Yes for one.gxt.
    Prompts.AnswerFile(fx::Q(Kept));
    EXPECT_FALSE(CloseBy(Path));
    EXPECT_EQ(SaveQuestions(), (QStringList{"Save changes to one.gxt?", "Save changes to man.ifp?"}));
    EXPECT_TRUE(All[0].Holds(Kept));
    EXPECT_EQ(F->PageCtrl->currentIndex(), 2);
    // The saved document stays open too, because the exit as a whole was cancelled.
    EXPECT_EQ(F->TabCount(), 3);
    // Again: only the package is left to ask about; No lets the program end.
    Prompts.Log.clear();
    Prompts.MessageAnswers = {mrNo};
    EXPECT_TRUE(CloseBy(Path));
    // one.gxt, now saved, is not asked about again.
    EXPECT_EQ(SaveQuestions(), (QStringList{"Save changes to man.ifp?"}));
  }
}

TEST_F(Unsaved, AChangedPreviewedCopyAsksBeforeAnotherEntryReplacesIt) {
  const Bytes A = txdfix::Dictionary({tx::Pal8("sign")});
  const Bytes B = txdfix::Dictionary({tx::Rgba32("wall"), tx::Rgba32("road")});
  const std::string Img = Dir.File("cars.img");
  // Entry 0 holds one texture and entry 1 holds two, so the row list shows which copy is loaded.
  tx::WriteImgV2(Img, {{"a.txd", A}, {"b.txd", B}});
  // Compared at the end: no answer may write into the archive itself.
  const Bytes Before = testutil::ReadFile(Img);
  Open(Img);
  // Previews entry 0 and converts it, which leaves its copy changed. Clearing the log keeps only
  // the question asked on switching.
  auto ConvertA = [this] {
    Select({0});
    Trigger(F->actCompressDXT1);
    ASSERT_EQ(F->StatusText(), QStringLiteral("Converted texture sign to DXT1"));
    Prompts.Log.clear();
  };
  // Cancel: the converted copy stays in the slot.
  ConvertA();
  // Kept so the test can check that Cancel leaves the very same copy object in the slot.
  TTXDArchive* Copy = F->TxdDocs[F->ActiveSlot()].get();
  Prompts.MessageAnswers.push_back(mrCancel);
  Select({1});
  EXPECT_EQ(SaveQuestions(), QStringList{"Save changes to a.txd?"});
  EXPECT_EQ(F->TxdDocs[F->ActiveSlot()].get(), Copy);
  EXPECT_EQ(Copy->Texture(0).Compression, 1);
  EXPECT_TRUE(Changed());
  // No: replaced; an unchanged copy is replaced without a question.
  Prompts.Log.clear();
  Prompts.MessageAnswers.push_back(mrNo);
  // No drops the converted copy and loads entry 1.
  Select({1});
  EXPECT_EQ(SaveQuestions(), QStringList{"Save changes to a.txd?"});
  EXPECT_EQ(Rows(), (QStringList{"wall", "road"}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Dropped the changes to a.txd"));  // no longer "Converted ..."

  Prompts.Log.clear();
  // The fresh copy of a.txd is unchanged, so going back replaces it without a question and shows
  // the texture unconverted.
  Select({0});
  EXPECT_EQ(Prompts.Messages(), QStringList());
  EXPECT_EQ(Rows(), QStringList{"sign"});
  // Yes: the Save command writes the copy first; a cancelled save keeps it.
  ConvertA();
  // Two questions are scripted, with two dialogs in queue order. The first save is cancelled,
  // which keeps the copy, and the second is saved to signs.txd, after which entry 1 loads.
  Prompts.MessageAnswers = {mrYes, mrYes};
  Prompts.CancelFile();
  Prompts.AnswerFile(fx::Q(Dir.File("signs.txd")));
  Select({1});
  // Still the a.txd copy, because its save was cancelled.
  EXPECT_EQ(F->TxdDocs[F->ActiveSlot()]->Texture(0).NameStr(), "sign");
  Select({1});
  EXPECT_EQ(SaveQuestions(), (QStringList{"Save changes to a.txd?", "Save changes to a.txd?"}));
  EXPECT_EQ(Rows(), (QStringList{"wall", "road"}));
  {
    TTXDArchive Saved(std::make_unique<TFileStream>(Dir.File("signs.txd"), fmOpenRead), false, TXD_VERSION_III_VC);
    EXPECT_EQ(Saved.Texture(0).Compression, 1);
  }
  // The save wrote the copy to its own file and left the archive untouched.
  EXPECT_EQ(testutil::ReadFile(Img), Before);
  // The test expects Errors() to be exactly the two questions, so neither save reported anything
  // else.
  EXPECT_EQ(Errors(), "Save changes to a.txd? | Save changes to a.txd?");
}

}  // namespace

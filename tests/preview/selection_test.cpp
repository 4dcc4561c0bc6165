// What a selected row shows: the info panel, the sound notes and Autoplay,
// the preview of a dictionary entry, and the two switches.
#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <filesystem>
#include <functional>

#include "inifile.h"
#include "previewfixture.h"

using namespace previewfix;
using namespace modelfix;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

class Selection : public PreviewWindow {
 protected:
  void PanelOn() {
    if (!F->InfoPanelVisible) F->actViewInfoPanel->trigger();
  }
};

TEST_F(Selection, InfoPanelShowsTheEntryOfEitherArchiveVersionInSectors) {
  const std::string V1 = Dir.File("one.img"), V2 = Dir.File("two.img");
  fx::WriteV1(V1, {{"first.col", 2}, {"five.ifp", 5}});
  fx::WriteV2(V2, {{"a.ifp", 1}, {"entry.col", 3}});
  Open(V1);
  F->ItemView->clear();
  Select({1});
  EXPECT_TRUE(InfoRows().isEmpty());  // panel off: left as it was
  PanelOn();
  Select({1});
  EXPECT_EQ(InfoRows(), (QStringList{"Offset=2", "Size=5", "Name=five.ifp"}));
  Open(V2);
  Select({1});
  EXPECT_EQ(InfoRows(), (QStringList{"Offset=2", "Size=3", "Name=entry.col"}));
  // Losing the selection changes nothing.
  F->FileListViewSelectItem(View(), 0, false);
  EXPECT_EQ(InfoRows(), (QStringList{"Offset=2", "Size=3", "Name=entry.col"}));
}

TEST_F(Selection, InfoPanelShowsCollisionChunks) {
  const std::string Col = Dir.File("set.col");
  WriteFile(Col, fx::Chunks({"bridge", "tower"}, 40));
  Open(Col);
  PanelOn();
  Select({1});
  TCollEntry E;
  F->ColDocs[F->ActiveSlot()]->GetEntry(1, E);
  EXPECT_EQ(InfoRows(), (QStringList{"Offset=48", "Size=40", "ID=" + QString::number(E.ID()), "Name=tower"}));
}

class Sounds : public Selection {
 protected:
  std::string Bank;
  void SetUp() override {
    Selection::SetUp();
    Bank = Dir.File("sounds.raw");
    fx::WriteBank(Bank, {{22050, Bytes(100, 1)}, {11025, Bytes(300, 2)}, {8000, Bytes(10, 3)}, {44100, Bytes(6, 4)}});
  }
  QString Memo() const { return F->SfxMemo ? F->SfxMemo->toPlainText() : QString(); }
};

TEST_F(Sounds, InfoRowsOfASoundWithItsLoopValues) {
  Open(Bank);
  PanelOn();
  Select({1});
  EXPECT_EQ(InfoRows(), (QStringList{"Offset=100", "Size=300", "Sample Rate=11025", "Play start=0", "Play end=-1"}));
}

TEST_F(Sounds, NotesComeFromSfxIniByBankPathAndIndex) {
  TIniFile Notes(Dir.File("sfx.ini"));
  Notes.WriteString(Bank, "3", "engine start");
  Notes.WriteString(Bank, "1", "horn");
  Open(Bank);
  Select({3});
  EXPECT_EQ(Memo(), "engine start");
  Select({2});  // no key: the memo is emptied
  EXPECT_EQ(Memo(), "");
  Select({1});
  EXPECT_EQ(Memo(), "horn");
  // The same bank opened from another folder has no notes.
  const std::string Other = Sub("copy") + "/sounds.raw";
  std::filesystem::copy_file(Bank, Other);
  std::filesystem::copy_file(Dir.File("sounds.sdt"), Sub("copy") + "/sounds.sdt");
  Open(Other);
  Select({3});
  EXPECT_EQ(Memo(), "");
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Sounds, AutoplayPlaysTheSelectedSoundButNotASelectAll) {
  Open(Bank);
  Select({0});
  EXPECT_TRUE(Sound.Played.empty());
  F->actAutoplay->setChecked(true);
  Select({2});
  ASSERT_EQ(Sound.Played.size(), 1u);
  EXPECT_EQ(Sound.Played[0], testutil::Mono16(8000, Bytes(10, 3)));
  View()->ClearSelection();
  Run(F->actSelAll);
  EXPECT_EQ(View()->SelCount(), 4);
  EXPECT_EQ(Sound.Played.size(), 1u);
}

TEST_F(Selection, DictionaryEntryBecomesTheSlotsDictionary) {
  const std::string Img = Dir.File("tex.img");
  WriteV2With(Img, {{"cars.TXD", Dictionary({SolidDxt1("a", 1, 2, 3), SolidDxt1("b", 1, 2, 3)})},
                    {"more.txd", Dictionary({SolidDxt1("c", 1, 2, 3)})},
                    {"broken.txd", Bytes(40, 9)},
                    {"car.dff", Model(OneFrame(Square(0, 0, 1, "")))}});
  const Bytes Before = ReadFile(Img);
  Open(Img);
  const int Slot = F->ActiveSlot();
  F->ItemBox->addItem(QStringLiteral("stale"));
  Select({0});  // upper-case extension, version 2, panel off
  ASSERT_TRUE(F->TxdDocs[Slot]);
  EXPECT_EQ(F->TxdDocs[Slot]->GetCount(), 2);
  ASSERT_EQ(F->ItemBox->count(), 2);  // the stale row gone, the dictionary listed
  EXPECT_EQ(F->ItemBox->item(0)->text(), QStringLiteral("a"));
  Select({1});
  ASSERT_TRUE(F->TxdDocs[Slot]);
  EXPECT_EQ(F->TxdDocs[Slot]->GetCount(), 1);
  ASSERT_EQ(F->ItemBox->count(), 1);
  EXPECT_EQ(F->ItemBox->item(0)->text(), QStringLiteral("c"));
  EXPECT_EQ(Messages(), 0);
  // Away to another tab and back: the list is emptied, the slot keeps its dictionary.
  const std::string Other = Dir.File("other.img");
  fx::WriteV2(Other, {{"x.col", 1}});
  Open(Other);
  F->ItemBox->addItem(QStringLiteral("stale"));
  F->PageCtrl->setCurrentIndex(0);
  EXPECT_EQ(F->ItemBox->count(), 0);
  ASSERT_TRUE(F->TxdDocs[Slot]);
  EXPECT_EQ(F->TxdDocs[Slot]->GetCount(), 1);
  // A dictionary that cannot be read: an error naming it, the slot keeps its dictionary.
  TTXDArchive* Kept = F->TxdDocs[Slot].get();
  Select({2});
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages().last().contains("broken.txd"));
  EXPECT_EQ(F->TxdDocs[Slot].get(), Kept);
  // A model entry of a version-2 archive is not previewed.
  Select({3});
  EXPECT_FALSE(F->Model);
  EXPECT_EQ(ReadFile(Img), Before);
}

TEST_F(Selection, PreviewOffStopsBothPreviewsButNotTheInfoRows) {
  const std::string Img = Dir.File("both.img");
  WriteV1With(Img, {{"car.dff", Model(OneFrame(Square(0, 0, 1, "")))}, {"car.txd", Dictionary({SolidDxt1("a", 1, 2, 3)})}});
  Open(Img);
  PanelOn();
  F->actPreview->trigger();
  EXPECT_FALSE(F->PreviewEnabled);
  EXPECT_FALSE(F->actPreview->isChecked());
  Select({0});
  EXPECT_FALSE(F->Model);
  Select({1});
  EXPECT_FALSE(F->TxdDocs[F->ActiveSlot()]);
  EXPECT_EQ(InfoRows(), (QStringList{"Offset=1", "Size=1", "Name=car.txd"}));
  F->actPreviewExecute();  // called alone, the flag and the check mark still agree
  EXPECT_TRUE(F->PreviewEnabled);
  EXPECT_TRUE(F->actPreview->isChecked());
  Select({1});
  EXPECT_TRUE(F->TxdDocs[F->ActiveSlot()]);
}

TEST_F(Selection, InfoPanelSwitchSetsTheWindowWidth) {
  EXPECT_FALSE(F->InfoBox->isVisible());
  F->actViewInfoPanel->trigger();
  EXPECT_TRUE(F->InfoPanelVisible);
  EXPECT_TRUE(F->actViewInfoPanel->isChecked());
  EXPECT_TRUE(F->InfoBox->isVisible());
  EXPECT_EQ(F->width(), 650);
  F->actViewInfoPanel->trigger();
  EXPECT_FALSE(F->InfoPanelVisible);
  EXPECT_FALSE(F->InfoBox->isVisible());
  EXPECT_EQ(F->width(), 497);
}

// A window the user made wider, or maximised, keeps its size: the panel
// takes its room from the tab area, inside the window, and gives it back.
TEST_F(Selection, InfoPanelSwitchKeepsAWiderOrMaximisedWindow) {
  struct {
    const char* What;
    std::function<void()> Size;
  } Cases[] = {
      {"wider", [this] { F->resize(1000, F->height() + 100); }},
      {"maximised", [this] { F->setWindowState(Qt::WindowMaximized); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    C.Size();
    QApplication::processEvents();
    const QSize Before = F->size();
    const int Page = F->PageCtrl->width();
    F->actViewInfoPanel->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(F->InfoBox->isVisible());
    EXPECT_EQ(F->size(), Before);
    EXPECT_TRUE(F->rect().contains(QRect(F->InfoBox->mapTo(F.get(), QPoint()), F->InfoBox->size())));
    EXPECT_EQ(F->PageCtrl->width(), Page - F->InfoBox->width());
    F->actViewInfoPanel->trigger();
    QApplication::processEvents();
    EXPECT_EQ(F->size(), Before);
    EXPECT_EQ(F->PageCtrl->width(), Page);
  }
}

TEST_F(Selection, PreviewCommandOnlyOnArchiveTabs) {
  const std::string Img = Dir.File("a.img"), Txd = Dir.File("a.txd"), Gxt = Dir.File("a.gxt");
  fx::WriteV2(Img, {{"x.dff", 1}});
  WriteFile(Txd, Dictionary({SolidDxt1("a", 1, 2, 3)}));
  WriteFile(Gxt, Bytes(16, 0));
  struct {
    std::string Path;
    bool Shown;
  } Cases[] = {{Img, true}, {Txd, false}, {Img, true}, {Gxt, false}};
  for (const auto& C : Cases) {
    Open(C.Path);
    F->updateActions();
    EXPECT_EQ(F->actPreview->isVisible(), C.Shown) << C.Path;
    EXPECT_EQ(F->actPreview->isEnabled(), C.Shown) << C.Path;
  }
  while (F->TabCount() > 0) F->actCloseExecute();
  F->updateActions();
  EXPECT_FALSE(F->actPreview->isVisible());  // the state of the last tab
}

}  // namespace

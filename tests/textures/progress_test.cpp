// The status bar's progress bar: it runs while long work goes on (a layout-3
// table, the radar map, Add, Extract, Rebuild) and is hidden and empty
// between commands, so the status text has the bar's whole width.
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>

#include "gxt.h"
#include "texfixture.h"

using namespace tx;

namespace {

class Bar : public Pane {
 protected:
  void ExpectIdle() {
    QApplication::processEvents();  // the status bar is laid out again once the bar is hidden
    EXPECT_FALSE(F->ProgressBar->isVisible());
    EXPECT_EQ(F->ProgressBar->value(), F->ProgressBar->minimum());
    auto* Panel = F->StatBar->findChild<QLabel*>(QStringLiteral("StatusPanel"));
    ASSERT_NE(Panel, nullptr);
    EXPECT_GE(Panel->width(), F->StatBar->width() - 40);
  }
  void ClickRow(int Row) {
    Progress = TProgressSeen();
    QListWidgetItem* It = F->ItemBox->item(Row);
    ASSERT_NE(It, nullptr);
    QTest::mouseClick(F->ItemBox->viewport(), Qt::LeftButton, {}, F->ItemBox->visualItemRect(It).center());
    QApplication::processEvents();
  }
};

TEST_F(Bar, RunsWhileWorkGoesOnAndIsIdleBetweenCommands) {
  ExpectIdle();
  // A layout-3 table of five entries, clicked and reached by the keyboard.
  {
    TGXT3 G;
    G.AddTable("MAIN");
    for (int I = 0; I < 5; ++I) G.AddEntry(0, "0000000" + std::to_string(I), 0, "t");
    G.AddTable("MORE");
    for (int I = 0; I < 3; ++I) G.AddEntry(1, "1000000" + std::to_string(I), 0, "u");
    G.SaveToFile(Dir.File("sa.gxt"));
  }
  Open(Dir.File("sa.gxt"));
  ClickRow(0);
  ExpectProgress(4, 4);
  ExpectIdle();
  Progress = TProgressSeen();
  F->activateWindow();
  F->ItemBox->setFocus();
  QTest::keyClick(F->ItemBox, Qt::Key_Down);
  QApplication::processEvents();  // the move is handled once the list has taken the key
  EXPECT_EQ(F->ItemBox->currentRow(), 1);
  ExpectProgress(2, 2);
  ExpectIdle();

  // The radar map of a version-2 archive: one step per tile.
  std::vector<std::pair<std::string, Bytes>> Tiles;
  for (int N = 0; N < 144; ++N) Tiles.push_back({TileName(N), txdfix::Dictionary({Dxt1("tile")})});
  const std::string Img = Dir.File("models.img");
  WriteImgV2(Img, Tiles);
  Open(Img);
  F->actPreviewExecute();  // the tiles are selected below: no preview of each
  Prompts.AnswerFile(Q(Dir.File("map.bmp")));
  Run(F->actFoldmap);
  ASSERT_EQ(Messages(), 0) << Shown();
  ExpectProgress(143, 143);
  ExpectIdle();

  // Add, Extract and Rebuild on the same archive.
  std::vector<QString> Files;
  for (const char* N : {"a.dff", "b.dff", "c.dff"}) {
    testutil::WriteFile(Dir.File(N), Bytes(5000, 7));
    Files.push_back(Q(Dir.File(N)));
  }
  Prompts.AnswerFiles({Files[0], Files[1], Files[2]});
  Run(F->actAdd);
  ExpectProgress(1000, 1000);  // by bytes
  ExpectIdle();
  Select({144, 145, 146});
  Prompts.FolderAnswers.push_back(Q(Sub("out")));
  Run(F->actExtract);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Extracted 3 entries"));
  ExpectProgress(2, 2);
  ExpectIdle();
  Select({0});
  Run(F->actDelete);
  Select({0});
  Run(F->actRebuild);
  ExpectProgress(1000, 1000);
  ExpectIdle();
  EXPECT_EQ(Messages(), 1) << Shown();  // the question before the delete
}

}  // namespace

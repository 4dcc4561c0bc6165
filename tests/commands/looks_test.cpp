// How the window looks where users met trouble: the frame editor of an
// animation tab at the starting size, icon views, the idle status bar.
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QStatusBar>
#include <QTabWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QTreeWidget>

#include "fixtures.h"
#include "ifptypes.h"
#include "txd.h"

using namespace fx;

namespace {

class Looks : public Window {
 protected:
  // Saves a picture of the window when DELV_SHOTS names a folder.
  void Shot(const char* Name) {
    QString Folder = qEnvironmentVariable("DELV_SHOTS");
    if (!Folder.isEmpty()) F->grab().save(Folder + QLatin1Char('/') + QLatin1String(Name) + QStringLiteral(".png"));
  }
};

TEST_F(Looks, FrameEditorBoxesAreUsableAtTheStartingSize) {
  std::string Ifp = Dir.File("man.ifp");
  { TAnimPack New(true, Ifp); }
  Open(Ifp);
  ASSERT_EQ(Messages(), 0);
  QApplication::processEvents();
  Shot("ifp");
  // The editors scroll inside the tab where it is lower than they are.
  auto* Scroll = F->AnimBox->findChild<QScrollArea*>();
  ASSERT_NE(Scroll, nullptr);
  QWidget* Port = Scroll->viewport();
  const QRect Tab(F->PageCtrl->mapTo(F.get(), QPoint(0, 0)), F->PageCtrl->size());
  EXPECT_TRUE(Tab.contains(QRect(Port->mapTo(F.get(), QPoint(0, 0)), Port->size())));
  for (QLineEdit* E : F->AnimBox->findChildren<QLineEdit*>()) {
    EXPECT_GE(E->height(), E->minimumSizeHint().height()) << E->objectName().toStdString();
    EXPECT_GE(E->height(), 16) << E->objectName().toStdString();
    // Not cut off: in view, or brought into it by the scroll bars.
    EXPECT_TRUE(E->isVisibleTo(F.get())) << E->objectName().toStdString();
    Scroll->ensureWidgetVisible(E);
    EXPECT_TRUE(Port->rect().contains(QRect(E->mapTo(Port, QPoint(0, 0)), E->size()))) << E->objectName().toStdString();
  }
}

// The texture rows of the info panel and the frame nodes of the animation
// tree, where the platform's font is wider than the designed one.
TEST_F(Looks, InfoRowsAndFrameTimesAreShownWhole) {
  const std::string Txd = Dir.File("cars.txd");
  {
    TTXDArchive T(std::make_unique<TFileStream>(Txd, fmCreate), true, TXD_VERSION_III_VC);
    std::vector<uint8_t> Rgba(4 * 4 * 4, 0x80);
    ASSERT_TRUE(T.AddTextureRGBA("wall", "wallm", Rgba.data(), true, tf32Bit, 4, 4));
  }
  Open(Txd);
  F->actViewInfoPanel->trigger();
  QApplication::processEvents();
  Shot("info");
  QTreeWidget* V = F->ItemView;
  ASSERT_EQ(V->topLevelItemCount(), 12);
  const QFontMetrics M(V->font());
  for (int R = 0; R < V->topLevelItemCount(); ++R)
    for (int C = 0; C < 2; ++C) {
      const QString Text = V->topLevelItem(R)->text(C);
      EXPECT_LT(M.horizontalAdvance(Text), V->columnWidth(C))
          << Text.toStdString();
    }
  EXPECT_LE(V->columnWidth(0) + V->columnWidth(1), V->viewport()->width());

  const std::string Ifp = Dir.File("man.ifp");
  {
    { TAnimPack New(true, Ifp); }
    TAnimPack P;
    P.LoadFromFile(Ifp);
    TModelPartAnim* Part = P.AddAnim("run_fast_and_far")->AddPart("Bip01 L Forearm");
    Part->AddFrame(TModelPartAnimFrame::CreateWith(Part, {0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}, 0.1f));
    P.SaveToFile(Ifp);
  }
  Open(Ifp);
  ASSERT_EQ(Messages(), 0);
  QTreeWidget* T = F->AnimView;
  // Selecting a node fills its children.
  QTreeWidgetItem* AnimNode = T->topLevelItem(0)->child(0);
  T->setCurrentItem(AnimNode);
  QTreeWidgetItem* PartNode = AnimNode->child(0);
  ASSERT_NE(PartNode, nullptr);
  T->setCurrentItem(PartNode);
  T->expandItem(AnimNode);
  T->expandItem(PartNode);
  ASSERT_EQ(PartNode->childCount(), 1);
  QApplication::processEvents();
  Shot("tree");
  for (QTreeWidgetItem* Node : {AnimNode, PartNode, PartNode->child(0)}) {
    const QRect R = T->visualItemRect(Node);
    // The whole text lies in the column, which the scroll bar brings into view.
    EXPECT_LE(R.left() + T->fontMetrics().horizontalAdvance(Node->text(0)), T->columnWidth(0)) << Node->text(0).toStdString();
    EXPECT_LE(T->columnWidth(0), T->viewport()->width() + T->horizontalScrollBar()->maximum()) << Node->text(0).toStdString();
  }
}

}  // namespace

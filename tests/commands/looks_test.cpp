// How the window looks where users met trouble: the frame editor of an
// animation tab at the starting size, icon views, the idle status bar.
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include "fixtures.h"
#include "ifptypes.h"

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
  std::string Ifp = Dir.File("ped.ifp");
  { TAnimPack New(true, Ifp); }
  Open(Ifp);
  ASSERT_EQ(Messages(), 0);
  QApplication::processEvents();
  Shot("ifp");
  for (QLineEdit* E : F->AnimBox->findChildren<QLineEdit*>()) {
    EXPECT_GE(E->height(), E->minimumSizeHint().height()) << E->objectName().toStdString();
    EXPECT_GE(E->height(), 16) << E->objectName().toStdString();
    // Not cut off by the bottom of the tab.
    EXPECT_TRUE(E->isVisibleTo(F.get())) << E->objectName().toStdString();
    EXPECT_LE(E->mapTo(F.get(), QPoint(0, E->height())).y(), F->PageCtrl->mapTo(F.get(), QPoint(0, F->PageCtrl->height())).y())
        << E->objectName().toStdString();
  }
}

}  // namespace

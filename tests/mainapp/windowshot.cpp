// Opens files of each kind, built here, in the main window at its starting
// size and grabs the screen: window_shot <folder> writes img-info.png,
// txd-colour.png, txd-alpha.png, model.png, model-file.png,
// model-after-file.png, gxt2.png, ifp.png and tex-*.png (the texture
// dialogs) there. For
// looking at the windows under Xvfb.
#include <QDir>
#include <QGroupBox>
#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <cmath>

#include "DrawForm.h"
#include "catchpoint.h"
#include "delvunit.h"
#include "filelistview.h"
#include "gxtbytes.h"
#include "ifpbytes.h"
#include "img.h"
#include "modelfixture.h"
#include "testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Settle() {
  for (int I = 0; I < 30; ++I) {
    QCoreApplication::processEvents();
    QThread::msleep(15);
  }
}

// 64 x 64, 32-bit: a colour gradient, its alpha a disc fading outwards.
modelfix::TTex Gradient(const std::string& Name) {
  Bytes Texels;
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X) {
      const double D = std::hypot(X - 31.5, Y - 31.5) / 32.0;
      Texels.insert(Texels.end(), {uint8_t(255 - 4 * Y), uint8_t(4 * X), uint8_t(4 * Y), uint8_t(D >= 1 ? 0 : 255 * (1 - D))});
    }
  modelfix::TTex T = modelfix::Texture32(Name, 64, 64, Texels);
  T.Mask = Name + "m";
  return T;
}

// A body square with its texture and a child frame carrying a second square.
Bytes Car() {
  modelfix::TModel M;
  M.Frames = {{"car"}, {"wheel", 0, {1.2f, -1, 0}}};
  M.Geometries = {modelfix::Square(0, 0, 1, "paint"), modelfix::Square(0, 0, 0.4f, "")};
  M.Atomics = {{0, 0}, {1, 1}};
  return modelfix::Model(M);
}

void AddEntry(TIMGArchive& A, const std::string& Name, const Bytes& B) {
  TMemoryStream S(B);
  A.AddFile(Name, S);
}

void AddEntry(TIMGV2Archive& A, const std::string& Name, const Bytes& B) {
  TMemoryStream S(B);
  A.AddFile(Name, S);
}

class TShots {
 public:
  TShots(const QString& Out, const QString& Files) : Out_(Out), Files_(Files) {}

  // A fresh main window at its starting size with File opened in it.
  void Start(const std::string& File) {
    F_ = std::make_unique<TAppForm>();
    F_->ParamStrings.clear();
    GLWindow->OnBuildModelList = [this] { F_->BuildModelList(); };
    F_->show();
    Settle();
    RunGuarded([this, &File] { F_->OpenInNewTab(Path(File)); });
    Settle();
  }
  // The main window (and the view window when it is shown) with a margin.
  void Shot(const char* Name) {
    Settle();
    QRect R = F_->frameGeometry();
    if (GLWindow && GLWindow->isVisible()) R |= GLWindow->frameGeometry();
    R.adjust(-20, -20, 20, 20);
    QGuiApplication::primaryScreen()
        ->grabWindow(0, R.x(), R.y(), R.width(), R.height())
        .save(Out_ + QLatin1Char('/') + QLatin1String(Name));
  }
  void End() {
    if (GLWindow) GLWindow->hide();
    F_.reset();
  }
  QString Path(const std::string& File) const { return Files_ + QLatin1Char('/') + QString::fromStdString(File); }
  std::string Path8(const std::string& File) const { return Path(File).toStdString(); }
  TAppForm& F() { return *F_; }

 private:
  QString Out_, Files_;
  std::unique_ptr<TAppForm> F_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  TApplication App(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Delvane"));
  const QString Out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(Out);
  QTemporaryDir Files;
  TAppForm::SetAppDir(Files.path());
  GLWindow = new TGLWindow;
  TShots S(Out, Files.path());

  const Bytes Txd = modelfix::Dictionary({Gradient("wall"), modelfix::SolidDxt1("paint", 200, 40, 30, 16, 16)});
  {
    TIMGV2Archive A(S.Path8("models.img"), true);
    AddEntry(A, "car.dff", Car());
    AddEntry(A, "cars.txd", Txd);
    AddEntry(A, "walk.ifp", ifptest::RichFixture());
    AddEntry(A, "a_rather_long_name.col", Bytes(3000, 1));
  }
  {
    TIMGArchive A(S.Path8("cars.img"), true);
    AddEntry(A, "car.dff", Car());
    AddEntry(A, "car.txd", Txd);
  }
  testutil::WriteFile(S.Path8("cars.txd"), Txd);
  testutil::WriteFile(S.Path8("car.dff"), Car());
  testutil::WriteFile(S.Path8("car.txd"), Txd);
  testutil::WriteFile(S.Path8("text.gxt"), gxttest::Layout2Fixture());
  testutil::WriteFile(S.Path8("man.ifp"), ifptest::RichFixture());

  // An archive with the info panel on, its dictionary entry previewed.
  S.Start("models.img");
  S.F().actViewInfoPanel->trigger();
  S.F().ActiveListView()->SelectRow(1);
  S.Shot("img-info.png");
  S.F().actViewInfoPanel->trigger();
  S.Shot("img-panel-off.png");
  S.End();

  // A dictionary: the first texture, then its alpha.
  S.Start("cars.txd");
  S.Shot("txd-colour.png");
  S.F().DrawControl->setCurrentIndex(1);
  S.Shot("txd-alpha.png");
  // The texture dialogs over it.
  S.F().ItemBox->setCurrentRow(0);
  S.F().updateActions();
  for (auto [Action, Name] : {std::pair{S.F().actTexAdd, "tex-add.png"}, std::pair{S.F().actTexAddwithA, "tex-addalpha.png"},
                              std::pair{S.F().actTexRename, "tex-rename.png"}}) {
    Action->trigger();
    S.Shot(Name);
    if (QWidget* D = QApplication::activeWindow(); D && D != &S.F()) D->close();
  }
  S.End();

  // A model entry of a version-1 archive in the view window.
  S.Start("cars.img");
  S.F().ActiveListView()->SelectRow(0);
  S.Shot("model.png");
  S.End();

  // A model file drawn in its tab, the view window a strip below; then its
  // tab closed and a model entry previewed.
  S.Start("car.dff");
  S.Shot("model-file.png");
  S.F().updateActions();
  S.F().actClose->trigger();
  RunGuarded([&S] { S.F().OpenInNewTab(S.Path("cars.img")); });
  S.F().ActiveListView()->SelectRow(0);
  S.Shot("model-after-file.png");
  S.End();

  // A layout-2 text table with its first table shown.
  S.Start("text.gxt");
  S.F().ItemBox->setCurrentRow(0);
  S.F().ItemBoxClick();
  S.Shot("gxt2.png");
  S.End();

  // An animation package with a key frame in the frame editor.
  S.Start("man.ifp");
  QTreeWidgetItem* Root = S.F().AnimView->topLevelItem(0);
  S.F().AnimView->setCurrentItem(Root->child(0));
  QTreeWidgetItem* Part = Root->child(0)->child(0);
  S.F().AnimView->setCurrentItem(Part);
  S.F().AnimView->expandItem(Part);
  S.F().AnimView->setCurrentItem(Part->child(1));
  S.Shot("ifp.png");
  S.End();

  delete GLWindow;
  GLWindow = nullptr;
  return 0;
}

// Shows each dialog of delv above its main window and grabs the screen:
// dialogs_shot <folder> writes newfile.png, choice.png, choice-gxt.png, options-<n>.png and
// about.png there. For looking at the windows under Xvfb.
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include "aboutdelv.h"
#include "catchpoint.h"
#include "choiceunit.h"
#include "delvOptions.h"
#include "delvunit.h"
#include "newfile.h"

namespace {

void Settle() {
  for (int I = 0; I < 20; ++I) {
    QCoreApplication::processEvents();
    QThread::msleep(15);
  }
}

// The window with a margin of the screen around it, and its top left corner
// four times enlarged, where an outline's fringe would show.
void Shot(const QString& File, QWidget* Around) {
  Settle();
  QRect R = Around->frameGeometry().adjusted(-40, -40, 40, 40);
  QPixmap P = QGuiApplication::primaryScreen()->grabWindow(0, R.x(), R.y(), R.width(), R.height());
  P.save(File);
  QString Zoom = File;
  Zoom.replace(QStringLiteral(".png"), QStringLiteral("-corner.png"));
  P.copy(30, 30, 90, 70).scaled(360, 280, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(Zoom);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QTemporaryDir Home;
  qputenv("XDG_DATA_HOME", Home.path().toLocal8Bit());
  TApplication App(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Delvane"));
  const QString Out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(Out);
  TAppForm::SetAppDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../mainapp"));
  TAppForm F;
  F.show();
  Settle();

  F.actNew->trigger();
  TNewFileForm* N = NewFileFormOf(&F);
  Shot(Out + QStringLiteral("/newfile.png"), N);
  N->NewTXDarMouseMove();
  N->NewTXDarClick();
  TChoiceForm* C = ChoiceFormOf(&F);
  Shot(Out + QStringLiteral("/choice.png"), C);
  N->NewGXTFileClick();
  Shot(Out + QStringLiteral("/choice-gxt.png"), C);
  C->close();
  N->close();

  F.actOptions->trigger();
  TOptionsForm* O = OptionsFormOf(&F);
  for (int P = 0; P < O->OptBox->count(); ++P) {
    O->OptBox->setCurrentRow(P);
    Shot(Out + QStringLiteral("/options-%1.png").arg(P), O);
  }
  O->hide();
  F.setEnabled(true);

  F.actAbout->trigger();
  Shot(Out + QStringLiteral("/about.png"), AboutFormOf(&F));
  AboutFormOf(&F)->close();
  return 0;
}

#include "shellopen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// An opener still running after this long has found a program: it runs it
// in the foreground, and its exit status comes when that program ends.
constexpr int kOpenerGrace = 3000;

class TDesktopShell : public TShell {
 public:
  bool OpenDocument(const QString& Path, const TOpenedFn& Done) override {
    QFileInfo Fi(Path);
    if (Path.isEmpty() || !Fi.exists()) return false;
    const QString Opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (Opener.isEmpty()) {
      // No opener to wait for: the platform's own way, which says only whether it started.
      const bool Started = QDesktopServices::openUrl(QUrl::fromLocalFile(Fi.absoluteFilePath()));
      if (Started && Done) QTimer::singleShot(0, qApp, [Done] { Done(true); });
      return Started;
    }
    auto* P = new QProcess(qApp);
    P->setProcessChannelMode(QProcess::ForwardedChannels);
    P->setStandardInputFile(QProcess::nullDevice());
    // Said once: at the opener's exit, or when it is still running after the grace time.
    auto Report = std::make_shared<TOpenedFn>(Done);
    auto Say = [Report](bool Opened) {
      if (!*Report) return;
      TOpenedFn Fn = std::move(*Report);
      *Report = nullptr;
      Fn(Opened);
    };
    QObject::connect(P, &QProcess::finished, P, [P, Say](int Code, QProcess::ExitStatus Status) {
      P->deleteLater();
      Say(Status == QProcess::NormalExit && Code == 0);
    });
    P->start(Opener, {Fi.absoluteFilePath()});
    if (!P->waitForStarted()) {
      *Report = nullptr;
      P->deleteLater();
      return false;
    }
    QTimer::singleShot(kOpenerGrace, P, [Say] { Say(true); });
    return true;
  }
  bool StartProgram(const QString& Program, const QStringList& Args) override {
    if (Program.isEmpty()) return false;
    return QProcess::startDetached(Program, Args);
  }
};

TDesktopShell DesktopShell;
TShell* Current = nullptr;

}  // namespace

TShell& Shell() { return Current ? *Current : DesktopShell; }
void SetShell(TShell* S) { Current = S; }

bool ShellOpen(const QString& Path, const QStringList& Args, const TOpenedFn& Done) {
  QFileInfo Fi(Path);
  if (Fi.isFile() && Fi.isExecutable()) return Shell().StartProgram(Fi.absoluteFilePath(), Args);
  return Shell().OpenDocument(Path, Done);
}

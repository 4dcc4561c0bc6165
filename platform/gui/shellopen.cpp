#include "shellopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

class TDesktopShell : public TShell {
 public:
  bool OpenDocument(const QString& Path) override {
    QFileInfo Fi(Path);
    if (Path.isEmpty() || !Fi.exists()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Fi.absoluteFilePath()));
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

bool ShellOpen(const QString& Path, const QStringList& Args) {
  QFileInfo Fi(Path);
  if (Fi.isFile() && Fi.isExecutable()) return Shell().StartProgram(Fi.absoluteFilePath(), Args);
  return Shell().OpenDocument(Path);
}

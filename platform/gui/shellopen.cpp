#include "shellopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

class TDesktopShell : public TShell {
 public:
  bool Open(const QString& Path, const QStringList& Args) override {
    if (Path.isEmpty()) return false;
    QFileInfo Fi(Path);
    if (Fi.isFile() && Fi.isExecutable()) return QProcess::startDetached(Fi.absoluteFilePath(), Args);
    if (!Fi.exists()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Fi.absoluteFilePath()));
  }
};

TDesktopShell DesktopShell;
TShell* Current = nullptr;

}  // namespace

TShell& Shell() { return Current ? *Current : DesktopShell; }
void SetShell(TShell* S) { Current = S; }

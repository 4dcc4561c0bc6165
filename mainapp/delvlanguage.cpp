// The menus that come from files beside the program: languages, help
// documents and the configured tools.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "catchpoint.h"
#include "delvunit.h"
#include "inifile.h"
#include "prompts.h"
#include "shellopen.h"

namespace {

QString Text8(const std::string& S) { return QString::fromLocal8Bit(S.data(), static_cast<qsizetype>(S.size())); }

// The files of Folder with extension Ext (with its dot), any letter case,
// hidden ones too, in name order.
QFileInfoList FilesOf(const QString& Folder, const QString& Ext) {
  return QDir(Folder).entryInfoList({QLatin1Char('*') + Ext}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Base + Ext in Folder; a file whose extension differs only in letter case
// counts too, as the menus list such files.
QString FileOf(const QString& Folder, const QString& Base, const QString& Ext) {
  const QString Exact = Folder + QLatin1Char('/') + Base + Ext;
  if (QFileInfo(Exact).isFile()) return Exact;
  for (const QFileInfo& Fi : FilesOf(Folder, Ext))
    if (Fi.fileName().chopped(Ext.size()) == Base) return Fi.filePath();
  return QString();
}

// The name shown by a file of the menus: its name without the last four
// characters (the extension with its dot).
QString ItemName(const QFileInfo& Fi) { return Fi.fileName().chopped(4); }

QString LanguageFolder() { return TAppForm::AppDir() + QStringLiteral("/language"); }
QString HelpFolder() { return TAppForm::AppDir() + QStringLiteral("/help"); }

// A path's folder: up to its last separator, which only the root keeps.
QString FolderOf(const QString& Path) {
  int P = Path.lastIndexOf(QLatin1Char('/'));
  if (P < 0) return QString();
  return P == 0 ? QStringLiteral("/") : Path.left(P);
}

}  // namespace

void TAppForm::LoadLanguage(const QString& Name) {
  LanguageName = Name;
  if (Name.isEmpty()) return;
  const QString Path = FileOf(LanguageFolder(), Name, QStringLiteral(".lng"));
  if (Path.isEmpty()) return;
  TIniFile Ini(PathBytes(Path));
  const std::vector<std::string> Sections = Ini.ReadSections();
  for (size_t I = 0; I < Sections.size(); ++I) {
    const auto Entries = Ini.ReadSectionValues(Sections[I]);
    if (I < Headings.size()) Headings[I]->setTitle(Text8(Sections[I]));
    for (const auto& [Key, Value] : Entries) {
      const QString K = Text8(Key);
      for (QAction* A : Actions)
        if (A->objectName() == K) A->setText(Text8(Value));
    }
  }
}

void TAppForm::LoadLanguageMenu() {
  for (const QFileInfo& Fi : FilesOf(LanguageFolder(), QStringLiteral(".lng"))) {
    QAction* Item = Language1->addAction(EscapeHotKeys(ItemName(Fi)));
    connect(Item, &QAction::triggered, this, [this, Item] {
      RunGuarded([this, Item] { LanguageItemClick(Item); });
      ScheduleUpdate();
    });
  }
}

void TAppForm::LanguageItemClick(QAction* Item) { LoadLanguage(StripHotKeys(Item->text())); }

void TAppForm::LoadHelpMenu() {
  for (const QString& Ext : {QStringLiteral(".txt"), QStringLiteral(".doc")})
    for (const QFileInfo& Fi : FilesOf(HelpFolder(), Ext)) {
      QAction* Item = Help2->addAction(EscapeHotKeys(ItemName(Fi)));
      connect(Item, &QAction::triggered, this, [this, Item] {
        RunGuarded([this, Item] { helpitemClick(Item); });
        ScheduleUpdate();
      });
    }
}

void TAppForm::helpitemClick(QAction* Item) {
  const QString Name = StripHotKeys(Item->text());
  // Each form of the document that is there; the others are skipped.
  for (const QString& Ext : {QStringLiteral(".txt"), QStringLiteral(".doc"), QStringLiteral(".pdf")}) {
    const QString Path = FileOf(HelpFolder(), Name, Ext);
    if (!Path.isEmpty()) ShellOpenDocument(Path);
  }
}

void TAppForm::ExecuteToolClick(QAction* Item) {
  // The tool's name as it was read; a caption may have gained a hot-key mark.
  const QString Name = Item->data().isValid() ? Item->data().toString() : StripHotKeys(Item->text());
  std::unique_ptr<TIniFile> Own;
  TIniFile* Ini = SettingsIni.get();
  if (!Ini) Ini = (Own = std::make_unique<TIniFile>(PathBytes(AppDir() + QStringLiteral("/setting.ini")))).get();
  QString Program;
  bool Found = false;
  for (const auto& [Key, Value] : Ini->ReadSectionValues("TOOLS"))
    if (!Found && ini::SameText(Key, Name.toLocal8Bit().toStdString())) {
      Program = Text8(Value);
      Found = true;
    }
  if (!Found || Program.isEmpty()) {
    ShowMessage(QStringLiteral("The tool \"%1\" is no longer set in the TOOLS section of %2.")
                    .arg(Name, AppDir() + QStringLiteral("/setting.ini")));
    return;
  }
  const QString Folder = FolderOf(Program);
  if (!ShellOpen(Program, Folder.isEmpty() ? QStringList() : QStringList{Folder}))
    ShowMessage(QStringLiteral("The tool \"%1\" could not be started: \"%2\" is no program or document that can be "
                               "opened. Please check its path in the TOOLS section of %3.")
                    .arg(Name, Program, AppDir() + QStringLiteral("/setting.ini")));
}

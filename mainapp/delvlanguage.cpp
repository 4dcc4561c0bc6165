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
#include "stream.h"

namespace {

QString Text8(const std::string& S) { return QString::fromLocal8Bit(S.data(), static_cast<qsizetype>(S.size())); }

// Windows-1252 where it differs from Latin-1 (0x80 to 0x9F); the five bytes
// it leaves undefined keep their C1 code points.
QString FromWindows1252(const std::string& S) {
  static const char16_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString R;
  R.reserve(static_cast<qsizetype>(S.size()));
  for (unsigned char C : S) R += QChar(C >= 0x80 && C < 0xA0 ? High[C - 0x80] : char16_t(C));
  return R;
}

// A language file is ANSI text: read as UTF-8 when the whole file is valid
// UTF-8, else as Windows-1252.
std::function<QString(const std::string&)> LanguageText(const std::string& Path) {
  auto Utf8 = [](const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); };
  TMemoryStream File;
  try {
    File.LoadFromFile(Path);
  } catch (const std::exception&) {
    return Utf8;  // a file that cannot be read renames nothing
  }
  const QByteArrayView Bytes(reinterpret_cast<const char*>(File.Memory()), static_cast<qsizetype>(File.GetSize()));
  if (QUtf8StringView(Bytes).isValidUtf8()) return Utf8;
  return FromWindows1252;
}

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
  const auto Text = LanguageText(PathBytes(Path));
  const std::vector<std::string> Sections = Ini.ReadSections();
  for (size_t I = 0; I < Sections.size(); ++I) {
    const auto Entries = Ini.ReadSectionValues(Sections[I]);
    if (I < Headings.size()) Headings[I]->setTitle(Text(Sections[I]));
    for (const auto& [Key, Value] : Entries) {
      const QString K = Text(Key);
      for (QAction* A : Actions)
        if (A->objectName() == K) A->setText(Text(Value));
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
    if (Path.isEmpty()) continue;
    const auto NotOpened = [Path] {
      ShowMessage(QStringLiteral("No program on this desktop is set up to open \"") + Path +
                  QStringLiteral("\".\n\nOpen it from its folder with a program of your choice."));
    };
    // The desktop's opener answers later; the window goes on meanwhile.
    if (!ShellOpenDocument(Path, [NotOpened](bool Opened) {
          if (!Opened) RunGuarded(NotOpened);
        }))
      NotOpened();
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
  const QString Setting = AppDir() + QStringLiteral("/setting.ini");
  const auto NotStarted = [Name, Program, Setting] {
    ShowMessage(QStringLiteral("The tool \"%1\" could not be started: \"%2\" is no program or document that can be "
                               "opened. Please check its path in the TOOLS section of %3.")
                    .arg(Name, Program, Setting));
  };
  // A document named as a tool goes to the desktop's opener, which answers later.
  if (!ShellOpen(Program, Folder.isEmpty() ? QStringList() : QStringList{Folder}, [NotStarted](bool Opened) {
        if (!Opened) RunGuarded(NotStarted);
      }))
    NotStarted();
}

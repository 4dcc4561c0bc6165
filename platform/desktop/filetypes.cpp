/*
 * Registers a file type for a program under the user's XDG data folder. It writes PNG icons in
 * each size, a shared-mime-info package and a hidden desktop entry listing the program's MIME
 * types, and it puts the program first in mimeapps.list. Every write goes through WriteIfChanged,
 * so files that already hold the right bytes are left alone, and Register and Unregister return
 * whether any file changed. Key files are edited line by line through TKeyFile, so the lines this
 * code does not change keep their form. Refresh is separate from Register and Unregister: it runs
 * the system database tools over the data folder.
 */
#include "filetypes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "exceptions.h"
#include "savefile.h"

namespace {

// Converts the path to the file system's 8-bit encoding for the std::string file calls.
std::string Local(const QString& S) { return QFile::encodeName(S).toStdString(); }

[[noreturn]] void Fail(const QString& Text) { throw Exception(Text.toLocal8Bit().toStdString()); }

// A file that is absent or cannot be opened reads as empty, the same as an empty file.
QByteArray ReadAll(const QString& Path) {
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly)) return QByteArray();
  return F.readAll();
}

// Writes Data as Path unless the file already holds exactly that.
bool WriteIfChanged(const QString& Path, const QByteArray& Data) {
  QFileInfo Fi(Path);
  // Comparing the contents first avoids a write and reports false, so a caller's Changed stays
  // false.
  if (Fi.isFile() && ReadAll(Path) == Data) return false;
  if (!QDir().mkpath(Fi.absolutePath()))
    Fail(QStringLiteral("Cannot create the folder \"%1\".").arg(Fi.absolutePath()));
  SaveFileWhole(Local(Path), Data.constData(), Data.size());
  return true;
}

bool RemoveIfThere(const QString& Path) {
  const std::string P = Local(Path);
  // ENOENT means there was nothing to remove. errno is read before any other call can change it.
  if (std::remove(P.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  Fail(QStringLiteral("Cannot remove \"%1\". %2").arg(Path, QString::fromLocal8Bit(std::strerror(errno))));
}

QString XmlEscaped(const QString& S) { return S.toHtmlEscaped(); }

// A value of a desktop file: no line breaks, backslashes escaped.
QString KeyFileValue(const QString& S, const QString& What) {
  // A line break would end the key's line and start a new line in the key file.
  if (S.contains(QLatin1Char('\n')) || S.contains(QLatin1Char('\r')))
    Fail(QStringLiteral("%1 \"%2\" holds a line break and cannot be written into a desktop entry.").arg(What, S));
  QString R = S;
  // Backslashes are doubled because desktop entry values use the backslash as an escape.
  R.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return R;
}

// Picks the icon whose width is exactly Size, else the smallest one wider than Size, else the
// widest one. For widths 16, 48 and 256 with Size 32: 16 is taken first, 48 replaces it, and 256
// is not narrower than 48, so 48 is scaled down to 32.
QByteArray Png(const QList<QImage>& Icons, int Size) {
  QImage Best;
  for (const QImage& I : Icons) {
    if (I.isNull()) continue;
    if (I.width() == Size) {
      Best = I;
      break;
    }
    bool Larger = I.width() > Size;
    if (Best.isNull() || (Larger && (Best.width() < Size || I.width() < Best.width())) ||
        (!Larger && Best.width() < I.width()))
      Best = I;
  }
  // With no usable image the result is empty, and Register then writes no icon of that size.
  if (Best.isNull()) return QByteArray();
  // Only the width is compared when choosing, so an image that is not square is stretched to
  // square.
  if (Best.width() != Size || Best.height() != Size)
    Best = Best.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray Data;
  QBuffer B(&Data);
  B.open(QIODevice::WriteOnly);
  Best.convertToFormat(QImage::Format_ARGB32).save(&B, "PNG");
  return Data;
}

// ---- a key file (desktop entries, mimeapps.list) edited line by line, so
// every line this layer does not change stays as it was.

struct TKeyFile {
  // The text split at '\n', without the final break.
  QStringList Lines;
  // Whether the text ended with a newline. Bytes restores it.
  bool FinalBreak = true;

  static TKeyFile Read(const QString& Path) {
    TKeyFile K;
    QString Text = QString::fromUtf8(ReadAll(Path));
    // An absent or empty file gives no lines, with FinalBreak left true.
    if (Text.isEmpty()) return K;
    K.FinalBreak = Text.endsWith(QLatin1Char('\n'));
    // Chopping the break keeps split from adding an empty last line.
    if (K.FinalBreak) Text.chop(1);
    K.Lines = Text.split(QLatin1Char('\n'));
    return K;
  }
  QByteArray Bytes() const {
    // A key file with no lines is written as zero bytes.
    if (Lines.isEmpty()) return QByteArray();
    return (Lines.join(QLatin1Char('\n')) + (FinalBreak ? QStringLiteral("\n") : QString())).toUtf8();
  }
  static bool IsHeader(const QString& Line) {
    QString T = Line.trimmed();
    return T.startsWith(QLatin1Char('[')) && T.endsWith(QLatin1Char(']'));
  }
  // [first line after the header, end) of the section; -1 when missing.
  std::pair<int, int> Section(const QString& Name) const {
    const QString Header = QLatin1Char('[') + Name + QLatin1Char(']');
    // Only the first section with this header is found.
    for (int I = 0; I < Lines.size(); ++I)
      if (Lines[I].trimmed() == Header) {
        int E = I + 1;
        while (E < Lines.size() && !IsHeader(Lines[E])) ++E;
        return {I + 1, E};
      }
    return {-1, -1};
  }
  // The I >= 0 test makes a missing section, (-1, -1), find nothing. Comment lines, and lines with
  // no '=' or with '=' first, are skipped. The first match wins.
  int Key(std::pair<int, int> S, const QString& Name) const {
    for (int I = S.first; I >= 0 && I < S.second; ++I) {
      int Eq = Lines[I].indexOf(QLatin1Char('='));
      if (Eq > 0 && !Lines[I].trimmed().startsWith(QLatin1Char('#')) && Lines[I].left(Eq).trimmed() == Name) return I;
    }
    return -1;
  }
  QString Value(const QString& SectionName, const QString& Name) const {
    int I = Key(Section(SectionName), Name);
    // The value is whatever follows the first '=', trimmed. A missing key gives an empty QString.
    return I < 0 ? QString() : Lines[I].mid(Lines[I].indexOf(QLatin1Char('=')) + 1).trimmed();
  }
  // Edits the ";"-separated list of Name; an emptied list loses its line.
  void EditList(const QString& SectionName, const QString& Name, const std::function<void(QStringList&)>& Edit) {
    auto S = Section(SectionName);
    int I = Key(S, Name);
    QStringList L;
    // Empty items are dropped, so "a.desktop;;b.desktop;" gives the list a.desktop, b.desktop.
    if (I >= 0)
      for (const QString& V : Lines[I].mid(Lines[I].indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(';')))
        if (!V.trimmed().isEmpty()) L << V.trimmed();
    const QStringList Before = L;
    Edit(L);
    // When Edit leaves an existing list as it was, the line is not rewritten and keeps its
    // spacing.
    if (I >= 0 && L == Before) return;
    // The list is written with a trailing ';', as in "Name=a;b;".
    const QString Line = Name + QLatin1Char('=') + L.join(QLatin1Char(';')) + QLatin1Char(';');
    if (I >= 0) {
      if (L.isEmpty()) Lines.removeAt(I);
      else Lines[I] = Line;
      return;
    }
    // A missing key with an empty list adds nothing, not even its section.
    if (L.isEmpty()) return;
    // A missing section is appended at the end after a blank line, and the file then ends with a
    // newline.
    if (S.first < 0) {
      if (!Lines.isEmpty() && !Lines.last().trimmed().isEmpty()) Lines << QString();
      Lines << QLatin1Char('[') + SectionName + QLatin1Char(']') << Line;
      FinalBreak = true;
      return;
    }
    // The key goes after the section's last non-blank line, so blank lines before the next header
    // stay below it. A section holding only blank lines gets the key right after its header.
    int At = S.second;
    while (At > S.first && Lines[At - 1].trimmed().isEmpty()) --At;
    Lines.insert(At, Line);
  }
};

const QString DefaultApps = QStringLiteral("Default Applications");
const QString AddedApps = QStringLiteral("Added Associations");

QString EntryName(const TDesktopProgram& P) { return P.Id + QStringLiteral(".desktop"); }

// The MimeType list of an existing entry. An absent entry gives an empty list.
QStringList EntryTypes(const QString& EntryPath) {
  QStringList L;
  for (const QString& V : TKeyFile::Read(EntryPath).Value(QStringLiteral("Desktop Entry"), QStringLiteral("MimeType"))
                              .split(QLatin1Char(';')))
    if (!V.trimmed().isEmpty()) L << V.trimmed();
  return L;
}

// The whole entry is rebuilt from P and Types each time. Exec passes one file as %f, and Icon
// names the apps icon that Register writes under P.Id.
QByteArray DesktopEntry(const TDesktopProgram& P, const QStringList& Types) {
  QString S;
  S += QStringLiteral("[Desktop Entry]\n");
  S += QStringLiteral("Type=Application\n");
  S += QStringLiteral("Name=") + KeyFileValue(P.Name, QStringLiteral("The name")) + QLatin1Char('\n');
  S += QStringLiteral("Exec=") + DesktopExecArgument(P.Path) + QStringLiteral(" %f\n");
  S += QStringLiteral("Icon=") + KeyFileValue(P.Id, QStringLiteral("The name")) + QLatin1Char('\n');
  S += QStringLiteral("Terminal=false\n");
  // The entry is there for the associations; it adds nothing to the menus.
  S += QStringLiteral("NoDisplay=true\n");
  S += QStringLiteral("MimeType=") + Types.join(QLatin1Char(';')) + QStringLiteral(";\n");
  return S.toUtf8();
}

// One shared-mime-info package for one type: its comment, its icon name and one glob.
QByteArray Package(const TDesktopFileType& T) {
  QString S;
  S += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  S += QStringLiteral("<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
  S += QStringLiteral("  <mime-type type=\"%1\">\n").arg(XmlEscaped(T.MimeType));
  S += QStringLiteral("    <comment>%1</comment>\n").arg(XmlEscaped(T.Comment));
  S += QStringLiteral("    <icon name=\"%1\"/>\n").arg(XmlEscaped(TDesktopStore::TypeIconName(T)));
  // Above the default weight of 50: the association wins over a system type
  // that claims the same extension (disk images, camera raw files).
  S += QStringLiteral("    <glob pattern=\"%1\" weight=\"60\"/>\n").arg(XmlEscaped(T.Glob));
  S += QStringLiteral("  </mime-type>\n");
  S += QStringLiteral("</mime-info>\n");
  return S.toUtf8();
}

}  // namespace

// Example: "/x$y" becomes "/x\$y" after the shell-style quoting, then "/x\\$y" after the key-file
// escape, giving "\"/x\\$y\"". A '%' is doubled, so "/a%b" gives "\"/a%%b\"".
QString DesktopExecArgument(const QString& Path) {
  if (Path.contains(QLatin1Char('\n')) || Path.contains(QLatin1Char('\r')))
    Fail(QStringLiteral("The program path \"%1\" holds a line break and cannot be written into a desktop entry.")
             .arg(Path));
  QString Q;
  for (QChar C : Path) {
    if (C == QLatin1Char('"') || C == QLatin1Char('`') || C == QLatin1Char('$') || C == QLatin1Char('\\'))
      Q += QLatin1Char('\\');
    Q += C;
  }
  // Doubling '%' keeps a '%' in the path from being read as an Exec field code such as %f.
  Q.replace(QLatin1Char('%'), QStringLiteral("%%"));
  // The key file's own escape comes on top of the quoting.
  Q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return QLatin1Char('"') + Q + QLatin1Char('"');
}

TDesktopStore::TDesktopStore(QString DataHome) : DataHome_(std::move(DataHome)) {}

QString TDesktopStore::UserDataHome() {
  QString D = qEnvironmentVariable("XDG_DATA_HOME");
  // XDG_DATA_HOME is used only when it is set and absolute; a relative value falls back to
  // ~/.local/share.
  if (!D.isEmpty() && QDir::isAbsolutePath(D)) return QDir::cleanPath(D);
  return QDir::homePath() + QStringLiteral("/.local/share");
}

// "application/x-foo" becomes "application-x-foo". The result is the type's icon name and part of
// the package file name.
QString TDesktopStore::TypeIconName(const TDesktopFileType& Type) {
  QString N = Type.MimeType;
  N.replace(QLatin1Char('/'), QLatin1Char('-'));
  return N;
}

// There is one package per program and type: Id "prog" with application/x-foo gives
// mime/packages/prog-application-x-foo.xml.
QString TDesktopStore::PackagePath(const TDesktopProgram& Program, const TDesktopFileType& Type) const {
  return DataHome_ + QStringLiteral("/mime/packages/") + Program.Id + QLatin1Char('-') + TypeIconName(Type) +
         QStringLiteral(".xml");
}

QString TDesktopStore::DesktopEntryPath(const TDesktopProgram& Program) const {
  return DataHome_ + QStringLiteral("/applications/") + EntryName(Program);
}

QString TDesktopStore::MimeAppsPath() const { return DataHome_ + QStringLiteral("/applications/mimeapps.list"); }

// Size 48 with context "apps" gives icons/hicolor/48x48/apps/<IconName>.png.
QString TDesktopStore::IconPath(const QString& Context, const QString& IconName, int Size) const {
  return DataHome_ + QStringLiteral("/icons/hicolor/%1x%1/").arg(Size) + Context + QLatin1Char('/') + IconName +
         QStringLiteral(".png");
}

bool TDesktopStore::Register(const TDesktopProgram& Program, const TDesktopFileType& Type) {
  bool Changed = false;
  // The program icon is written again for every type registered, but WriteIfChanged makes the
  // repeat a no-op.
  for (int Size : IconSizes) {
    QByteArray TypeIcon = Png(Type.Icons, Size);
    if (!TypeIcon.isEmpty())
      Changed |= WriteIfChanged(IconPath(QStringLiteral("mimetypes"), TypeIconName(Type), Size), TypeIcon);
    QByteArray AppIcon = Png(Program.Icons, Size);
    if (!AppIcon.isEmpty()) Changed |= WriteIfChanged(IconPath(QStringLiteral("apps"), Program.Id, Size), AppIcon);
  }
  Changed |= WriteIfChanged(PackagePath(Program, Type), Package(Type));

  // The types the entry already lists are kept, and this one is added once, so one entry covers
  // every type registered for the program.
  QStringList Types = EntryTypes(DesktopEntryPath(Program));
  if (!Types.contains(Type.MimeType)) Types << Type.MimeType;
  Changed |= WriteIfChanged(DesktopEntryPath(Program), DesktopEntry(Program, Types));

  TKeyFile Apps = TKeyFile::Read(MimeAppsPath());
  const QString Ours = EntryName(Program);
  // This program first; others the user chose stay behind it.
  Apps.EditList(DefaultApps, Type.MimeType, [&](QStringList& L) {
    L.removeAll(Ours);
    L.prepend(Ours);
  });
  Apps.EditList(AddedApps, Type.MimeType, [&](QStringList& L) {
    if (!L.contains(Ours)) L << Ours;
  });
  Changed |= WriteIfChanged(MimeAppsPath(), Apps.Bytes());
  return Changed;
}

bool TDesktopStore::Unregister(const TDesktopProgram& Program, const TDesktopFileType& Type) {
  // Icons written by Register stay in place.
  bool Changed = RemoveIfThere(PackagePath(Program, Type));

  const QString Entry = DesktopEntryPath(Program);
  if (QFileInfo(Entry).isFile()) {
    QStringList Types = EntryTypes(Entry);
    // The entry is changed only when it listed the type. Removing its last type deletes the entry.
    if (Types.removeAll(Type.MimeType) > 0) {
      if (Types.isEmpty()) Changed |= RemoveIfThere(Entry);
      else Changed |= WriteIfChanged(Entry, DesktopEntry(Program, Types));
    }
  }

  // mimeapps.list is edited only when it exists, so none is created here. Lines emptied by the
  // removal are dropped.
  if (QFileInfo(MimeAppsPath()).isFile()) {
    TKeyFile Apps = TKeyFile::Read(MimeAppsPath());
    const QString Ours = EntryName(Program);
    for (const QString& S : {DefaultApps, AddedApps})
      Apps.EditList(S, Type.MimeType, [&](QStringList& L) { L.removeAll(Ours); });
    Changed |= WriteIfChanged(MimeAppsPath(), Apps.Bytes());
  }
  return Changed;
}

bool TDesktopStore::IsRegistered(const TDesktopProgram& Program, const TDesktopFileType& Type) const {
  // Only the package file is checked; the desktop entry and mimeapps.list are not read.
  return QFileInfo(PackagePath(Program, Type)).isFile();
}

QStringList TDesktopStore::Refresh() const {
  QStringList Ran;
  // A tool runs only when it is found on the PATH and its folder exists. Ran collects the tools
  // that finished with exit code 0.
  auto Run = [&Ran](const QString& Tool, const QString& Dir) {
    const QString Exe = QStandardPaths::findExecutable(Tool);
    if (Exe.isEmpty() || !QFileInfo(Dir).isDir()) return;
    QProcess P;
    // Merging the channels lets a failure message carry the tool's error output.
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Exe, {Dir});
    // After a two-minute timeout the process is killed and reaped before the error is raised.
    if (!P.waitForFinished(120000)) {
      P.kill();
      P.waitForFinished();
      Fail(QStringLiteral("%1 did not finish on \"%2\".").arg(Tool, Dir));
    }
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
      Fail(QStringLiteral("%1 failed on \"%2\": %3").arg(Tool, Dir, QString::fromLocal8Bit(P.readAll()).trimmed()));
    Ran << Tool;
  };
  // The MIME database is rebuilt before the desktop database.
  Run(QStringLiteral("update-mime-database"), DataHome_ + QStringLiteral("/mime"));
  Run(QStringLiteral("update-desktop-database"), DataHome_ + QStringLiteral("/applications"));
  return Ran;
}

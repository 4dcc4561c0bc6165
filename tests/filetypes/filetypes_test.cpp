// File-type registration in a private freedesktop store: the files written
// for each type, idempotence, and that only this program's part is removed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <map>
#include <memory>

#include "delvres.h"
#include "delvunit.h"
#include "exceptions.h"
#include "filetypes.h"
#include "testutil.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

// Returns an empty array when the file cannot be opened, so a missing file reads as no text rather
// than failing the test here.
QByteArray Read(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Parent folders are made first so a file can be placed deep in a fresh store. A failed open ends
// only this helper through the fatal assertion; the calling test still records the failure.
void Write(const QString& Path, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  F.write(Data);
}

// Every file of the store with its bytes, the caches of the desktop tools
// left out (they may write their own time stamps).
std::map<QString, QByteArray> Snapshot(const QString& Root) {
  // Keyed by path relative to the store, so two snapshots of the same store compare file by file.
  std::map<QString, QByteArray> M;
  // QDir::Hidden also collects dot files, so none of them escape the comparison.
  QDirIterator It(Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (It.hasNext()) {
    QString P = It.next();
    // Strips the root and its separator: with Root "/t/h", "/t/h/mime/packages/x.xml" becomes
    // "mime/packages/x.xml".
    QString Rel = P.mid(Root.size() + 1);
    // Keeps packages, icons, the program's entry, the defaults list and the foreign entry written
    // by one test. Generated files such as mime/globs2 and applications/mimeinfo.cache fall
    // outside every prefix and are never compared.
    bool Ours = Rel.startsWith(QLatin1String("mime/packages/")) || Rel.startsWith(QLatin1String("icons/")) ||
                Rel == QLatin1String("applications/delv.desktop") || Rel == QLatin1String("applications/mimeapps.list") ||
                Rel.startsWith(QLatin1String("applications/other"));
    if (Ours) M[Rel] = Read(P);
  }
  return M;
}

// One registrable type: the extension handed to RegisterFileType, the MIME type and glob expected
// in its package, and the icon group whose images must match the written icons.
struct TTypeCase {
  const char* Ext;
  const char* Mime;
  const char* Glob;
  int Icon;
};

// The seven types the program registers. RAW uses the sound bank's group, SFX_ICON, rather than
// its own name.
const TTypeCase Types[] = {
    {"COL", "application/x-delv-col", "*.col", COL_ICON}, {"DFF", "application/x-delv-dff", "*.dff", DFF_ICON},
    {"GXT", "application/x-delv-gxt", "*.gxt", GXT_ICON}, {"IFP", "application/x-delv-ifp", "*.ifp", IFP_ICON},
    {"IMG", "application/x-delv-img", "*.img", IMG_ICON}, {"RAW", "application/x-delv-raw", "*.raw", SFX_ICON},
    {"TXD", "application/x-delv-txd", "*.txd", TXD_ICON},
};

// Each test gets a private temporary store as XDG_DATA_HOME and a program folder inside it, so
// registrations from one test never reach another.
class FileTypes : public ::testing::Test {
 protected:
  testutil::TempDir Home;
  QByteArray SavedHome;
  std::unique_ptr<TAppForm> F;
  QString D;

  // The saved value is restored in TearDown. The store and program folder are set before the form
  // is made, so the form is created with them already in place.
  void SetUp() override {
    SavedHome = qgetenv("XDG_DATA_HOME");
    D = Q(Home.Path());
    qputenv("XDG_DATA_HOME", D.toLocal8Bit());
    TAppForm::SetAppDir(D + QStringLiteral("/program"));
    F = std::make_unique<TAppForm>();
  }
  // Undoes SetUp in reverse: the form goes first, then the program folder is cleared and the
  // variable restored.
  void TearDown() override {
    F.reset();
    TAppForm::SetAppDir(QString());
    qputenv("XDG_DATA_HOME", SavedHome);
  }
  QString MimeApps() const { return D + QStringLiteral("/applications/mimeapps.list"); }
  QString Entry() const { return D + QStringLiteral("/applications/delv.desktop"); }
  // For "TXD" this yields D + "/mime/packages/delv-application-x-delv-txd.xml".
  QString Package(const char* Ext) const {
    return D + QStringLiteral("/mime/packages/delv-application-x-delv-") + QString::fromLatin1(Ext).toLower() +
           QStringLiteral(".xml");
  }
  void RegisterAll(bool Register) {
    for (const auto& T : Types) F->RegisterFileType(QString::fromLatin1(T.Ext), Register);
  }
};

}  // namespace

TEST_F(FileTypes, EachTypeGetsItsPackageIconsEntryAndDefault) {
  RegisterAll(true);
  // The quoted program path followed by the field code for one file, as the entry's Exec line must
  // hold it.
  const QString Exec = DesktopExecArgument(QCoreApplication::applicationFilePath()) + QStringLiteral(" %f");
  QStringList AllMimes;
  for (const auto& T : Types) {
    SCOPED_TRACE(T.Ext);
    const QString Mime = QString::fromLatin1(T.Mime);
    AllMimes << Mime;
    EXPECT_TRUE(F->FileTypeRegistered(QString::fromLatin1(T.Ext)));
    const QString Pkg = QString::fromUtf8(Read(Package(T.Ext)));
    EXPECT_TRUE(Pkg.contains(QStringLiteral("<mime-type type=\"%1\">").arg(Mime)));
    EXPECT_TRUE(Pkg.contains(QStringLiteral("<glob pattern=\"%1\" weight=\"60\"/>").arg(QLatin1String(T.Glob))));
    // "application/x-delv-col" becomes "application-x-delv-col", the name used for the package
    // icon and the PNG files.
    const QString IconName = QString(Mime).replace('/', '-');
    EXPECT_TRUE(Pkg.contains(QStringLiteral("<icon name=\"%1\"/>").arg(IconName)));
    // Every size must exist, be exactly square at that size, and carry the type's own pixels.
    for (int Size : {16, 32, 48}) {
      QImage I(D + QStringLiteral("/icons/hicolor/%1x%1/mimetypes/%2.png").arg(Size).arg(IconName));
      ASSERT_FALSE(I.isNull()) << Size;
      EXPECT_EQ(I.size(), QSize(Size, Size));
      // The type's own icon group: RAW shows the sound bank's, not MAINICON.
      EXPECT_EQ(I.convertToFormat(QImage::Format_ARGB32),
                IconImage(T.Icon, Size).convertToFormat(QImage::Format_ARGB32));
    }
    const QString Apps = QString::fromUtf8(Read(MimeApps()));
    // Two matches: one in [Default Applications] and one in [Added Associations].
    EXPECT_EQ(Apps.count(Mime + QStringLiteral("=delv.desktop;")), 2) << Apps.toStdString();
  }
  // Without this, the RAW comparison above could pass even if the main icon were written.
  EXPECT_NE(IconImage(SFX_ICON, 32), IconImage(MAINICON, 32));
  EXPECT_FALSE(QImage(D + QStringLiteral("/icons/hicolor/32x32/apps/delv.png")).isNull());
  const QString E = QString::fromUtf8(Read(Entry()));
  EXPECT_TRUE(E.startsWith(QStringLiteral("[Desktop Entry]\n")));
  EXPECT_TRUE(E.contains(QStringLiteral("\nExec=") + Exec + QLatin1Char('\n'))) << E.toStdString();
  EXPECT_TRUE(E.contains(QStringLiteral("\nMimeType=") + AllMimes.join(';') + QStringLiteral(";\n")));
  EXPECT_TRUE(E.contains(QStringLiteral("\nIcon=delv\n")));
  const QString Apps = QString::fromUtf8(Read(MimeApps()));
  EXPECT_TRUE(Apps.startsWith(QStringLiteral("[Default Applications]\n")));
  EXPECT_TRUE(Apps.contains(QStringLiteral("\n\n[Added Associations]\n")));

  // The desktop's own tools read what was written, where they are installed.
  if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
    // update-mime-database writes weight:type:glob lines, for example
    // "60:application/x-delv-col:*.col", so this checks that the weight-60 globs were read.
    const QString Globs = QString::fromUtf8(Read(D + QStringLiteral("/mime/globs2")));
    for (const auto& T : Types)
      EXPECT_TRUE(Globs.contains(QStringLiteral("60:%1:%2").arg(QLatin1String(T.Mime), QLatin1String(T.Glob))))
          << Globs.toStdString();
  }
  if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
    // Checks one type only, as a sign that update-desktop-database read the entry.
    const QString Cache = QString::fromUtf8(Read(D + QStringLiteral("/applications/mimeinfo.cache")));
    EXPECT_TRUE(Cache.contains(QStringLiteral("application/x-delv-txd=delv.desktop;"))) << Cache.toStdString();
  }
  const QString Validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (!Validate.isEmpty()) {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Validate, {Entry()});
    // Waits up to 30 seconds; the validator's merged output becomes the failure message.
    ASSERT_TRUE(P.waitForFinished(30000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
  }
}

TEST_F(FileTypes, RegisteringTwiceGivesTheSameFilesAsOnce) {
  RegisterAll(true);
  const auto Once = Snapshot(D);
  ASSERT_FALSE(Once.empty());
  RegisterAll(true);
  EXPECT_EQ(Snapshot(D), Once);
  // The store itself reports that nothing changed, so no tool runs again.
  TDesktopProgram P;
  // Builds the same program and COL type that RegisterFileType writes. Register returns false here
  // because the store already holds identical files.
  P.Id = QStringLiteral("delv");
  P.Name = QStringLiteral("Delvane");
  P.Path = QCoreApplication::applicationFilePath();
  // One image per store size, the same sizes as the written PNGs.
  for (int S : TDesktopStore::IconSizes) P.Icons << IconImage(APPICON, S);
  TDesktopFileType T;
  T.MimeType = QStringLiteral("application/x-delv-col");
  T.Comment = QStringLiteral("COL collision archive");
  T.Glob = QStringLiteral("*.col");
  for (int S : TDesktopStore::IconSizes) T.Icons << IconImage(COL_ICON, S);
  EXPECT_FALSE(TDesktopStore(D).Register(P, T));
}

TEST_F(FileTypes, UnregisterRemovesOnlyOursAndRegisterRestores) {
  // Another program's type for the same extension and its associations.
  const QByteArray Foreign = "<?xml version=\"1.0\"?>\n<mime-info "
                             "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "  <mime-type type=\"application/x-other-txd\"><glob pattern=\"*.txd\"/></mime-type>\n"
                             "</mime-info>\n";
  // A second program's package for *.txd; unregistering TXD must leave it byte for byte.
  Write(D + QStringLiteral("/mime/packages/other.xml"), Foreign);
  const QByteArray OtherEntry = "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                                "MimeType=application/x-other-txd;application/x-delv-txd;\n";
  Write(D + QStringLiteral("/applications/other.desktop"), OtherEntry);
  // The user's file has a comment line, a default for TXD pointing at the other program, and a
  // [Removed Associations] section; all of them must survive.
  Write(MimeApps(), "# chosen by the user\n[Default Applications]\napplication/x-other-txd=other.desktop;\n"
                    "application/x-delv-txd=other.desktop;\n\n[Removed Associations]\nimage/png=viewer.desktop;\n");

  F->RegisterFileType(QStringLiteral("TXD"), true);
  F->RegisterFileType(QStringLiteral("IMG"), true);
  const auto Registered = Snapshot(D);
  // Registering puts delv.desktop ahead of the user's choice without dropping it.
  EXPECT_TRUE(QString::fromUtf8(Read(MimeApps())).contains("application/x-delv-txd=delv.desktop;other.desktop;"));

  F->RegisterFileType(QStringLiteral("TXD"), false);
  EXPECT_FALSE(F->FileTypeRegistered(QStringLiteral("TXD")));
  EXPECT_TRUE(F->FileTypeRegistered(QStringLiteral("IMG")));
  EXPECT_FALSE(QFileInfo::exists(Package("TXD")));
  EXPECT_EQ(Read(D + QStringLiteral("/mime/packages/other.xml")), Foreign);
  EXPECT_EQ(Read(D + QStringLiteral("/applications/other.desktop")), OtherEntry);
  // Exact text after unregistering TXD. Only delv.desktop is taken out of the TXD default. The IMG
  // default follows the existing lines in its section, and [Added Associations] is appended after
  // the user's sections.
  EXPECT_EQ(QString::fromUtf8(Read(MimeApps())),
            QStringLiteral("# chosen by the user\n[Default Applications]\napplication/x-other-txd=other.desktop;\n"
                           "application/x-delv-txd=other.desktop;\napplication/x-delv-img=delv.desktop;\n\n"
                           "[Removed Associations]\nimage/png=viewer.desktop;\n\n[Added Associations]\n"
                           "application/x-delv-img=delv.desktop;\n"));
  const QString E = QString::fromUtf8(Read(Entry()));
  // The entry now lists only the remaining type.
  EXPECT_TRUE(E.contains(QStringLiteral("\nMimeType=application/x-delv-img;\n"))) << E.toStdString();
  // The icons stay, as the type itself does.
  EXPECT_TRUE(QFileInfo::exists(D + QStringLiteral("/icons/hicolor/32x32/mimetypes/application-x-delv-txd.png")));

  F->RegisterFileType(QStringLiteral("IMG"), false);
  // The entry goes only when its last type is removed.
  EXPECT_FALSE(QFileInfo::exists(Entry()));  // no type left: the entry goes
  F->RegisterFileType(QStringLiteral("TXD"), true);
  F->RegisterFileType(QStringLiteral("IMG"), true);
  // Re-registering both types restores the same files, including delv.desktop in front of
  // other.desktop.
  EXPECT_EQ(Snapshot(D), Registered);
}

TEST_F(FileTypes, UnregisteringWhatIsNotThereWritesNothing) {
  // Unregistering in an empty store must not even create the applications folder.
  RegisterAll(false);
  EXPECT_TRUE(Snapshot(D).empty());
  EXPECT_FALSE(QFileInfo::exists(D + QStringLiteral("/applications")));
  // An unknown extension is ignored without throwing and writes no file.
  F->RegisterFileType(QStringLiteral("XYZ"), true);  // not one of the seven
  EXPECT_TRUE(Snapshot(D).empty());
}

TEST_F(FileTypes, AStoreThatCannotBeWrittenNamesThePath) {
  // A regular file named "plain" means D/plain/share can never be made into a folder.
  testutil::WriteFile(Home.File("plain"), {1});
  qputenv("XDG_DATA_HOME", (D + QStringLiteral("/plain/share")).toLocal8Bit());
  try {
    F->RegisterFileType(QStringLiteral("COL"), true);
    // Reached only if registration returned without throwing.
    FAIL() << "no error";
  } catch (const Exception& E) {
    // The message must name the unwritable path below the fake data home.
    EXPECT_NE(std::string(E.what()).find(Home.File("plain/share/")), std::string::npos) << E.what();
  }
}

TEST(DesktopStore, DataHomeAndExecQuoting) {
  const QByteArray Saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", "/srv/data/");
  // The trailing slash is dropped.
  EXPECT_EQ(TDesktopStore::UserDataHome(), QStringLiteral("/srv/data"));
  qputenv("XDG_DATA_HOME", "relative/share");  // not absolute: ignored
  // A relative value falls back to ~/.local/share.
  EXPECT_EQ(TDesktopStore::UserDataHome(), QDir::homePath() + QStringLiteral("/.local/share"));
  qputenv("XDG_DATA_HOME", Saved);

  struct {
    const char* Path;
    const char* Exec;
  } Cases[] = {
      {"/opt/delv/delv", "\"/opt/delv/delv\""},
      {"/home/me/my tools/delv", "\"/home/me/my tools/delv\""},
      {"/a\"b/delv", "\"/a\\\\\"b/delv\""},
      {"/a$b`c/delv", "\"/a\\\\$b\\\\`c/delv\""},
      {"/a\\b/delv", "\"/a\\\\\\\\b/delv\""},
      {"/100%/delv", "\"/100%%/delv\""},
  };
  for (const auto& C : Cases) EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(C.Path)), QString::fromUtf8(C.Exec)) << C.Path;
  // A path containing a newline cannot be written on one Exec line, so quoting throws.
  EXPECT_THROW(DesktopExecArgument(QStringLiteral("/a\nb")), Exception);
}

// The GUI platform layer: colour names, the catch point, the shell seam and
// the shared file dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include "catchpoint.h"
#include "exceptions.h"
#include "filedialog.h"
#include "scriptedprompts.h"
#include "shellopen.h"
#include "testutil.h"
#include "vclcolors.h"

#include <filesystem>

TEST(VclColors, NamesValuesAndSystemColours) {
  struct {
    const char* Name;
    TColor Value;
    QColor Rgb;
  } Cases[] = {{"clSkyBlue", 0xF0CAA6, QColor(166, 202, 240)},
               {"clMoneyGreen", 0xC0DCC0, QColor(192, 220, 192)},
               {"clCream", 0xF0FBFF, QColor(255, 251, 240)},
               {"clMedGray", 0xA4A0A0, QColor(160, 160, 164)},
               {"clRed", 0x0000FF, QColor(255, 0, 0)},
               {"clNavy", 0x800000, QColor(0, 0, 128)},
               {"CLOLIVE", 0x008080, QColor(128, 128, 0)}};
  // TColor holds red in the low byte and blue in the third: 0xF0CAA6 splits into red 0xA6 = 166,
  // green 0xCA = 202 and blue 0xF0 = 240. Names are matched in any letter case, as CLOLIVE shows.
  for (auto& C : Cases) {
    TColor V = 0;
    ASSERT_TRUE(IdentToColor(QString::fromLatin1(C.Name), V)) << C.Name;
    EXPECT_EQ(V, C.Value) << C.Name;
    EXPECT_EQ(ColorToQColor(V), C.Rgb) << C.Name;
  }
  TColor V = 0;
  ASSERT_TRUE(IdentToColor(QStringLiteral("clBtnFace"), V));
  // clBtnFace is not an RGB value. ColorToQColor takes it, like clWindow, from the palette it is
  // given: the Button and Base roles.
  EXPECT_EQ(static_cast<uint32_t>(V), 0xFF00000Fu);
  QPalette P;
  P.setColor(QPalette::Button, QColor(1, 2, 3));
  P.setColor(QPalette::Base, QColor(4, 5, 6));
  EXPECT_EQ(ColorToQColor(clBtnFace, P), QColor(1, 2, 3));
  EXPECT_EQ(ColorToQColor(clWindow, P), QColor(4, 5, 6));
  // A name without the cl prefix is not found.
  EXPECT_FALSE(IdentToColor(QStringLiteral("SkyBlue"), V));
  QString Ident;
  ASSERT_TRUE(ColorToIdent(clBtnFace, Ident));
  EXPECT_EQ(Ident, QStringLiteral("clBtnFace"));
  // A plain value is written as "$" and eight hex digits, zero-padded.
  EXPECT_EQ(ColorToString(0x123456), QStringLiteral("$00123456"));
  EXPECT_TRUE(ColorIdents().contains(QStringLiteral("clMenuHighlight")));
}

TEST(VclColors, StringToColorTakesNamesThenIntegers) {
  // StringToColor tries the name first, then a decimal or "$" hex integer.
  EXPECT_EQ(StringToColor(QStringLiteral("clWhite")), 0xFFFFFF);
  EXPECT_EQ(StringToColor(QStringLiteral("255")), 255);
  EXPECT_EQ(StringToColor(QStringLiteral("$00FF0000")), 0xFF0000);
  // The empty string fails as an integer. The message is the one the settings loader repeats after
  // the section and key.
  try {
    StringToColor(QString());
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "'' is not a valid integer value");
  }
  EXPECT_THROW(StringToColor(QStringLiteral("clNoSuch")), EConvertError);
}

namespace {

// Counts each User event, then throws from event().
class TThrower : public QObject {
 public:
  int Seen = 0;
  bool event(QEvent* E) override {
    if (E->type() == QEvent::User) {
      ++Seen;
      throw Exception("Stream read error");
    }
    return QObject::event(E);
  }
};

}  // namespace

TEST(CatchPoint, AnErrorReachingTheEventLoopIsShownAndTheProgramGoesOn) {
  TScriptedPrompts P;
  TThrower T;
  // Two events are posted. The throw from the first must not stop the second from being delivered,
  // and each error is shown once as an error message.
  QCoreApplication::postEvent(&T, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&T, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(T.Seen, 2);
  ASSERT_EQ(P.Log.size(), 2u);
  EXPECT_EQ(P.Log[0].Text, QStringLiteral("Stream read error"));
  EXPECT_EQ(P.Log[0].MsgKind, mtError);
  // RunGuarded catches the throw, shows its message and returns false. A body that returns
  // normally gives true.
  EXPECT_FALSE(RunGuarded([] { throw EListError(5); }));
  EXPECT_EQ(P.Messages().last(), QStringLiteral("List index out of bounds (5)"));
  EXPECT_TRUE(RunGuarded([] {}));
}

TEST(ShellSeam, ProgramsGetAnArgumentListAndDocumentsAreNeverRun) {
  testutil::TempDir D;
  // The file name is full of shell syntax. The recorded call keeps the path whole and the argument
  // as its own list item.
  std::string Tool = D.File("my tool; rm -rf ~");
  std::string Doc = D.File("readme.txt");
  testutil::WriteFile(Tool, {'#', '!'});
  testutil::WriteFile(Doc, {'x'});
  // Both files are executable; only the one that starts with "#!" is started as a program.
  std::filesystem::permissions(Tool, std::filesystem::perms::owner_all);
  std::filesystem::permissions(Doc, std::filesystem::perms::owner_all);  // executable, still a document
  TRecordingShell S;
  EXPECT_TRUE(ShellOpen(QString::fromStdString(Tool), {QString::fromStdString(D.Path())}));
  EXPECT_TRUE(ShellOpenDocument(QString::fromStdString(Doc)));
  // With the recording shell a missing file still returns true, and the call is recorded as a
  // document.
  EXPECT_TRUE(ShellOpen(QString::fromStdString(D.File("missing.doc"))));
  ASSERT_EQ(S.Calls.size(), 3u);
  EXPECT_TRUE(S.Calls[0].Program);
  EXPECT_EQ(S.Calls[0].Path, QString::fromStdString(Tool));
  EXPECT_EQ(S.Calls[0].Args, QStringList{QString::fromStdString(D.Path())});
  EXPECT_FALSE(S.Calls[1].Program);
  EXPECT_EQ(S.Calls[1].Path, QString::fromStdString(Doc));
  EXPECT_FALSE(S.Calls[2].Program);
}

TEST(ShellSeam, DesktopShellStartsNothingForAMissingFile) {
  // After SetShell(nullptr), each call below returns false: a missing program, an empty document
  // path and an empty program path.
  SetShell(nullptr);
  EXPECT_FALSE(ShellOpen(QStringLiteral("/nonexistent/delv-test-tool")));
  EXPECT_FALSE(ShellOpenDocument(QString()));
  EXPECT_FALSE(Shell().StartProgram(QString(), {}));
}

TEST(FileDialog, KeepsItsStateAndAsksThroughThePrompts) {
  // QtFilter turns "description|pattern" pairs into "description (pattern)" joined by ";;". The
  // pattern's semicolons become spaces.
  EXPECT_EQ(TFileDialog::QtFilter(QStringLiteral("*.wav|*.wav")), QStringLiteral("*.wav (*.wav)"));
  EXPECT_EQ(TFileDialog::QtFilter(QStringLiteral("Images|*.bmp;*.tga|All|*.*")),
            QStringLiteral("Images (*.bmp *.tga);;All (*.*)"));
  TScriptedPrompts P;
  TFileDialog D(nullptr, false);
  D.Filter = QStringLiteral("*.col|*.col");
  D.Title = QStringLiteral("Browse");
  P.AnswerFiles({QStringLiteral("/a/one.col"), QStringLiteral("/a/two.col")});
  D.MultiSelect = true;
  // Execute sets FileName to the first chosen file and Files to all of them. The prompt receives
  // the converted filter with multiple choice on.
  ASSERT_TRUE(D.Execute());
  EXPECT_EQ(D.FileName, QStringLiteral("/a/one.col"));
  EXPECT_EQ(D.Files.size(), 2);
  EXPECT_EQ(P.Log[0].File.Filter, QStringLiteral("*.col (*.col)"));
  EXPECT_TRUE(P.Log[0].File.Multi);
  P.CancelFile();
  // A cancelled dialog returns false and keeps FileName. That name is passed on as the starting
  // name of the next prompt.
  EXPECT_FALSE(D.Execute());
  EXPECT_EQ(D.FileName, QStringLiteral("/a/one.col"));  // kept
  EXPECT_EQ(P.Log[1].File.FileName, QStringLiteral("/a/one.col"));
}

// Language files, the Language, Help and Tools menus, and the about box.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <set>

#include "aboutdelv.h"
#include "delvres.h"
#include "dialogfixture.h"
#include "inifile.h"

namespace fs = std::filesystem;

namespace {

const char* const DesignHeadings[] = {"&File",  "Reopen",    "Edit",      "&Options",  "Language", "&Report",
                                      "Tools",  "Texture",   "Export",    "Compress",  "Animation", "Animation",
                                      "Parts",  "Frames",    "&View",     "&Help",     "Help->"};

class Menus : public DialogTest {
 protected:
  void HelpFile(const std::string& Name) {
    fs::create_directories(Dir.File("help"));
    WriteText(Dir.File("help/" + Name), "help");
  }
  QStringList Headings() const {
    QStringList L;
    for (QMenu* M : F->Headings) L << M->title();
    return L;
  }
  QStringList Captions(QMenu* M) const {
    QStringList L;
    for (QAction* A : M->actions()) L << A->text();
    return L;
  }
};

QStringList Design() {
  QStringList L;
  for (const char* H : DesignHeadings) L << QString::fromLatin1(H);
  return L;
}

}  // namespace

TEST_F(Menus, SectionNamesRenameTheHeadingsByPosition) {
  struct {
    const char* Name;
    std::string File;
    int Renamed;  // headings renamed from the first on
  } Cases[] = {
      {"three", "[Datei]\n[Wieder]\n[Bearbeiten]\nactOpen=Oeffnen\n", 3},
      {"all", [] {
         std::string S;
         for (int I = 0; I < 18; ++I) S += "[H" + std::to_string(I) + "]\n";  // the 18th renames nothing
         return S + "actOpen=Oeffnen\n";  // entries of every section count, the last too
       }(), 17},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Language(C.Name, C.File);
    Start();
    F->LoadLanguage(QString::fromLatin1(C.Name));
    QStringList Want = Design();
    if (C.Renamed == 3) Want[0] = "Datei", Want[1] = "Wieder", Want[2] = "Bearbeiten";
    else for (int I = 0; I < 17; ++I) Want[I] = QStringLiteral("H%1").arg(I);
    EXPECT_EQ(Headings(), Want);
    // The action and so every menu item and button bound to it.
    EXPECT_EQ(F->actOpen->text(), QStringLiteral("Oeffnen"));
    EXPECT_EQ(F->PlayBtn->text(), QStringLiteral("Oeffnen"));
    EXPECT_EQ(F->MenuItem(QStringLiteral("Open1"))->text(), QStringLiteral("Oeffnen"));
    F.reset();
  }
}

TEST_F(Menus, KeysMatchActionNamesExactly) {
  Language("keys", "[&File]\nactopen=lower\nACTOPEN=upper\nactOpen =spaced\nactNoSuch=x\nactExit=  Quit  \n");
  Start();
  F->LoadLanguage(QStringLiteral("keys"));
  EXPECT_EQ(F->actOpen->text(), QStringLiteral("spaced"));  // names are trimmed, as values are
  EXPECT_EQ(F->actExit->text(), QStringLiteral("Quit"));
  EXPECT_EQ(F->actNew->text(), QStringLiteral("&New"));
  // A name without a file changes nothing and tells nothing.
  F->LoadLanguage(QStringLiteral("missing"));
  F->LoadLanguage(QString());
  EXPECT_EQ(F->actExit->text(), QStringLiteral("Quit"));
  EXPECT_EQ(Messages(), 0);
}

// Language files are ANSI text: UTF-8 when the whole file is valid UTF-8,
// else Windows-1252, so no character comes out as a replacement mark.
TEST_F(Menus, ALanguageFileIsReadAsUtf8OrWindows1252) {
  struct {
    const char* Name;
    std::string File;
    QString Heading, Open;
  } Cases[] = {
      {"Latin-1", "[\xC4nderung]\nactOpen=\xD6""ffnen\n", QString::fromUtf8("\xC3\x84nderung"),
       QString::fromUtf8("\xC3\x96""ffnen")},
      {"Windows-1252", "[\x80 Datei]\nactOpen=\x93\xD6""ffnen\x94 \x81\n", QString::fromUtf8("\xE2\x82\xAC Datei"),
       QString::fromUtf8("\xE2\x80\x9C\xC3\x96""ffnen\xE2\x80\x9D \xC2\x81")},
      {"UTF-8", "[\xC3\x84nderung]\nactOpen=\xC3\x96""ffnen \xE2\x82\xAC\n", QString::fromUtf8("\xC3\x84nderung"),
       QString::fromUtf8("\xC3\x96""ffnen \xE2\x82\xAC")},
  };
  Start();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Language(C.Name, C.File);
    F->LoadLanguage(QString::fromLatin1(C.Name));
    EXPECT_EQ(F->File1->title(), C.Heading);
    EXPECT_EQ(F->actOpen->text(), C.Open);
    EXPECT_EQ(F->actOpen->text().indexOf(QChar::ReplacementCharacter), -1);
  }
}

TEST_F(Menus, TheLanguageMenuListsTheFilesAndAppliesTheClickedOne) {
  Language("Deutsch", "[Datei]\n");
  Language("Rock & Roll", "[Rock]\n");
  Language("English", "[&File]\n");
  WriteText(Dir.File("language/readme.txt"), "not a language");
  Start();
  EXPECT_EQ(Captions(F->Language1), (QStringList{"Deutsch", "English", "Rock && Roll"}));
  F->Language1->actions()[2]->trigger();
  EXPECT_EQ(F->File1->title(), QStringLiteral("Rock"));
  // A caption that gained a hot-key mark in the middle still names its file.
  QAction* D = F->Language1->actions()[0];
  D->setText(QStringLiteral("Deu&tsch"));
  D->trigger();
  EXPECT_EQ(F->File1->title(), QStringLiteral("Datei"));
  EXPECT_EQ(F->LanguageName, QStringLiteral("Deutsch"));
  EXPECT_FALSE(fs::exists(Ini()));  // applying writes nothing
}

TEST_F(Menus, TheShippedEnglishFileCoversEveryActionAndHeading) {
  const std::string Shipped = std::string(DELV_SOURCE_DIR) + "/mainapp/language/English.lng";
  ASSERT_TRUE(fs::exists(Shipped));
  Language("English", ReadText(Shipped));
  Start();
  std::map<QString, QString> Design;
  for (QAction* A : F->Actions) Design[A->objectName()] = A->text();
  const QStringList Before = Headings();
  TIniFile Lng(Shipped);
  std::set<std::string> Keys;
  for (const std::string& S : Lng.ReadSections())
    for (const auto& [K, V] : Lng.ReadSectionValues(S)) EXPECT_TRUE(Keys.insert(K).second) << "twice: " << K;
  for (QAction* A : F->Actions) EXPECT_TRUE(Keys.count(A->objectName().toStdString())) << A->objectName().toStdString();
  EXPECT_EQ(Keys.size(), F->Actions.size());
  EXPECT_EQ(Lng.ReadSections().size(), 17u);

  F->LoadLanguage(QStringLiteral("English"));
  for (QAction* A : F->Actions) EXPECT_EQ(A->text(), Design[A->objectName()]) << A->objectName().toStdString();
  QStringList Want = Before;
  Want[11] = QStringLiteral("Animations");  // a section name may appear once only
  EXPECT_EQ(Headings(), Want);
}

TEST_F(Menus, HelpItemsOpenEveryFormOfTheDocument) {
  for (const char* N : {"guide.txt", "faq.txt", "guide.doc", "guide.pdf", "tips.doc", "notes.pdf", "x.rtf"}) HelpFile(N);
  Start();
  // Text documents first, then the others, each group by name.
  EXPECT_EQ(Captions(F->Help2), (QStringList{"faq", "guide", "guide", "tips"}));
  struct {
    int Item;
    QStringList Opened;
  } Cases[] = {{1, {"guide.txt", "guide.doc", "guide.pdf"}}, {0, {"faq.txt"}}, {3, {"tips.doc"}}};
  for (const auto& C : Cases) {
    Shell.Calls.clear();
    F->Help2->actions()[C.Item]->trigger();
    QStringList Got;
    for (const auto& Call : Shell.Calls) {
      EXPECT_FALSE(Call.Program);  // documents go to their handler, never run
      Got << QString(Call.Path).remove(Q(Dir.File("help/")));
    }
    EXPECT_EQ(Got, C.Opened);
  }
  EXPECT_EQ(Messages(), 0);
  // The desktop's opener finds no program for it, or none can be started: told, naming the file.
  Shell.Calls[0].Done(false);
  Shell.Result = false;
  F->Help2->actions()[0]->trigger();
  ASSERT_EQ(Messages(), 2);
  for (const QString& M : Prompts.Messages())
    EXPECT_TRUE(M.startsWith(QStringLiteral("No program on this desktop is set up to open \"") +
                             Q(Dir.File("help/")))) << M.toStdString();
  EXPECT_TRUE(Prompts.Messages()[0].contains(QStringLiteral("tips.doc"))) << Prompts.Messages()[0].toStdString();
  EXPECT_TRUE(Prompts.Messages()[1].contains(QStringLiteral("faq.txt"))) << Prompts.Messages()[1].toStdString();
}

TEST_F(Menus, AToolStartsWithItsFolderAsItsOneArgument) {
  fs::create_directories(Dir.File("tools/sub"));
  const std::string Tool = Dir.File("tools/sub/run.sh");
  WriteText(Tool, "#!/bin/sh\n");
  fs::permissions(Tool, fs::perms::owner_all);
  const std::string Doc = Dir.File("tools/notes.txt");
  WriteText(Doc, "notes");
  WriteText(Ini(), "[TOOLS]\nRunner=" + Tool + "\nNotes=" + Doc + "\nGone=" + Dir.File("tools/none") + "\n");
  Start();
  ASSERT_EQ(F->Tools1->actions().size(), 3);
  F->Tools1->actions()[0]->trigger();
  ASSERT_EQ(Shell.Calls.size(), 1u);
  EXPECT_TRUE(Shell.Calls[0].Program);
  EXPECT_EQ(Shell.Calls[0].Path, Q(Tool));
  EXPECT_EQ(Shell.Calls[0].Args, QStringList{Q(Dir.File("tools/sub"))});
  F->Tools1->actions()[1]->trigger();
  ASSERT_EQ(Shell.Calls.size(), 2u);
  EXPECT_FALSE(Shell.Calls[1].Program);  // not a program: opened as a document
  EXPECT_EQ(Shell.Calls[1].Path, Q(Doc));
  EXPECT_EQ(Messages(), 0);
  Shell.Calls[1].Done(true);
  EXPECT_EQ(Messages(), 0);
  // The desktop's opener found no program for the document: told, naming it.
  Shell.Calls[1].Done(false);
  ASSERT_EQ(Messages(), 1);
  EXPECT_NE(Prompts.Messages()[0].indexOf(Q(Doc)), -1) << Prompts.Messages()[0].toStdString();
  Prompts.Log.clear();

  // A path the shell cannot take is told, naming it.
  Shell.Result = false;
  F->Tools1->actions()[2]->trigger();
  ASSERT_EQ(Messages(), 1);
  EXPECT_NE(Prompts.Messages()[0].indexOf(Q(Dir.File("tools/none"))), -1) << Prompts.Messages()[0].toStdString();

  // The value is read at the click: a name no longer there is told too.
  WriteText(Ini(), "[TOOLS]\nNotes=" + Doc + "\n");
  Prompts.Log.clear();
  Shell.Calls.clear();
  F->Tools1->actions()[0]->trigger();
  EXPECT_TRUE(Shell.Calls.empty());
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages()[0].startsWith(QStringLiteral("The tool \"Runner\" is no longer set")))
      << Prompts.Messages()[0].toStdString();
}

TEST_F(Menus, TheAboutBoxClosesOnADoubleClick) {
  Start();
  F->actAbout->trigger();
  TAboutForm* A = AboutFormOf(F.get());
  ASSERT_TRUE(A->isVisible());
  EXPECT_FALSE(F->isEnabled());
  EXPECT_EQ(A->size(), QSize(400, 200));
  EXPECT_TRUE(A->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(A->mask(), OpaqueRegion(LoadBitmapResource(QStringLiteral("LOGO")), LogoKeyColor));
  QTest::mouseClick(A, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_TRUE(A->isVisible());  // a single click does nothing
  QTest::mouseDClick(A, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_FALSE(A->isVisible());
  EXPECT_TRUE(F->isEnabled());
  // Shown again, it is the same box.
  F->actAbout->trigger();
  EXPECT_EQ(AboutFormOf(F.get()), A);
  EXPECT_TRUE(A->isVisible());
  QTest::mouseDClick(A, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_TRUE(F->isEnabled());
}

// The main window driven as a user would, through the prompts seam.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>

#include "bytebuilder.h"
#include "delvunit.h"
#include "gxt.h"
#include "ifptypes.h"
#include "img.h"
#include "sfx.h"
#include "txd.h"
#include "inifile.h"
#include "scriptedprompts.h"
#include "testutil.h"

using testutil::Put32;
using testutil::ReadText;
using testutil::TempDir;
using testutil::WriteText;
using Bytes = std::vector<uint8_t>;

namespace {

// An archive entry to lay out. Record keeps at most 24 bytes of Name, and Sectors counts the
// 2048-byte blocks the entry takes. Both writers place the entries one after another in list
// order.
struct TEntry {
  std::string Name;  // up to 24 bytes
  uint32_t Sectors;
};

// A 32-byte directory record: the offset at byte 0 and the size at byte 4, both in sectors as
// given, then the name at byte 8, zero-padded. A name of exactly 24 bytes fills its field with no
// zero after it; longer names are cut to 24.
Bytes Record(uint32_t Offset, uint32_t Size, const std::string& Name) {
  Bytes R(32, 0);
  Put32(R, 0, Offset);
  Put32(R, 4, Size);
  std::memcpy(R.data() + 8, Name.data(), std::min<size_t>(Name.size(), 24));
  return R;
}

// A version-2 archive: header, directory, then the entries' sectors in order.
void WriteV2(const std::string& Path, const std::vector<TEntry>& List, const char* Tag = "VER2") {
  // The header is 8 bytes and each record 32, and the first entry starts at the first whole sector
  // after the directory. Two entries end at 72 bytes, so Next is (72 + 2047) / 2048 = 1; twenty
  // thousand end at 640008, so Next is 313.
  size_t DirEnd = 8 + 32 * List.size();
  uint32_t Next = static_cast<uint32_t>((DirEnd + 2047) / 2048);
  Bytes B(Next * 2048, 0);
  // The tag fills the first four bytes. DispatchByExtension passes a tag other than "VER2" to get
  // an archive the program refuses.
  std::memcpy(B.data(), Tag, 4);
  Put32(B, 4, static_cast<uint32_t>(List.size()));
  for (size_t i = 0; i < List.size(); ++i) {
    Bytes R = Record(Next, List[i].Sectors, List[i].Name);
    std::copy(R.begin(), R.end(), B.begin() + 8 + 32 * i);
    Next += List[i].Sectors;
  }
  // So far the buffer covers only the directory sectors. Next has moved past every entry, so this
  // grows it to the whole archive, zero-filled. An entry of 0 sectors shares its offset with the
  // one after it.
  B.resize(size_t(Next) * 2048, 0);
  testutil::WriteFile(Path, B);
}

// A version-1 pair: the .img data and the .dir records beside it.
// A copy of a file (with its .dir or .sdt beside it) under another name: a
// file open in a tab is not opened into a second one.
std::string CopyOf(const std::string& Path, const std::string& Tag) {
  namespace fs = std::filesystem;
  fs::path P(Path);
  // The tag goes between the stem and the extension, so "/t/models.img" with "b" becomes
  // "/t/modelsb.img" in the same folder. An existing copy is overwritten.
  const std::string Copy = (P.parent_path() / (P.stem().string() + Tag + P.extension().string())).string();
  fs::copy_file(P, Copy, fs::copy_options::overwrite_existing);
  // A version-1 archive needs its .dir to open, and a sound bank needs its .sdt. The copy gets
  // them under its own stem; only these two exact lower-case extensions are looked for.
  for (const char* Ext : {".dir", ".sdt"}) {
    fs::path C = fs::path(Path).replace_extension(Ext);
    if (fs::exists(C)) fs::copy_file(C, fs::path(Copy).replace_extension(Ext), fs::copy_options::overwrite_existing);
  }
  return Copy;
}

// Without a header the first entry starts at sector 0. {one.dff 1, two.txd 3, three 0} gives
// offsets 0, 1 and 4 and a data file of four sectors: 8192 zero bytes.
void WriteV1(const std::string& ImgPath, const std::vector<TEntry>& List) {
  Bytes Dir;
  uint32_t Next = 0;
  for (const auto& E : List) {
    Bytes R = Record(Next, E.Sectors, E.Name);
    Dir.insert(Dir.end(), R.begin(), R.end());
    Next += E.Sectors;
  }
  // The directory goes where ImgDirPath puts it; for "PARTS.IMG" that is "PARTS.dir", as
  // DispatchByExtension checks.
  testutil::WriteFile(ImgDirPath(ImgPath), Dir);
  testutil::WriteFile(ImgPath, Bytes(size_t(Next) * 2048, 0));
}

QString Q(const std::string& S) { return QString::fromStdString(S); }

// One run of the program: its folder, its prompts and its main window.
class MainWindow : public ::testing::Test {
 protected:
  TempDir Dir;
  // Every message box and file dialog of the window is answered and recorded here. File answers
  // are queued before the action that asks for them, and Log keeps each prompt in order, messages
  // and file dialogs alike.
  TScriptedPrompts Prompts;
  // Tests that need a second start in one run reset it themselves. TearDown resets whatever is
  // left before the program folder is cleared.
  std::unique_ptr<TAppForm> F;

  // The clipboard is emptied because a start with an existing file's path on the clipboard shows a
  // message, which would upset the message counts of the other tests. The program folder is the
  // temporary one, so setting.ini and language/ are read and written there.
  void SetUp() override {
    QGuiApplication::clipboard()->setText(QString());
    TAppForm::SetAppDir(Q(Dir.Path()));
  }
  void TearDown() override {
    F.reset();
    TAppForm::SetAppDir(QString());
  }
  std::string Ini() const { return Dir.File("setting.ini"); }

  // The arguments are set before show(). After show() and one round of events, the start-up steps
  // these tests look at have run: settings applied, the clipboard checked and a command-line file
  // opened.
  void Start(const QStringList& Args = {}) {
    F = std::make_unique<TAppForm>();
    F->ParamStrings = Args;
    F->show();
    QApplication::processEvents();
  }
  // Open through the File menu's Open command and its dialog.
  void OpenByDialog(const std::string& Path) {
    // The answer is queued first because triggering actOpen asks for the file at once. A path with
    // no file behind it still goes through, and the window reports it as a failed open.
    Prompts.AnswerFile(Q(Path));
    F->actOpen->trigger();
  }
  // Only message boxes count. File dialogs are in Prompts.Log too, but not in Prompts.Messages().
  int Messages() const { return static_cast<int>(Prompts.Messages().size()); }
  // FillRow gives the row as the view's data callback fills it. Rows can be read without painting,
  // even far past the visible part.
  TListItem Row(int R) {
    TListItem Item;
    F->ActiveListView()->FillRow(R, Item);
    return Item;
  }
};

}  // namespace

// ---- actions, menus and tool bar

TEST_F(MainWindow, AllActionsAsDesigned) {
  Start();
  struct {
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* Shortcut;
    const char* State;
  } Table[] = {
      {"actNew", "File", "&New", "Ctrl+N", ""},
      {"actOpen", "File", "&Open", "Ctrl+O", ""},
      {"actSave", "File", "&Save", "Ctrl+S", ""},
      {"actClose", "File", "&Close", "Ctrl+B", ""},
      {"actExit", "File", "&Exit", "Alt+X", ""},
      {"actAdd", "Edit", "&Add", "Ins", ""},
      {"actExtract", "Edit", "&Extract", "Ctrl+E", ""},
      {"actRename", "Edit", "Rename", "F2", ""},
      {"actDuplicate", "Edit", "&Duplicate", "Ctrl+D", ""},
      {"actDelete", "Edit", "Delete", "Del", ""},
      {"actReplace", "Edit", "&Replace", "Ctrl+R", ""},
      {"actRebuild", "Edit", "Rebuild", "", ""},
      {"actSelAll", "Edit", "Select all", "Ctrl+A", ""},
      {"actGoto", "Edit", "Goto", "Ctrl+G", ""},
      {"actPlay", "Edit", "&Play", "Ctrl+P", ""},
      {"actAutoplay", "Edit", "Autoplay", "", "hidden"},
      {"actCopy", "Edit", "&Copy", "Ctrl+C", ""},
      {"actPaste", "Edit", "&Paste", "Ctrl+V", ""},
      {"ActFileOpen", "Edit", "Open", "", ""},
      {"actPreview", "Edit", "Preview", "", "checked"},
      {"actSaveText", "Report", "Save to text", "", ""},
      {"actSaveHtml", "Report", "Save to html", "", ""},
      {"actTexAdd", "Texture", "Add", "Alt+A", ""},
      {"actTexAddwithA", "Texture", "Add with alpha", "", ""},
      {"actTexReplace", "Texture", "Replace", "Alt+R", ""},
      {"actTexRename", "Texture", "Rename", "F3", ""},
      {"actTexDelete", "Texture", "Delete", "Alt+D", ""},
      {"actTexExportBMP", "Texture", "to BMP", "", ""},
      {"actTexExportTGA", "Texture", "to TGA", "", ""},
      {"actTexExportJPEG", "Texture", "to JPEG", "", ""},
      {"actCompressDXT1", "Texture", "to DXT1", "", ""},
      {"actCompressDXT3", "Texture", "to DXT3", "", "disabled"},
      {"actTexSelAll", "Texture", "Select All", "", ""},
      {"actFoldmap", "Texture", "Fold map", "", ""},
      {"actViewIcon", "View", "Icon", "", ""},
      {"actViewSmallicon", "View", "Small icon", "", ""},
      {"actViewList", "View", "List", "", ""},
      {"actViewReport", "View", "Report", "", "checked"},
      {"actViewInfoPanel", "View", "Info Panel", "", ""},
      {"actOptions", "Options", "&Options", "Ctrl+Alt+O", ""},
      {"actAbout", "Help", "&About...", "", ""},
      {"actAnimAdd", "Animation", "Add", "", ""},
      {"actAnimRename", "Animation", "Rename", "", ""},
      {"actAnimDelete", "Animation", "Delete", "", ""},
      {"actAnimPartAdd", "Parts", "Add", "", ""},
      {"actAnimPartRename", "Parts", "Rename", "", ""},
      {"actAnimPartDelete", "Parts", "Delete", "", ""},
      {"actAnimFrameAdd", "Frames", "Add", "", ""},
      {"actAnimFrameDelete", "Frames", "Delete", "", ""},
      {"actAnimFrameApply", "Frames", "Apply", "", ""},
      {"actTableAdd", "GXT", "Add", "", ""},
      {"actTableRename", "GXT", "Rename", "", ""},
      {"actTableDelete", "GXT", "Delete", "", "disabled"},
      {"actTableApply", "GXT", "Apply", "", ""},
  };
  // Both counts must be 54, so the table and the form's manager agree and no action is missing or
  // extra.
  ASSERT_EQ(std::size(Table), 54u);
  ASSERT_EQ(F->Actions.size(), 54u);
  for (auto& T : Table) {
    QAction* A = F->FindAction(QString::fromLatin1(T.Name));
    ASSERT_NE(A, nullptr) << T.Name;
    EXPECT_EQ(A->property("category").toString(), QString::fromLatin1(T.Category)) << T.Name;
    EXPECT_EQ(A->text(), QString::fromLatin1(T.Caption)) << T.Name;
    // PortableText gives the same spelling on every platform, such as "Ctrl+N"; an empty string
    // means no shortcut.
    EXPECT_EQ(A->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(T.Shortcut)) << T.Name;
    std::string State = T.State;
    // A fresh action is what the form designed: the update handlers have run
    // by now, so the states below are the ones no handler touches at start.
    if (State == "hidden") {
      EXPECT_FALSE(A->isVisible()) << T.Name;
    }
    if (State == "checked") {
      EXPECT_TRUE(A->isChecked()) << T.Name;
    } else {
      EXPECT_FALSE(A->isChecked()) << T.Name;
    }
    if (State == "disabled") {
      EXPECT_FALSE(A->isEnabled()) << T.Name;
    }
  }
  // The manager's order, which language files and the shortcut list follow.
  QStringList Order;
  // Actions keeps the manager's own order, which differs from the table's. Only its first six and
  // its last four (positions 50 to 53) are checked.
  for (QAction* A : F->Actions) Order << A->objectName();
  EXPECT_EQ(Order.mid(0, 6), (QStringList{"actNew", "actOpen", "actAdd", "actAbout", "actExtract", "actRename"}));
  EXPECT_EQ(Order.mid(50), (QStringList{"ActFileOpen", "actTableApply", "actCopy", "actPaste"}));
}

TEST_F(MainWindow, MenusPopupsAndToolBarAsDesigned) {
  Start();
  // Lists a menu's entries as the test writes them: "-" for a separator, the submenu's object name
  // for a submenu, and the action's object name otherwise.
  auto Names = [](QMenu* M) {
    QStringList L;
    for (QAction* A : M->actions()) {
      if (A->isSeparator()) {
        L << "-";
        continue;
      }
      L << (A->menu() ? A->menu()->objectName() : A->objectName());
    }
    return L;
  };
  QStringList Bar;
  // Each bar entry is the action of a menu, written as object name and caption.
  for (QAction* A : F->MainMenu->actions()) Bar << A->menu()->objectName() + "=" + A->text();
  EXPECT_EQ(Bar, (QStringList{"File1=&File", "Edit1=Edit", "Options1=&Options", "Report1=&Report", "Tools1=Tools",
                              "Texture1=Texture", "Animation1=Animation", "View1=&View", "Help1=&Help"}));
  EXPECT_EQ(Names(F->File1), (QStringList{"actNew", "actOpen", "actSave", "actClose", "Restore1", "actExit"}));
  EXPECT_EQ(Names(F->Edit1), (QStringList{"actAdd", "actExtract", "actDuplicate", "actDelete", "actGoto", "actRename",
                                          "actReplace", "actRebuild", "-", "actCopy", "actPaste", "-", "actSelAll",
                                          "actAutoplay", "actPreview"}));
  EXPECT_EQ(Names(F->Options1), (QStringList{"actOptions", "Language1"}));
  EXPECT_EQ(Names(F->Report1), (QStringList{"actSaveText", "actSaveHtml"}));
  EXPECT_EQ(Names(F->Texture1), (QStringList{"actTexAdd", "actTexAddwithA", "actTexReplace", "actTexRename",
                                             "actTexDelete", "Export2", "Compression1", "actFoldmap", "-",
                                             "actTexSelAll"}));
  EXPECT_EQ(Names(F->Export2), (QStringList{"actTexExportBMP", "actTexExportTGA", "actTexExportJPEG"}));
  EXPECT_EQ(Names(F->Compression1), (QStringList{"actCompressDXT1", "actCompressDXT3"}));
  EXPECT_EQ(Names(F->Animation1), (QStringList{"Animation2", "Parts1", "Frames1"}));
  EXPECT_EQ(Names(F->Animation2), (QStringList{"actAnimAdd", "actAnimRename", "actAnimDelete"}));
  EXPECT_EQ(Names(F->Parts1), (QStringList{"actAnimPartAdd", "actAnimPartRename", "actAnimPartDelete"}));
  EXPECT_EQ(Names(F->Frames1), (QStringList{"actAnimFrameAdd", "actAnimFrameDelete", "actAnimFrameApply"}));
  EXPECT_EQ(Names(F->View1), (QStringList{"actViewIcon", "actViewList", "actViewSmallicon", "actViewReport",
                                          "actViewInfoPanel", "Sort1"}));
  // Sort1 is in the View menu but hidden.
  EXPECT_FALSE(F->Sort1->isVisible());
  EXPECT_EQ(Names(F->Help1), (QStringList{"Help2", "actAbout"}));
  EXPECT_EQ(F->Help1->defaultAction(), F->actAbout);
  EXPECT_EQ(Names(F->EditPMenu), (QStringList{"actAdd", "actExtract", "actDuplicate", "actDelete", "actPlay",
                                              "actRename", "actReplace", "ActFileOpen"}));
  EXPECT_EQ(Names(F->TextureMenu), (QStringList{"actTexAdd", "actTexReplace", "actTexRename", "actTexDelete", "Export1"}));
  EXPECT_EQ(F->Export1->title(), QStringLiteral("&Export"));
  EXPECT_EQ(Names(F->Export1), (QStringList{"actTexExportTGA", "actTexExportBMP", "actTexExportJPEG"}));
  EXPECT_EQ(Names(F->GXTPopupMenu), (QStringList{"actTableAdd", "actTableRename", "actTableDelete", "actTableApply"}));
  // Item names reach the same actions.
  EXPECT_EQ(F->MenuItem("Copy1"), F->actDuplicate);
  EXPECT_EQ(F->MenuItem("to8bit1"), F->actCompressDXT3);
  EXPECT_EQ(F->MenuItem("ables1"), F->actTableAdd);
  // The seventeen headings a language renames, by position.
  QStringList H;
  for (QMenu* M : F->Headings) H << M->objectName() + "=" + M->title();
  EXPECT_EQ(H, (QStringList{"File1=&File", "Restore1=Reopen", "Edit1=Edit", "Options1=&Options", "Language1=Language",
                            "Report1=&Report", "Tools1=Tools", "Texture1=Texture", "Export2=Export",
                            "Compression1=Compress", "Animation1=Animation", "Animation2=Animation", "Parts1=Parts",
                            "Frames1=Frames", "View1=&View", "Help1=&Help", "Help2=Help->"}));
  // Tool bar: five buttons with captions beside their images, then the search box.
  struct {
    QToolButton* B;
    QAction* A;
    const char* Name;
  } Buttons[] = {{F->OpenBtn, F->actNew, "OpenBtn"}, {F->PlayBtn, F->actOpen, "PlayBtn"},
                 {F->ExtractBtn, F->actExtract, "ExtractBtn"}, {F->AddBtn, F->actAdd, "AddBtn"},
                 {F->ExitBtn, F->actExit, "ExitBtn"}};
  // Button names are not action names: OpenBtn carries actNew and PlayBtn carries actOpen. Each
  // button shows its caption beside its image and is at least 66 pixels wide.
  for (auto& B : Buttons) {
    EXPECT_EQ(B.B->defaultAction(), B.A) << B.Name;
    EXPECT_EQ(B.B->objectName(), QString::fromLatin1(B.Name));
    EXPECT_EQ(B.B->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_GE(B.B->width(), 66);
  }
  EXPECT_EQ(F->SearchText->text(), QStringLiteral("search"));
  EXPECT_TRUE(F->SearchText->font().bold());
  // The search box starts with the word "search" in bold and has a fixed width of 114.
  EXPECT_EQ(F->SearchText->width(), 114);
  EXPECT_EQ(F->windowTitle(), QStringLiteral("Delvane"));
  EXPECT_EQ(F->Image->toolTip(), QStringLiteral("Not selected"));
  EXPECT_EQ(F->DrawControl->count(), 2);
  EXPECT_EQ(F->DrawControl->tabText(1), QStringLiteral("Alpha"));
  EXPECT_FALSE(F->InfoBox->isVisible());
  EXPECT_EQ(F->InfoBox->title(), QStringLiteral("Info Panel"));
  EXPECT_FALSE(F->AnimBox->isVisible());
  EXPECT_EQ(F->AnimBox->title(), QStringLiteral("Animation:"));
}

// ---- start-up

TEST_F(MainWindow, FirstStartWithoutSettingsFile) {
  Start();
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  EXPECT_TRUE(F->Restore1->actions().isEmpty());
  EXPECT_TRUE(F->Tools1->actions().isEmpty());
  // With no settings file the form colour stays clBtnFace, which comes from the palette's Button
  // role. Without blending the window is fully opaque.
  EXPECT_EQ(F->FormColor, clBtnFace);
  EXPECT_FALSE(F->AlphaBlend);
  EXPECT_DOUBLE_EQ(F->windowOpacity(), 1.0);
  ASSERT_TRUE(F->SettingsIni);
  EXPECT_EQ(F->SettingsIni->FileName(), Dir.File("setting.ini"));
  EXPECT_FALSE(std::filesystem::exists(Ini()));  // nothing written by starting
  // The copy buffer exists from the start but holds nothing, which keeps actPaste disabled until
  // something is copied.
  ASSERT_TRUE(F->CopyBuffer.Data);
  EXPECT_EQ(F->CopyBuffer.Data->GetSize(), 0);
  EXPECT_TRUE(F->PreviewEnabled);
  EXPECT_FALSE(F->InfoPanelVisible);
}

TEST_F(MainWindow, SettingsAreAppliedAndABadValueStillErrors) {
  // FORMCOLOR takes a colour name and BLENDING an integer; all three keys are in one [SETTING]
  // section.
  WriteText(Ini(), "[SETTING]\nFORMCOLOR=clRed\nBLEND=True\nBLENDING=200\n");
  Start();
  EXPECT_EQ(Messages(), 0);
  EXPECT_EQ(F->FormColor, clRed);
  // clRed is 0x0000FF in TColor order, which becomes red 255 in the window palette.
  EXPECT_EQ(F->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_TRUE(F->AlphaBlend);
  EXPECT_EQ(F->AlphaBlendValue, 200);
  F.reset();

  // The message says what is wrong and where: the file, the section, the key.
  struct {
    const char* File;
    const char* Message;
  } Bad[] = {{"[SETTING]\nFORMCOLOR=\nBLEND=True\n", "[SETTING] FORMCOLOR: '' is not a valid integer value"},
             {"[SETTING]\nFORMCOLOR=clNoSuch\nBLEND=True\n",
              "[SETTING] FORMCOLOR: 'clNoSuch' is not a valid integer value"},
             {"[SETTING]\nBLEND=maybe\nBLENDING=10\n", "[SETTING] BLEND: 'maybe' is not a valid boolean value"},
             {"[SETTING]\nBLEND=True\nBLENDING=0x10\n", "[SETTING] BLENDING: '0x10' is not a valid integer value"}};
  // Each bad value ends loading with one error box. Its text is the settings path, a comma and a
  // space, "[SECTION] KEY: " and the conversion message, e.g. "<dir>/setting.ini, [SETTING] BLEND:
  // 'maybe' is not a valid boolean value". "0x10" is refused because integers here take no 0x
  // prefix.
  for (auto& B : Bad) {
    // The log is cleared for each case so the count covers this start only.
    Prompts.Log.clear();
    WriteText(Ini(), B.File);
    Start();
    ASSERT_EQ(Messages(), 1) << B.File;
    EXPECT_EQ(Prompts.Messages()[0], Q(Ini()) + QStringLiteral(", ") + QString::fromLatin1(B.Message));
    EXPECT_EQ(Prompts.Log[0].MsgKind, mtError);
    // The steps after the failing one are skipped: no blending.
    EXPECT_FALSE(F->AlphaBlend && F->AlphaBlendValue == 10);
    // In the first two cases FORMCOLOR fails and keeps its default; in the last two it is absent.
    // The window is still shown after the error.
    EXPECT_EQ(F->FormColor, clBtnFace);
    EXPECT_TRUE(F->isVisible());
    F.reset();
  }
}

TEST_F(MainWindow, ToolsAreListedInFileOrder) {
  // Tool captions are the keys in the order the file has them, neither sorted nor case-folded.
  WriteText(Ini(), "[TOOLS]\nZed=/opt/z\nalpha=/opt/a\nMiddle Tool=/opt/m\n[LASTFILES]\n");
  Start();
  QStringList Captions;
  for (QAction* A : F->Tools1->actions()) Captions << A->text();
  EXPECT_EQ(Captions, (QStringList{"Zed", "alpha", "Middle Tool"}));
}

TEST_F(MainWindow, ClipboardPathOfAnExistingFileIsShown) {
  std::string File = Dir.File("on clipboard.txt");
  WriteText(File, "x");
  struct {
    QString Clip;
    bool Shown;
  } Cases[] = {{Q(File), true}, {Q(Dir.Path()), false}, {Q(Dir.File("missing.txt")), false}, {Q(File) + "\n", false}};
  // Only the first clip is the exact path of an existing file. A folder, a missing file and the
  // path followed by a newline are all passed over without a message, so the clipboard text is
  // used as it stands.
  for (auto& C : Cases) {
    Prompts.Log.clear();
    QGuiApplication::clipboard()->setText(C.Clip);
    Start();
    if (C.Shown) {
      ASSERT_EQ(Messages(), 1);
      EXPECT_EQ(Prompts.Messages()[0], C.Clip);
      EXPECT_EQ(Prompts.Log[0].Caption, QStringLiteral("Delvane"));
      EXPECT_EQ(Prompts.Log[0].Buttons, unsigned(mbOK));
      EXPECT_EQ(Prompts.Log[0].MsgKind, mtInformation);
    } else {
      EXPECT_EQ(Messages(), 0) << C.Clip.toStdString();
    }
    F.reset();
  }
  // The clipboard is emptied again so the last clip cannot reach a later start.
  QGuiApplication::clipboard()->setText(QString());
}

TEST_F(MainWindow, CommandLineImgOpensInSlotZeroAndIsNotRemembered) {
  std::string Img = Dir.File("models.img");
  WriteV2(Img, {{"a.dff", 1}, {"b.txd", 2}});
  // A command-line archive opens at start into slot 0, with the view flv0 named after its slot.
  // The tab shows just the file name.
  Start({Q(Img)});
  ASSERT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->ActiveSlot(), 0);
  EXPECT_TRUE(F->ImgV2Docs[0]);
  EXPECT_EQ(F->PageCtrl->tabText(0), QStringLiteral("models.img"));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: models.img - version: VER2 - total files: 2"));
  EXPECT_EQ(F->ActiveListView()->objectName(), QStringLiteral("flv0"));
  // An archive given on the command line is not added to the recent files, so no settings file is
  // written; one opened by dialog is added.
  EXPECT_FALSE(std::filesystem::exists(Ini()));
  // A copy is opened, because opening the same archive again would only show its tab. The second
  // open takes slot 1, and NextSlot and ViewCounter both advance to 2.
  OpenByDialog(CopyOf(Img, "b"));
  EXPECT_EQ(F->ActiveSlot(), 1);
  EXPECT_EQ(F->ActiveListView()->objectName(), QStringLiteral("flv1"));
  EXPECT_EQ(F->NextSlot, 2);
  EXPECT_EQ(F->ViewCounter, 2);
  F.reset();
  // An argument that names no file is ignored.
  Start({Q(Dir.File("nothing.img"))});
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_EQ(Messages(), 0);
}

// ---- the recent-files list

TEST_F(MainWindow, RecentFilesTenThreeAndTwelveKeys) {
  std::string X = Dir.File("x.img");
  WriteV2(X, {{"a", 1}});
  // Writes N recent entries, keys 1 to N, between a [SETTING] section before and an empty [TOOLS]
  // section after. The rewrite must therefore keep the sections around the list.
  auto Section = [](int N) {
    std::string S = "[SETTING]\nLANGUAGE=\n[LASTFILES]\n";
    for (int I = 1; I <= N; ++I) S += std::to_string(I) + "=/old/" + std::to_string(I) + ".img\n";
    return S + "[TOOLS]\n";
  };
  struct {
    int Before;
    std::vector<std::string> After;
  } Cases[] = {
      {10, {X, "/old/1.img", "/old/2.img", "/old/3.img", "/old/4.img", "/old/5.img", "/old/6.img", "/old/7.img",
            "/old/8.img", "/old/9.img"}},
      {3, {X, "/old/1.img", "/old/2.img", "/old/3.img"}},
      {12, {"/old/1.img", "/old/2.img", "/old/3.img", "/old/4.img", "/old/5.img", "/old/6.img", "/old/7.img",
            "/old/8.img", "/old/9.img", "/old/10.img", "/old/11.img", "/old/12.img"}},
      {0, {X}},
  };
  // Opening X puts it first and shifts the rest down one key, keeping at most ten. From ten old
  // entries, /old/1 to /old/9 move to keys 2 to 10 and /old/10 is dropped; from three the list
  // grows to four. A list already longer than ten is left as it was, byte for byte.
  for (auto& C : Cases) {
    WriteText(Ini(), Section(C.Before));
    std::string Before = ReadText(Ini());
    Start();
    // Reopen gets one item per stored entry at start, all twelve included.
    EXPECT_EQ(F->Restore1->actions().size(), C.Before);
    OpenByDialog(X);
    ASSERT_EQ(F->TabCount(), 1);
    TIniFile I(Ini());
    std::vector<std::string> Values;
    // ReadSectionValues returns the values in file order. The keys are checked as well: after the
    // rewrite they run 1, 2, 3 with no gap.
    for (auto& [K, V] : I.ReadSectionValues("LASTFILES")) Values.push_back(V);
    EXPECT_EQ(Values, C.After) << C.Before;
    for (size_t K = 0; K < C.After.size(); ++K)
      EXPECT_EQ(I.ReadString("LASTFILES", std::to_string(K + 1), ""), C.After[K]);
    if (C.Before == 12) {
      EXPECT_EQ(ReadText(Ini()), Before);
    }
    // The Reopen menu is not rebuilt.
    EXPECT_EQ(F->Restore1->actions().size(), C.Before);
    // The sections after [LASTFILES] survive the rewrite.
    EXPECT_NE(ReadText(Ini()).find("[TOOLS]"), std::string::npos);
    F.reset();
  }
}

TEST_F(MainWindow, SameFileTwiceShowsItsOneTabAndGivesTwoEntries) {
  // One tab per archive: a second tab would hold its own copy of the directory.
  std::string X = Dir.File("same.img"), Other = Dir.File("other.img");
  WriteV2(X, {{"a", 1}});
  WriteV2(Other, {{"b", 1}});
  Start();
  OpenByDialog(X);
  OpenByDialog(Other);
  // The third open finds same.img already in tab 0 and shows it. No tab or slot is taken, so
  // NextSlot stays 2.
  OpenByDialog(X);
  ASSERT_EQ(F->TabCount(), 2);
  EXPECT_EQ(F->PageCtrl->currentIndex(), 0);
  EXPECT_EQ(F->NextSlot, 2);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Already open: same.img - its tab is shown"));
  TIniFile I(Ini());
  // The recent list still gains an entry for each dialog open, the repeat included. After X,
  // Other, X it reads 1 = X, 2 = Other, 3 = X, with the same path twice.
  EXPECT_EQ(I.ReadString("LASTFILES", "1", ""), X);
  EXPECT_EQ(I.ReadString("LASTFILES", "3", ""), X);
}

TEST_F(MainWindow, FailedOpenLeavesSettingsByteIdenticalAndTheTabStays) {
  // The comment and the blank line show that a failed open leaves the file byte for byte as it
  // was, not rewritten in another layout.
  WriteText(Ini(), "[LASTFILES]\n1=/old/a.img\n; note\n\n[TOOLS]\nT=/t\n");
  std::string Before = ReadText(Ini());
  std::string Short = Dir.File("short.img");
  // Two bytes are fewer than an archive header needs, so reading fails and the error names the
  // file.
  WriteText(Short, "VE");  // shorter than the header
  Start();
  OpenByDialog(Short);
  ASSERT_EQ(Messages(), 1);
  EXPECT_NE(Prompts.Messages()[0].indexOf("short.img"), -1) << Prompts.Messages()[0].toStdString();
  EXPECT_EQ(ReadText(Ini()), Before);
  EXPECT_EQ(F->TabCount(), 1);  // the new tab stays, empty
  EXPECT_FALSE(F->ImgV2Docs[0]);
  // The failed open still used slot 0 and a view number, so both counters stand at 1.
  EXPECT_EQ(F->NextSlot, 1);
  EXPECT_EQ(F->ViewCounter, 1);
  // A path with no file behind it also gives an error box and also uses a slot. It too leaves the
  // recent list alone.
  OpenByDialog(Dir.File("missing.img"));
  EXPECT_EQ(Messages(), 2);
  EXPECT_EQ(ReadText(Ini()), Before);
  EXPECT_EQ(F->NextSlot, 2);
  // Cancelling the dialog does nothing at all.
  Prompts.CancelFile();
  F->actOpen->trigger();
  EXPECT_EQ(F->TabCount(), 2);
  // This is the filter the Open dialog gets after conversion. The description keeps its
  // semicolons, the pattern's become spaces, and the dialog allows several files.
  EXPECT_EQ(Prompts.Log.back().File.Filter,
            QStringLiteral("*.col;*.dff;*.ifp;*.gxt;*.img;*.raw;*.txd (*.raw *.img *.gxt *.txd *.col *.dff *.ifp)"));
  EXPECT_TRUE(Prompts.Log.back().File.Multi);
}

TEST_F(MainWindow, ReopenStripsHotKeyMarksAndLeavesTheListAlone) {
  std::string Amp = Dir.File("R&D.img");
  std::string Plain = Dir.File("plain.img");
  WriteV2(Amp, {{"a", 1}});
  WriteV2(Plain, {{"a", 1}, {"b", 1}});
  // Three entries: one with an "&" in its name, one whose file does not exist and one ordinary.
  // All three become Reopen items, even the missing one.
  WriteText(Ini(), "[LASTFILES]\n1=" + Amp + "\n2=" + Dir.File("gone.img") + "\n3=" + Plain + "\n");
  std::string Before = ReadText(Ini());
  Start();
  auto Items = F->Restore1->actions();
  ASSERT_EQ(Items.size(), 3);
  // The "&" of the path is doubled, so the menu shows it and the marks come off again.
  EXPECT_EQ(Items[0]->text(), Q(Dir.File("R&&D.img")));
  // Triggering strips the hot-key marks again, so "R&&D" opens R&D.img and the tab caption is the
  // real name.
  Items[0]->trigger();
  ASSERT_EQ(F->TabCount(), 1);
  EXPECT_EQ(static_cast<TTabSheet*>(F->PageCtrl->widget(0))->Caption, QStringLiteral("R&D.img"));
  EXPECT_TRUE(F->ImgV2Docs[0]);
  Items[1]->trigger();  // gone: nothing, silently
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_EQ(Messages(), 0);
  // A caption that carries a mark before one letter reopens the path without it.
  Items[2]->setText(Q(Dir.Path()) + "/&plain.img  ");
  Items[2]->trigger();
  ASSERT_EQ(F->TabCount(), 2);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: plain.img - version: VER2 - total files: 2"));
  // Reopening does not move the file up the recent list; the settings stay byte-identical.
  EXPECT_EQ(ReadText(Ini()), Before);
  // StripHotKeys turns each "&&" into "&" and drops each lone "&", so "a&&b&c" becomes "a&bc".
  EXPECT_EQ(StripHotKeys("a&&b&c"), QStringLiteral("a&bc"));
}

// ---- dispatch by extension

TEST_F(MainWindow, DispatchByExtension) {
  std::string Upper = Dir.File("PARTS.IMG");
  // A version-1 archive with an upper-case name. ImgDirPath puts its directory at PARTS.dir, and
  // the extension test ignores case.
  WriteV1(Upper, {{"one.dff", 1}, {"two.txd", 3}, {"three", 0}});
  ASSERT_TRUE(std::filesystem::exists(Dir.File("PARTS.dir")));
  std::string V2 = Dir.File("odd.img");
  // The archive has neither a "VER2" header nor a directory beside it. The open is refused, no
  // document is made in slot 1 and the file is not written to.
  WriteV2(V2, {{"x", 1}}, "ABCD");  // no .dir and not "VER2": refused
  std::string Other = Dir.File("notes.txt");
  WriteText(Other, "hello");
  Start();
  OpenByDialog(Upper);
  EXPECT_TRUE(F->ImgDocs[0]);
  EXPECT_FALSE(F->ImgV2Docs[0]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: PARTS.IMG - version: VER1 - total files: 3"));
  // ActiveDocExt is lower case whatever the case of the file's extension.
  EXPECT_EQ(F->ActiveDocExt(), QStringLiteral(".img"));
  EXPECT_EQ(F->ActiveListView()->RowCount(), 3);
  EXPECT_EQ(Row(1).Caption, QStringLiteral("two.txd"));
  const Bytes OddBefore = testutil::ReadFile(V2);
  OpenByDialog(V2);
  EXPECT_FALSE(F->ImgV2Docs[1]);
  EXPECT_FALSE(F->ImgDocs[1]);
  ASSERT_EQ(Messages(), 1);
  // The refusal names the directory it looked for, odd.dir, and says any letter case would do.
  EXPECT_TRUE(Prompts.Messages()[0].contains(QStringLiteral("\"odd.dir\" in any letter case"))) << Prompts.Messages()[0].toStdString();
  EXPECT_EQ(testutil::ReadFile(V2), OddBefore);
  // Any other extension: an empty tab, and a bar with nothing about another tab.
  OpenByDialog(Other);
  EXPECT_EQ(F->TabCount(), 3);
  // An unknown extension makes a tab with nothing in it, no message and an empty status bar, so
  // the bar no longer describes the previous tab.
  EXPECT_EQ(F->ActiveSheet()->FirstComponent(), nullptr);
  EXPECT_EQ(F->StatusText(), QString());
  EXPECT_EQ(Messages(), 1);
  // A damaged file of a known kind: the error box, naming the file; its tab stays.
  std::string Txd = Dir.File("cars.txd");
  WriteText(Txd, "x");
  OpenByDialog(Txd);
  ASSERT_EQ(Messages(), 2);
  // A .txd that is not a texture dictionary gives an error box with the full path. The tab and its
  // slot are kept, so NextSlot is 4 after four opens.
  EXPECT_TRUE(Prompts.Messages()[1].contains(QString::fromStdString(Txd))) << Prompts.Messages()[1].toStdString();
  EXPECT_EQ(F->TabCount(), 4);
  EXPECT_EQ(F->NextSlot, 4);
  // A directory whose extension differs only in case still makes version 1.
  std::string Models = Dir.File("MODELS.IMG");
  WriteV1(Models, {{"a.dff", 1}});
  // The directory renamed to MODELS.DIR is still found, so the archive opens as version 1 in slot
  // 4.
  std::filesystem::rename(Dir.File("MODELS.dir"), Dir.File("MODELS.DIR"));
  OpenByDialog(Models);
  EXPECT_TRUE(F->ImgDocs[4]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: MODELS.IMG - version: VER1 - total files: 1"));
  // An archive that begins with "VER2" is version 2, also with the .dir of
  // an older archive of that name beside it.
  std::string Sa = Dir.File("sa.img");
  WriteV2(Sa, {{"a.dff", 1}, {"b.dff", 1}});
  // A one-record .dir lies beside a "VER2" archive. The header wins, and the status counts the two
  // entries of the header's directory.
  WriteText(Dir.File("sa.dir"), std::string(32, 's'));
  OpenByDialog(Sa);
  EXPECT_TRUE(F->ImgV2Docs[5]);
  EXPECT_FALSE(F->ImgDocs[5]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: sa.img - version: VER2 - total files: 2"));
}

TEST_F(MainWindow, ActiveDocumentAndTheThousandAndFirstTab) {
  std::string Img = Dir.File("A.Img");
  WriteV2(Img, {{"a", 1}});
  Start();
  OpenByDialog(Img);
  EXPECT_EQ(F->ActiveDocExt(), QStringLiteral(".img"));
  EXPECT_EQ(F->TxdImage(), nullptr);
  // Both counters are set to the last slot, so the next open fills it and the one after finds no
  // slot left.
  F->NextSlot = F->ViewCounter = MaxDocuments - 1;
  OpenByDialog(CopyOf(Img, "2"));
  EXPECT_EQ(F->ActiveSlot(), MaxDocuments - 1);
  EXPECT_TRUE(F->ImgV2Docs[MaxDocuments - 1]);
  int Tabs = F->TabCount();
  std::string Before = ReadText(Ini());
  // With every slot used, the open is refused with a message containing "1000" before a tab is
  // made or the recent list is written.
  OpenByDialog(CopyOf(Img, "3"));
  ASSERT_EQ(Messages(), 1);
  EXPECT_NE(Prompts.Messages()[0].indexOf("1000"), -1);
  EXPECT_EQ(F->TabCount(), Tabs);  // refused before a tab is made
  EXPECT_EQ(F->NextSlot, MaxDocuments);
  EXPECT_EQ(ReadText(Ini()), Before);
}

// ---- close and tab change

TEST_F(MainWindow, CloseFreesOnlyTheActiveTabAndPicksTheNext) {
  std::vector<std::string> Files;
  for (const char* N : {"a.img", "b.img", "c.img"}) {
    Files.push_back(Dir.File(N));
    WriteV2(Files.back(), {{N, 1}});
  }
  Start();
  // updateActions is called directly so states can be read without waiting for idle time. With no
  // tab, Close is disabled.
  F->updateActions();
  EXPECT_FALSE(F->actClose->isEnabled());
  for (auto& P : Files) OpenByDialog(P);
  F->updateActions();
  EXPECT_TRUE(F->actClose->isEnabled());
  // Close the middle tab: the next one (c) becomes active.
  F->PageCtrl->setCurrentIndex(1);
  EXPECT_EQ(F->ActiveSlot(), 1);
  // Closing frees only the active tab's document. The tab after it, slot 2, becomes active.
  F->actClose->trigger();
  EXPECT_FALSE(F->ImgV2Docs[1]);
  EXPECT_TRUE(F->ImgV2Docs[0]);
  EXPECT_TRUE(F->ImgV2Docs[2]);
  ASSERT_EQ(F->TabCount(), 2);
  EXPECT_EQ(F->ActiveSlot(), 2);
  // Close the last tab: the first one becomes active.
  F->actClose->trigger();
  // With no tab after the closed one, the first tab becomes active.
  EXPECT_EQ(F->ActiveSlot(), 0);
  EXPECT_FALSE(F->ImgV2Docs[2]);
  // Close the only tab: an empty page control.
  F->actClose->trigger();
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_FALSE(F->ImgV2Docs[0]);
  F->updateActions();
  EXPECT_FALSE(F->actClose->isEnabled());
  F->actClose->trigger();  // nothing to close
  EXPECT_EQ(Messages(), 0);
  // Slots are not reused.
  OpenByDialog(Files[0]);
  // Slot numbers keep counting up: the fourth open takes slot 3, though slots 0 to 2 are free
  // again.
  EXPECT_EQ(F->ActiveSlot(), 3);
}

TEST_F(MainWindow, TabChangeShowsTheControlsOfTheKind) {
  std::string Img = Dir.File("a.img");
  WriteV2(Img, {{"a", 1}});
  std::string Dff = Dir.File("car.dff");
  WriteText(Dff, "x");
  std::string Ifp = Dir.File("walk.ifp");
  WriteText(Ifp, "x");
  Start();
  OpenByDialog(Img);
  EXPECT_TRUE(F->ItemBox->isVisible());
  // On an archive tab the strip shows the item box at 129 by 119, the picture and the drawing
  // tabs.
  EXPECT_EQ(F->ItemBox->size(), QSize(129, 119));
  EXPECT_TRUE(F->Image->isVisible());
  EXPECT_TRUE(F->DrawControl->isVisible());
  // A stray item is added to show that returning to the archive tab empties the box.
  F->ItemBox->addItem("left over");
  OpenByDialog(Dff);  // no model preview in this build: its tab stays
  OpenByDialog(Ifp);  // damaged: the error box, its tab stays
  EXPECT_EQ(Messages(), 2);
  F->PageCtrl->setCurrentIndex(1);  // the .dff tab: nothing of the strip
  EXPECT_FALSE(F->ItemBox->isVisible());
  EXPECT_FALSE(F->Image->isVisible());
  EXPECT_FALSE(F->DrawControl->isVisible());
  F->PageCtrl->setCurrentIndex(0);  // back to the archive: the item box is emptied
  EXPECT_TRUE(F->ItemBox->isVisible());
  EXPECT_EQ(F->ItemBox->count(), 0);
  // The item box's popup property names the menu it offers on an archive tab: the texture menu.
  EXPECT_EQ(F->ItemBox->property("popup").value<QMenu*>(), F->TextureMenu);
  // The frame editor moves onto the animation tab and survives its closing.
  F->PageCtrl->setCurrentIndex(2);
  // The frame editor is one box, moved into whichever animation tab is active. QPointer shows that
  // closing the tab reparents it to the form instead of deleting it.
  QPointer<QGroupBox> Box = F->AnimBox;
  EXPECT_EQ(F->AnimBox->parentWidget(), F->PageCtrl->widget(2));
  EXPECT_TRUE(F->AnimBox->isVisible());
  F->actClose->trigger();
  ASSERT_TRUE(Box);
  EXPECT_EQ(F->AnimBox->parentWidget(), F.get());
  EXPECT_FALSE(F->AnimBox->isVisible());
  EXPECT_EQ(F->ActiveSlot(), 0);
}

TEST_F(MainWindow, ExitWithThreeTabsReleasesOnlyTheActiveOne) {
  std::string Img = Dir.File("a.img");
  WriteV2(Img, {{"a", 1}});
  Start();
  for (int I = 0; I < 3; ++I) OpenByDialog(CopyOf(Img, std::to_string(I)));
  F->PageCtrl->setCurrentIndex(1);
  // Exit frees the active tab's document and asks the program to end; the other two tabs keep
  // their documents.
  F->actExit->trigger();
  EXPECT_TRUE(F->TerminateRequested);
  EXPECT_TRUE(F->ImgV2Docs[0]);
  EXPECT_FALSE(F->ImgV2Docs[1]);
  EXPECT_TRUE(F->ImgV2Docs[2]);
  EXPECT_TRUE(F->SettingsIni);  // the close handler did not run
  EXPECT_EQ(Messages(), 0);
}

TEST_F(MainWindow, ClosingTheWindowFreesTheActiveDocumentAndTheSettings) {
  std::string Img = Dir.File("a.img");
  WriteV2(Img, {{"a", 1}});
  Start();
  OpenByDialog(Img);
  OpenByDialog(CopyOf(Img, "2"));
  // close() runs the close handler. It drops the settings object and frees only the active
  // document, slot 1.
  F->close();
  EXPECT_FALSE(F->SettingsIni);
  EXPECT_TRUE(F->ImgV2Docs[0]);
  EXPECT_FALSE(F->ImgV2Docs[1]);
}

// ---- list rows

TEST_F(MainWindow, ArchiveRows) {
  std::string Img = Dir.File("rows.IMG");
  // The names test the row rules: an upper-case extension, no extension, spaces around the name, a
  // full 24-byte name with no zero after it, and two dots. Sizes run from 10 sectors down to 0.
  WriteV2(Img, {{"CAR.DFF", 10}, {"noext", 1}, {"  spaced.txd ", 2}, {std::string(24, 'n'), 1},
                {"walk.IFP", 1}, {"hit.col", 1}, {"a.b.wav", 0}});
  Start();
  OpenByDialog(Img);
  TFileListView* V = F->ActiveListView();
  ASSERT_NE(V, nullptr);
  ASSERT_EQ(V->RowCount(), 7);
  struct {
    const char* Caption;
    const char* Type;
    const char* Size;
    const char* Index;
    int Image;
  } Want[] = {{"CAR.DFF", ".DFF", "20 kB", "0", 1}, {"noext", "", "2 kB", "1", 8},
              {"spaced.txd", ".txd", "4 kB", "2", 6},  {"nnnnnnnnnnnnnnnnnnnnnnnn", "", "2 kB", "3", 8},
              {"walk.IFP", ".IFP", "2 kB", "4", 3},    {"hit.col", ".col", "2 kB", "5", 0},
              {"a.b.wav", ".wav", "0 kB", "6", 7}};
  // Size is sectors × 2 kB (10 shows "20 kB", 0 shows "0 kB"). The caption is trimmed, and the
  // type is the text from the last dot as written. The index column is the entry number. The image
  // comes from the extension in any case: col 0, dff 1, ifp 3, txd 6, wav 7, anything else 8.
  for (int R = 0; R < 7; ++R) {
    TListItem I = Row(R);
    EXPECT_EQ(I.Caption, QString::fromLatin1(Want[R].Caption)) << R;
    EXPECT_EQ(I.SubItems[0], QString::fromLatin1(Want[R].Type)) << R;
    EXPECT_EQ(I.SubItems[1], QString::fromLatin1(Want[R].Size)) << R;
    EXPECT_EQ(I.SubItems[2], QString::fromLatin1(Want[R].Index)) << R;
    EXPECT_EQ(I.ImageIndex, Want[R].Image) << R;
  }
  // Through the model, as the view asks.
  TFileListModel* M = V->Model();
  EXPECT_EQ(M->columnCount(), 4);
  EXPECT_EQ(M->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Size"));
  EXPECT_EQ(M->data(M->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("CAR.DFF"));
  EXPECT_EQ(M->data(M->index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("0"));
  EXPECT_FALSE(M->data(M->index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
  // A row past the archive's end (a count not yet reset) shows empty, no error.
  V->SetRowCount(9);
  // Row 8 is past the seven entries and comes back with an empty caption, without an error box.
  EXPECT_EQ(Row(8).Caption, QString());
  EXPECT_EQ(Messages(), 0);
  // The list view as created.
  EXPECT_EQ(V->Table()->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(V->Table()->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(V->Table()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(V->Table()->showGrid());
  // The table's base colour is clSkyBlue's 166, 202, 240, and the view starts in report style.
  EXPECT_EQ(V->Table()->palette().color(QPalette::Base), QColor(166, 202, 240));
  EXPECT_EQ(V->ViewStyle(), vsReport);
}

TEST_F(MainWindow, EmptyArchiveShowsNoRowsAndSelectionDrivesTheCommands) {
  std::string Empty = Dir.File("empty.img");
  WriteV2(Empty, {});
  std::string Two = Dir.File("two.img");
  WriteV2(Two, {{"a.dff", 1}, {"b.dff", 1}});
  Start();
  OpenByDialog(Empty);
  // An archive with no entries opens with no rows and a count of 0.
  EXPECT_EQ(F->ActiveListView()->RowCount(), 0);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: empty.img - version: VER2 - total files: 0"));
  OpenByDialog(Two);
  F->updateActions();
  // With nothing selected on two.img, Add and Select all are on and Extract and Rename are off.
  // Preview shows and Play is hidden on an archive tab.
  EXPECT_TRUE(F->actAdd->isEnabled());
  EXPECT_FALSE(F->actExtract->isEnabled());
  EXPECT_FALSE(F->actRename->isEnabled());
  EXPECT_TRUE(F->actSelAll->isEnabled());
  EXPECT_TRUE(F->actPreview->isVisible());
  EXPECT_FALSE(F->actPlay->isVisible());
  // Selecting one row enables Extract, Rename and Copy. Paste stays off because the copy buffer is
  // still empty.
  F->ActiveListView()->SelectRow(0);
  F->updateActions();
  EXPECT_TRUE(F->actExtract->isEnabled());
  EXPECT_TRUE(F->actRename->isEnabled());
  EXPECT_TRUE(F->actCopy->isEnabled());
  EXPECT_FALSE(F->actPaste->isEnabled());  // the copy buffer is empty
  // SelectRow adds to the selection. With rows 0 and 1 chosen, Delete is on and Rename, which
  // needs exactly one row, goes off. Selected() is the first chosen row.
  F->ActiveListView()->SelectRow(1);
  F->updateActions();
  EXPECT_TRUE(F->actDelete->isEnabled());
  EXPECT_FALSE(F->actRename->isEnabled());
  EXPECT_EQ(F->ActiveListView()->SelectedRows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(F->ActiveListView()->Selected(), 0);
  // Each tab keeps its own selection.
  F->PageCtrl->setCurrentIndex(0);
  // There is no updateActions call here: the tab change alone refreshes the states, and
  // empty.img's tab has nothing selected.
  EXPECT_FALSE(F->actExtract->isEnabled());
}

TEST_F(MainWindow, BigArchiveAsksOnlyForVisibleRows) {
  std::string Big = Dir.File("big.img");
  std::vector<TEntry> Entries;
  Entries.reserve(20000);
  for (int I = 0; I < 20000; ++I) Entries.push_back({"entry" + std::to_string(I) + ".dff", 0});
  WriteV2(Big, Entries);
  // Requests are recorded only while this flag is on. It goes on before Start so the first rows
  // painted are caught, and off before the checks so later tests record nothing.
  TFileListModel::TrackRequests = true;
  Start();
  OpenByDialog(Big);
  QApplication::processEvents();
  F->ActiveListView()->Table()->viewport()->repaint();
  QApplication::processEvents();
  TFileListModel* M = F->ActiveListView()->Model();
  TFileListModel::TrackRequests = false;
  EXPECT_EQ(M->rowCount(), 20000);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: big.img - version: VER2 - total files: 20000"));
  // The status label's tooltip repeats the whole status text.
  EXPECT_EQ(F->StatBar->findChild<QLabel*>("StatusPanel")->toolTip(), F->StatusText());
  // RowsAsked is read at its smallest and largest element. The first row asked is 0, the last lies
  // within one screenful (viewport height over row height, plus two), and fewer than 200 distinct
  // rows of 20000 are asked for.
  ASSERT_FALSE(M->RowsAsked.empty());
  EXPECT_EQ(*M->RowsAsked.begin(), 0);
  int Visible = F->ActiveListView()->Table()->viewport()->height() /
                    F->ActiveListView()->Table()->verticalHeader()->defaultSectionSize() + 2;
  EXPECT_LE(*M->RowsAsked.rbegin(), Visible);
  EXPECT_LT(M->RowsAsked.size(), 200u);
  // A far row is still produced when it is asked for.
  EXPECT_EQ(Row(19999).Caption, QStringLiteral("entry19999.dff"));
}

TEST_F(MainWindow, StatesFollowOnIdleAndShortcutsReachTheActions) {
  std::string Img = Dir.File("keys.img");
  WriteV2(Img, {{"a.dff", 1}, {"b.dff", 1}});
  Start();
  OpenByDialog(Img);
  OpenByDialog(CopyOf(Img, "2"));
  EXPECT_FALSE(F->actExtract->isEnabled());
  // No direct call: the selection change schedules the update for idle time.
  F->ActiveListView()->SelectRow(1);
  QApplication::processEvents();
  EXPECT_TRUE(F->actExtract->isEnabled());
  F->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(F.get()));  // shortcuts reach only the active window
  // Ctrl+B closes the active tab.
  QTest::keyClick(F.get(), Qt::Key_B, Qt::ControlModifier);
  QApplication::processEvents();
  // Ctrl+B, the Close shortcut, closed one of the two tabs.
  EXPECT_EQ(F->TabCount(), 1);
}

TEST(FileListView, ReportsSingleRowsAndSharesTheSelectionBetweenStyles) {
  // A view made on its own, with nine small and nine large icons: enough for image indexes 0 to 8.
  std::vector<QIcon> Small(9), Large(9);
  TFileListView V(nullptr, &Small, &Large);
  // Rows come from OnData on demand; here each caption is its row number.
  V.OnData = [](TFileListView*, int Row, TListItem& I) { I.Caption = QString::number(Row); };
  std::vector<std::pair<int, bool>> Calls;
  int Changes = 0;
  // OnSelectItem reports single-row changes with the row and its new state. OnSelectionChanged
  // fires on any change.
  V.OnSelectItem = [&](TFileListView*, int Row, bool Sel) { Calls.emplace_back(Row, Sel); };
  V.OnSelectionChanged = [&] { ++Changes; };
  V.SetRowCount(50);
  V.SelectRow(3);
  V.SelectRow(7);
  V.SelectRow(3, false);
  EXPECT_EQ(Calls, (std::vector<std::pair<int, bool>>{{3, true}, {7, true}, {3, false}}));
  Calls.clear();
  V.SelectAll();  // a range: no row-by-row report
  // SelectAll changes a range: OnSelectItem is not called, but OnSelectionChanged is, and all 50
  // rows end up chosen.
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(V.SelCount(), 50);
  EXPECT_GT(Changes, 0);
  V.ClearSelection();
  V.SelectRow(10);
  // The selection belongs to the view, not to one style. Row 10 stays chosen through icon, list
  // and report styles, and report style shows the table.
  V.SetViewStyle(vsIcon);
  EXPECT_EQ(V.ViewStyle(), vsIcon);
  EXPECT_EQ(V.SelectedRows(), std::vector<int>{10});
  V.SetViewStyle(vsList);
  V.SetViewStyle(vsReport);
  EXPECT_EQ(V.CurrentView(), static_cast<QAbstractItemView*>(V.Table()));
  EXPECT_EQ(V.Selected(), 10);
  // Setting the count to 0 clears the selection, and Selected() then gives -1.
  V.SetRowCount(0);
  EXPECT_EQ(V.SelCount(), 0);
  EXPECT_EQ(V.Selected(), -1);
}

namespace {

// A COL chunk: tag, body length, then the body that starts with the name.
Bytes ColChunk(const std::string& Name, uint32_t BodySize) {
  // Eight header bytes, the tag "COLL" and the body length, then the body. The body begins with up
  // to 20 bytes of the name; the rest is zero.
  Bytes C(8 + BodySize, 0);
  std::memcpy(C.data(), "COLL", 4);
  Put32(C, 4, BodySize);
  std::memcpy(C.data() + 8, Name.data(), std::min<size_t>(Name.size(), 20));
  return C;
}

// A sound bank: the samples in .raw, 20-byte records in .sdt.
void WriteBank(const std::string& RawPath, const std::vector<uint32_t>& Sizes) {
  // Samples lie one after another in the .raw. Each 20-byte .sdt record holds the sample's offset
  // at byte 0, its size at byte 4, 22050 at byte 8 and all ones at byte 16; bytes 12 to 15 are
  // zero.
  Bytes Sdt, Raw;
  for (uint32_t S : Sizes) {
    Bytes R(20, 0);
    Put32(R, 0, static_cast<uint32_t>(Raw.size()));
    Put32(R, 4, S);
    Put32(R, 8, 22050);
    Put32(R, 16, 0xFFFFFFFFu);
    Sdt.insert(Sdt.end(), R.begin(), R.end());
    Raw.resize(Raw.size() + S, 0);
  }
  testutil::WriteFile(RawPath, Raw);
  // The .sdt name replaces the last four characters, so the path must end in a four-character
  // extension such as ".raw".
  std::string SdtPath = RawPath.substr(0, RawPath.size() - 4) + ".sdt";
  testutil::WriteFile(SdtPath, Sdt);
}

}  // namespace

TEST_F(MainWindow, CollisionAndSoundBankRows) {
  std::string Col = Dir.File("BRIDGES.COL");
  // Two chunks: "bridge" with a 1000-byte body and "  pier " with a 24-byte body.
  Bytes File = ColChunk("bridge", 1000);
  Bytes Second = ColChunk("  pier ", 24);
  File.insert(File.end(), Second.begin(), Second.end());
  testutil::WriteFile(Col, File);
  std::string Raw = Dir.File("sounds.raw");
  WriteBank(Raw, {1023, 3000, 0});
  Start();
  OpenByDialog(Col);
  ASSERT_TRUE(F->ColDocs[0]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: BRIDGES.COL - version: COLL - total files: 2"));
  ASSERT_EQ(F->ActiveListView()->RowCount(), 2);
  TListItem R = Row(0);
  EXPECT_EQ(R.Caption, QStringLiteral("bridge.col"));
  EXPECT_EQ(R.SubItems[0], QStringLiteral(".col"));
  // A collision row's size is the whole chunk in bytes, header included: 8 + 1000 = 1008. The name
  // is trimmed and gets ".col".
  EXPECT_EQ(R.SubItems[1], QStringLiteral("1008 b"));
  EXPECT_EQ(R.SubItems[2], QStringLiteral("0"));
  EXPECT_EQ(R.ImageIndex, 0);
  EXPECT_EQ(Row(1).Caption, QStringLiteral("pier.col"));
  EXPECT_EQ(Row(1).SubItems[2], QStringLiteral("1"));

  OpenByDialog(Raw);
  ASSERT_TRUE(F->SfxDocs[1]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: sounds.raw - total files: 3"));
  struct {
    const char* Caption;
    const char* Size;
  } Want[] = {{"Sound0.wav", "0 kb"}, {"Sound1.wav", "2 kb"}, {"Sound2.wav", "0 kb"}};
  // Sound rows are named Sound<index>.wav and sized in whole kb, rounded down: 1023 bytes show "0
  // kb" and 3000 show "2 kb".
  for (int I = 0; I < 3; ++I) {
    TListItem S = Row(I);
    EXPECT_EQ(S.Caption, QString::fromLatin1(Want[I].Caption));
    EXPECT_EQ(S.SubItems[0], QStringLiteral(".wav"));
    EXPECT_EQ(S.SubItems[1], QString::fromLatin1(Want[I].Size));
    EXPECT_EQ(S.SubItems[2], QString::number(I));
    EXPECT_EQ(S.ImageIndex, 7);
  }
  // The sound-note memo shows on sound-bank tabs, is made once and hides on a COL tab.
  ASSERT_NE(F->SfxMemo, nullptr);
  // The memo is made with the first sound-bank tab, and the item box is hidden while the memo
  // shows.
  QPlainTextEdit* Memo = F->SfxMemo;
  EXPECT_TRUE(Memo->isVisible());
  EXPECT_FALSE(F->ItemBox->isVisible());
  QApplication::processEvents();
  EXPECT_GE(Memo->height(), F->LeftStrip->height() - 8);  // the memo takes the strip's height
  OpenByDialog(CopyOf(Raw, "2"));
  // A second sound bank reuses the same memo instead of making another.
  EXPECT_EQ(F->SfxMemo, Memo);
  F->PageCtrl->setCurrentIndex(0);
  EXPECT_FALSE(Memo->isVisible());
  EXPECT_FALSE(F->ItemBox->isVisible());
  F->updateActions();
  EXPECT_TRUE(F->actRename->isEnabled() == false);  // nothing selected
  EXPECT_FALSE(F->actSelAll->isEnabled());          // not an .img or .raw tab
  F->PageCtrl->setCurrentIndex(2);
  EXPECT_TRUE(Memo->isVisible());
  F->updateActions();
  // On a sound-bank tab Play and Autoplay show and Preview is hidden, the reverse of an archive
  // tab.
  EXPECT_TRUE(F->actPlay->isVisible());
  EXPECT_TRUE(F->actAutoplay->isVisible());
  EXPECT_FALSE(F->actPreview->isVisible());
  // Closing the second sound bank frees slot 2 only; slot 1's bank stays.
  F->actClose->trigger();
  EXPECT_FALSE(F->SfxDocs[2]);
  EXPECT_TRUE(F->SfxDocs[1]);
  EXPECT_EQ(Messages(), 0);
}

TEST_F(MainWindow, TextureTextAndAnimationBranches) {
  std::string Txd = Dir.File("Cars.TXD");
  {
    // An empty texture dictionary is written through its own class. Each writer here sits in its
    // own block, so it is gone before the window opens the file.
    TTXDArchive New(std::make_unique<TFileStream>(Txd, fmCreate), true, 0x1003FFFF);
  }
  std::string Gxt3 = Dir.File("texts.gxt");
  {
    TGXT3 New;
    New.AddTable("MAIN");
    New.SaveToFile(Gxt3);
  }
  std::string Odd = Dir.File("odd.gxt");
  WriteText(Odd, "zzzz");
  std::string Ifp = Dir.File("man.ifp");
  { TAnimPack New(true, Ifp); }
  std::string Img = Dir.File("a.img");
  WriteV2(Img, {{"a", 1}});
  Start();

  OpenByDialog(Txd);
  ASSERT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  EXPECT_TRUE(F->TxdDocs[0]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: Cars.TXD - total textures: 0"));
  // TxdImage is the picture label of the active texture tab, parented to that tab's page.
  QLabel* Picture = F->TxdImage();
  ASSERT_NE(Picture, nullptr);
  EXPECT_EQ(Picture->parentWidget(), F->PageCtrl->widget(0));
  OpenByDialog(Img);
  EXPECT_EQ(F->TxdImage(), nullptr);  // drawing never goes to another tab's picture
  F->PageCtrl->setCurrentIndex(0);
  EXPECT_EQ(F->TxdImage(), Picture);
  F->updateActions();
  EXPECT_TRUE(F->actTexAdd->isEnabled());
  // On a texture tab Add and Save are on and Preview is hidden.
  EXPECT_TRUE(F->actSave->isEnabled());
  EXPECT_FALSE(F->actPreview->isVisible());
  F->actClose->trigger();
  EXPECT_FALSE(F->TxdDocs[0]);

  OpenByDialog(Gxt3);
  ASSERT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  int S3 = F->ActiveSlot();
  EXPECT_TRUE(F->Gxt3Docs[S3]);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: texts.gxt"));
  // GxtMemos[slot] holds the tab's memo; the QPointer turns null if the memo is deleted.
  QPointer<QPlainTextEdit> Memo3 = F->GxtMemos[S3].data();
  ASSERT_TRUE(Memo3);
  EXPECT_EQ(Memo3->parentWidget(), F->ActiveSheet());
  QApplication::processEvents();
  EXPECT_EQ(F->ItemBox->size(), QSize(119, F->LeftStrip->height()));  // the whole strip
  EXPECT_EQ(F->ItemBox->property("popup").value<QMenu*>(), F->GXTPopupMenu);
  OpenByDialog(Odd);  // a layout the probe does not know: a memo, no object
  int SOdd = F->ActiveSlot();
  EXPECT_FALSE(F->Gxt1Docs[SOdd] || F->Gxt2Docs[SOdd] || F->Gxt3Docs[SOdd]);
  QPointer<QPlainTextEdit> MemoOdd = F->GxtMemos[SOdd].data();
  ASSERT_TRUE(MemoOdd);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: odd.gxt"));
  // Closing the layout-3 tab frees its memo and no other.
  F->PageCtrl->setCurrentIndex(F->PageCtrl->indexOf(Memo3->parentWidget()));
  F->actClose->trigger();
  EXPECT_FALSE(Memo3);
  EXPECT_TRUE(MemoOdd);
  EXPECT_FALSE(F->Gxt3Docs[S3]);

  OpenByDialog(Ifp);
  ASSERT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  int SA = F->ActiveSlot();
  ASSERT_TRUE(F->AnimDocs[SA]);
  // An empty package: count 0 and the version tag in the status. The tree has one top-level item
  // and fills the strip, less 8 pixels.
  EXPECT_EQ(F->StatusText(), QStringLiteral("Anim count: 0 Version: ANPK"));
  ASSERT_NE(F->AnimView, nullptr);
  EXPECT_TRUE(F->AnimView->isVisible());
  EXPECT_EQ(F->AnimView->topLevelItemCount(), 1);
  QApplication::processEvents();
  EXPECT_GE(F->AnimView->height(), F->LeftStrip->height() - 8);
  EXPECT_EQ(F->AnimBox->parentWidget(), F->ActiveSheet());
  EXPECT_FALSE(F->ItemBox->isVisible());
  F->actClose->trigger();
  EXPECT_TRUE(F->AnimDocs[SA]);  // packages live to the end of the program
  // Closing the tab hands the frame editor back to the form.
  EXPECT_EQ(F->AnimBox->parentWidget(), F.get());
  OpenByDialog(Ifp);  // the frame editor serves the next package
  EXPECT_EQ(F->AnimBox->parentWidget(), F->ActiveSheet());
  EXPECT_TRUE(F->AnimBox->isVisible());
}

TEST_F(MainWindow, AFileOpenAgainShowsItsTabOrGetsASecondOneByKind) {
  // Files held open and written through have one tab; text tables and
  // animation packages are copies in memory, one per tab.
  struct {
    const char* Name;
    bool OneTab;
  } Cases[] = {{"models.img", true}, {"old.img", true},   {"bank.raw", true},  {"bridges.col", true},
               {"cars.txd", true},   {"texts.gxt", false}, {"walk.ifp", false}};
  WriteV2(Dir.File("models.img"), {{"a.dff", 1}});
  WriteV1(Dir.File("old.img"), {{"b.dff", 1}});
  WriteBank(Dir.File("bank.raw"), {100});
  testutil::WriteFile(Dir.File("bridges.col"), ColChunk("bridge", 100));
  { TTXDArchive New(std::make_unique<TFileStream>(Dir.File("cars.txd"), fmCreate), true, 0x1003FFFF); }
  {
    TGXT3 New;
    New.AddTable("MAIN");
    New.SaveToFile(Dir.File("texts.gxt"));
  }
  { TAnimPack New(true, Dir.File("walk.ifp")); }
  Start();
  for (const auto& C : Cases) OpenByDialog(Dir.File(C.Name));
  for (int I = 0; I < int(std::size(Cases)); ++I) {
    SCOPED_TRACE(Cases[I].Name);
    const int Tabs = F->TabCount();
    // The last tab is made current, so showing an existing tab appears as a change of index.
    F->PageCtrl->setCurrentIndex(Tabs - 1);
    OpenByDialog(Dir.File(Cases[I].Name));
    if (Cases[I].OneTab) {
      EXPECT_EQ(F->TabCount(), Tabs);
      EXPECT_EQ(F->PageCtrl->currentIndex(), I);
      EXPECT_EQ(F->StatusText(),
                QStringLiteral("Already open: ") + Q(Cases[I].Name) + QStringLiteral(" - its tab is shown"));
    } else {
      // Text tables and animation packages get a new tab at the end, with their own document in
      // the new slot.
      ASSERT_EQ(F->TabCount(), Tabs + 1);
      EXPECT_EQ(F->PageCtrl->currentIndex(), Tabs);
      EXPECT_EQ(F->PageCtrl->tabText(Tabs), Q(Cases[I].Name));
      EXPECT_TRUE(F->Gxt3Docs[F->ActiveSlot()] || F->AnimDocs[F->ActiveSlot()]);
    }
  }
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
}

TEST_F(MainWindow, ActionShortcutsWinOverMenuMnemonics) {
  std::string Txd = Dir.File("t.txd");
  {
    TTXDArchive New(std::make_unique<TFileStream>(Txd, fmCreate), true, 0x1003FFFF);
  }
  Start();
  OpenByDialog(Txd);
  // An item is added to the item box and selected by hand, which is enough for actTexReplace to be
  // enabled.
  F->ItemBox->addItem("wall");
  F->ItemBox->item(0)->setSelected(true);
  F->updateActions();
  ASSERT_TRUE(F->actTexReplace->isEnabled());
  int Replaced = 0;
  // Counts triggers of the action, to tell it apart from the Report menu opening.
  QObject::connect(F->actTexReplace, &QAction::triggered, [&] { ++Replaced; });
  F->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(F.get()));
  // Alt+R is also the mnemonic of "&Report"; the action takes it, as designed.
  QTest::keyClick(F.get(), Qt::Key_R, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(Replaced, 1);
}

TEST_F(MainWindow, ExitOnATextTableTabLeavesTheTabWithoutItsMemo) {
  std::string Gxt = Dir.File("texts.gxt");
  {
    TGXT3 New;
    New.AddTable("MAIN");
    New.SaveToFile(Gxt);
  }
  Start();
  OpenByDialog(Gxt);
  ASSERT_TRUE(F->Gxt3Docs[0]);
  ASSERT_NE(F->ActiveSheet()->FirstComponent(), nullptr);
  // The memo goes with the document; the tab that stays must not point at it.
  F->actExit->trigger();
  // After Exit one tab remains with no component, no memo pointer and no list view. Refreshing the
  // action states on it raises no error.
  ASSERT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->ActiveSheet()->FirstComponent(), nullptr);
  EXPECT_EQ(F->ActiveSheet()->GxtMemo, nullptr);
  EXPECT_EQ(F->ActiveListView(), nullptr);
  F->updateActions();
  EXPECT_EQ(Messages(), 0);
}

// ---- layout

namespace {

// A widget's rectangle in form coordinates, whatever its parent.
QRect InWindow(const TAppForm& F, const QWidget* W) { return QRect(W->mapTo(&F, QPoint(0, 0)), W->size()); }

// The controls shown lie inside the window and none on another; the strip's
// tabs are at its foot, and the strip and the tab area reach the status bar.
void ExpectLaidOut(const TAppForm& F) {
  // The five parts of the frame must each be visible, lie inside the window and overlap none of
  // the parts before them.
  const std::vector<QWidget*> Frame = {F.MainMenu, F.ToolBar, F.LeftStrip, F.PageCtrl, F.StatBar};
  for (size_t I = 0; I < Frame.size(); ++I) {
    const QRect R = InWindow(F, Frame[I]);
    EXPECT_TRUE(Frame[I]->isVisible()) << Frame[I]->objectName().toStdString();
    EXPECT_TRUE(F.rect().contains(R)) << Frame[I]->objectName().toStdString();
    for (size_t J = 0; J < I; ++J)
      EXPECT_FALSE(R.intersects(InWindow(F, Frame[J])))
          << Frame[I]->objectName().toStdString() << " on " << Frame[J]->objectName().toStdString();
  }
  std::vector<QWidget*> Strip;
  // Only strip widgets that exist and are shown are checked; SfxMemo and AnimView may still be
  // null.
  for (QWidget* W : {static_cast<QWidget*>(F.ItemBox), static_cast<QWidget*>(F.Image),
                     static_cast<QWidget*>(F.DrawControl), static_cast<QWidget*>(F.SfxMemo),
                     static_cast<QWidget*>(F.AnimView)})
    if (W && W->isVisible()) Strip.push_back(W);
  const QRect StripRect = InWindow(F, F.LeftStrip);
  for (size_t I = 0; I < Strip.size(); ++I) {
    const QRect R = InWindow(F, Strip[I]);
    EXPECT_TRUE(StripRect.contains(R)) << Strip[I]->objectName().toStdString();
    for (size_t J = 0; J < I; ++J)
      EXPECT_FALSE(R.intersects(InWindow(F, Strip[J])))
          << Strip[I]->objectName().toStdString() << " on " << Strip[J]->objectName().toStdString();
  }
  if (F.DrawControl->isVisible()) {
    // The drawing tabs sit on the strip's bottom edge.
    EXPECT_EQ(InWindow(F, F.DrawControl).bottom(), StripRect.bottom());
  }
  if (F.AnimBox->isVisible()) {
    EXPECT_TRUE(InWindow(F, F.PageCtrl).contains(InWindow(F, F.AnimBox)));
  }
  const QRect Page = InWindow(F, F.PageCtrl), Status = InWindow(F, F.StatBar);
  EXPECT_EQ(Page.right(), F.rect().right());
  // QRect's bottom() is its last row, one above where the next widget starts, hence the + 1. The
  // tab area and the strip end right above the status bar.
  EXPECT_EQ(Page.bottom() + 1, Status.top());
  EXPECT_EQ(StripRect.bottom() + 1, Status.top());
}

}  // namespace

// Opening a document of any kind, after one of any other, leaves the
// window's size alone; at its starting size and at a larger one every kind's
// controls lie inside the window, apart, and the list and the tab area take
// the new room.
TEST_F(MainWindow, TheWindowLaysOutAtTwoSizesAndNeverGrowsByItself) {
  // The tab order the loop below relies on: Files[T] is tab T.
  const std::vector<std::string> Files = {"s.raw", "a.img", "w.ifp", "t.gxt", "t.txd", "c.col"};
  { TSoundArchive New(Dir.File("s.raw"), true); }
  WriteV2(Dir.File("a.img"), {{"a.dff", 1}, {"b.txd", 1}});
  { TAnimPack New(true, Dir.File("w.ifp")); }
  {
    TGXT New;
    New.AddEntry(0, "SIMPLE", 0, "Simple text");
    New.SaveToFile(Dir.File("t.gxt"));
  }
  { TTXDArchive New(std::make_unique<TFileStream>(Dir.File("t.txd"), fmCreate), true, 0x1003FFFF); }
  // An empty .col opens without a message.
  WriteText(Dir.File("c.col"), "");
  Start();
  const QSize First = F->size();
  for (const std::string& N : Files) {
    OpenByDialog(Dir.File(N));
    QApplication::processEvents();
    ASSERT_EQ(Messages(), 0) << N << ": " << Prompts.Messages().join("|").toStdString();
    // Opening a file never changes the window size.
    EXPECT_EQ(F->size(), First) << "after opening " << N;
  }
  const QSize Larger = First + QSize(400, 300);
  std::map<std::string, QSize> Page, List;
  // The first size is handled first, so the sizes stored for each file exist when the larger size
  // is compared against them.
  for (const QSize& S : {First, Larger}) {
    F->resize(S);
    QApplication::processEvents();
    ASSERT_EQ(F->size(), S);
    for (int T = 0; T < F->TabCount(); ++T) {
      F->PageCtrl->setCurrentIndex(T);
      QApplication::processEvents();
      SCOPED_TRACE(Files[T] + " at " + std::to_string(S.width()) + " x " + std::to_string(S.height()));
      ExpectLaidOut(*F);
      EXPECT_EQ(F->size(), S);
      if (S == First) {
        Page[Files[T]] = F->PageCtrl->size();
        List[Files[T]] = F->ItemBox->size();
      } else {
        // All 400 by 300 of new room goes to the tab area. The item box gains only the 300 in
        // height, and the picture keeps 129 by 129.
        EXPECT_EQ(F->PageCtrl->size(), Page[Files[T]] + QSize(400, 300));
        if (F->ItemBox->isVisible()) {
          EXPECT_EQ(F->ItemBox->size(), List[Files[T]] + QSize(0, 300));
        }
        EXPECT_EQ(F->Image->size(), QSize(129, 129));
      }
    }
  }
}

// Captions of another language that are longer than the window is wide:
// each tool button is shown whole or goes into the tool bar's extension,
// each menu heading is on the bar or in its extension.
TEST_F(MainWindow, LongerCaptionsStayReachable) {
  // The language file lies in language/ under the program folder and is chosen by LANGUAGE=Lang,
  // the name without .lng.
  std::filesystem::create_directories(Dir.File("language"));
  // Long captions for the five actions on the tool-bar buttons and long section names make the bar
  // and the menu wider than the window.
  std::string Lng = "[Dateiverwaltung und Archive]\nactNew=Neues leeres Dokument anlegen\n"
                    "actOpen=Vorhandene Datei oeffnen\nactExtract=Eintraege herausschreiben\n"
                    "actAdd=Dateien hinzufuegen\nactExit=Programm beenden\n";
  for (const char* H : {"Zuletzt", "Bearbeitungsfunktionen", "Einstellungsdialog", "Sprache", "Berichtsausgabe",
                        "Werkzeugkasten", "Texturverwaltung"})
    Lng += std::string("[") + H + "]\n";
  WriteText(Dir.File("language/Lang.lng"), Lng);
  WriteText(Ini(), "[SETTING]\nLANGUAGE=Lang\n");
  Start();
  ASSERT_EQ(F->actNew->text(), QStringLiteral("Neues leeres Dokument anlegen"));
  // Qt's own extension buttons, found by their object names.
  auto* ToolExt = F->ToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
  auto* MenuExt = F->MainMenu->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
  ASSERT_TRUE(ToolExt && MenuExt);
  int Hidden = 0;
  // Each button is either whole inside the bar, or hidden with the extension button shown.
  for (QToolButton* B : {F->OpenBtn, F->PlayBtn, F->ExtractBtn, F->AddBtn, F->ExitBtn}) {
    SCOPED_TRACE(B->objectName().toStdString());
    if (B->isVisible()) {
      EXPECT_TRUE(F->ToolBar->rect().contains(B->geometry()));
      EXPECT_GE(B->width(), B->sizeHint().width());
      EXPECT_GE(B->width(), 66);
    } else {
      ++Hidden;
      EXPECT_TRUE(ToolExt->isVisible());
    }
  }
  EXPECT_GT(Hidden, 0);  // the window is narrower than the bar: the extension is used
  // Any heading that reaches past the bar's right edge requires the menu extension to be showing.
  for (QAction* A : F->MainMenu->actions())
    if (F->MainMenu->actionGeometry(A).right() >= F->MainMenu->width()) {
      EXPECT_TRUE(MenuExt->isVisible()) << A->text().toStdString();
    }
  // The extension shows the buttons that did not fit (the bar opens with an
  // animation).
  const std::vector<QToolButton*> Buttons = {F->OpenBtn, F->PlayBtn, F->ExtractBtn, F->AddBtn, F->ExitBtn};
  // Clicking the extension opens it with an animation, so the test waits until every button is
  // visible, then checks that none is cut short.
  ToolExt->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::all_of(Buttons.begin(), Buttons.end(), [](QToolButton* B) { return B->isVisible(); }); }));
  for (QToolButton* B : Buttons) {
    EXPECT_TRUE(B->isVisible()) << B->objectName().toStdString();
    EXPECT_GE(B->width(), B->sizeHint().width()) << B->objectName().toStdString();
  }
}

TEST_F(MainWindow, WindowIsCentredAndABackslashBelongsToTheFileName) {
  // The backslash is an ordinary character of the file name here, and the tab and status show it
  // unchanged.
  std::string Img = Dir.File("mods\\models.img");
  WriteV2(Img, {{"a.dff", 1}});
  Start();
  QRect Avail = F->screen()->availableGeometry();
  // The window's centre must lie within 40 pixels across and 60 down of the available area's
  // centre.
  EXPECT_LE(std::abs(F->geometry().center().x() - Avail.center().x()), 40);
  EXPECT_LE(std::abs(F->geometry().center().y() - Avail.center().y()), 60);
  OpenByDialog(Img);
  EXPECT_EQ(F->PageCtrl->tabText(0), QStringLiteral("mods\\models.img"));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: mods\\models.img - version: VER2 - total files: 1"));
}

TEST_F(MainWindow, EachActionFollowsItsUpdateHandler) {
  using THandler = void (TAppForm::*)(QAction*);
  // Maps each action to the update handler that governs it; several actions share one handler.
  struct {
    const char* Name;
    THandler Update;  // nullptr: no handler, the state stays as it is
  } Table[] = {
      {"actNew", nullptr},
      {"actOpen", nullptr},
      {"actSave", &TAppForm::actSaveUpdate},
      {"actClose", &TAppForm::actCloseUpdate},
      {"actExit", nullptr},
      {"actAdd", &TAppForm::actAddUpdate},
      {"actExtract", &TAppForm::actExtractUpdate},
      {"actRename", &TAppForm::actRenameUpdate},
      {"actDuplicate", &TAppForm::actRenameUpdate},
      {"actDelete", &TAppForm::actDeleteUpdate},
      {"actReplace", &TAppForm::actReplaceUpdate},
      {"actRebuild", &TAppForm::actRebuildUpdate},
      {"actSelAll", &TAppForm::actSelAllUpdate},
      {"actGoto", &TAppForm::actSelAllUpdate},
      {"actPlay", &TAppForm::actPlayUpdate},
      {"actAutoplay", &TAppForm::actPlayUpdate},
      {"actCopy", &TAppForm::actCopyUpdate},
      {"actPaste", &TAppForm::actPasteUpdate},
      {"ActFileOpen", nullptr},
      {"actPreview", &TAppForm::actPreviewUpdate},
      {"actSaveText", &TAppForm::actSelAllUpdate},
      {"actSaveHtml", &TAppForm::actSelAllUpdate},
      {"actTexAdd", &TAppForm::actTexAddUpdate},
      {"actTexAddwithA", &TAppForm::actTexAddUpdate},
      {"actTexReplace", &TAppForm::actTexReplaceUpdate},
      {"actTexRename", &TAppForm::actTexReplaceUpdate},
      {"actTexDelete", &TAppForm::actTexReplaceUpdate},
      {"actTexExportBMP", &TAppForm::actTexExportTGAUpdate},
      {"actTexExportTGA", &TAppForm::actTexExportTGAUpdate},
      {"actTexExportJPEG", &TAppForm::actTexExportTGAUpdate},
      {"actCompressDXT1", &TAppForm::actCompressDXT1Update},
      {"actCompressDXT3", nullptr},
      {"actTexSelAll", nullptr},
      {"actFoldmap", &TAppForm::actFoldmapUpdate},
      {"actViewIcon", &TAppForm::actViewIconUpdate},
      {"actViewSmallicon", &TAppForm::actViewIconUpdate},
      {"actViewList", &TAppForm::actViewIconUpdate},
      {"actViewReport", &TAppForm::actViewIconUpdate},
      {"actViewInfoPanel", nullptr},
      {"actOptions", nullptr},
      {"actAbout", nullptr},
      {"actAnimAdd", &TAppForm::actAnimAddUpdate},
      {"actAnimRename", &TAppForm::actAnimRenameUpdate},
      {"actAnimDelete", &TAppForm::actAnimRenameUpdate},
      {"actAnimPartAdd", &TAppForm::actAnimRenameUpdate},
      {"actAnimPartRename", &TAppForm::actAnimPartRenameUpdate},
      {"actAnimPartDelete", &TAppForm::actAnimPartRenameUpdate},
      {"actAnimFrameAdd", &TAppForm::actAnimPartRenameUpdate},
      {"actAnimFrameDelete", &TAppForm::actAnimFrameDeleteUpdate},
      {"actAnimFrameApply", nullptr},
      {"actTableAdd", &TAppForm::actTableRenameUpdate},
      {"actTableRename", &TAppForm::actTableRenameUpdate},
      {"actTableDelete", nullptr},
      {"actTableApply", &TAppForm::actTableRenameUpdate},
  };
  ASSERT_EQ(std::size(Table), 54u);

  std::string Img = Dir.File("radar.img");
  WriteV1(Img, {{"radar00.txd", 1}, {"b.dff", 1}});
  std::string V2 = Dir.File("two.img");
  WriteV2(V2, {{"a.dff", 1}, {"b.dff", 1}});
  std::string Col = Dir.File("c.col");
  testutil::WriteFile(Col, ColChunk("bridge", 24));
  std::string Raw = Dir.File("s.raw");
  WriteBank(Raw, {100, 200});
  std::string Txd = Dir.File("t.txd");
  { TTXDArchive New(std::make_unique<TFileStream>(Txd, fmCreate), true, 0x1003FFFF); }
  std::string Gxt = Dir.File("g.gxt");
  {
    TGXT3 New;
    New.AddTable("MAIN");
    New.SaveToFile(Gxt);
  }
  std::string Ifp = Dir.File("p.ifp");
  { TAnimPack New(true, Ifp); }
  Start();

  // Checks one state of the window against the handlers. An action without a handler is enabled
  // when the state's name has an even length and disabled otherwise, and updateActions must leave
  // it so: "no tab" (6) is enabled, "version 1, nothing selected" (27) is disabled.
  auto Check = [&](const char* State) {
    // Actions without a handler keep whatever state they are given.
    for (auto& T : Table)
      if (!T.Update) F->FindAction(QString::fromLatin1(T.Name))->setEnabled(std::strlen(State) % 2 == 0);
    F->updateActions();
    for (auto& T : Table) {
      QAction* A = F->FindAction(QString::fromLatin1(T.Name));
      if (!T.Update) {
        EXPECT_EQ(A->isEnabled(), std::strlen(State) % 2 == 0) << T.Name << " " << State;
        continue;
      }
      // A fresh action starting from the real action's state is passed to the handler directly.
      // The real action must end up exactly like the probe, so updateActions applies each
      // handler's result and nothing else.
      QAction Probe;
      Probe.setEnabled(A->isEnabled());
      Probe.setVisible(A->isVisible());
      (F.get()->*T.Update)(&Probe);
      EXPECT_EQ(A->isEnabled(), Probe.isEnabled()) << T.Name << " " << State;
      EXPECT_EQ(A->isVisible(), Probe.isVisible()) << T.Name << " " << State;
    }
    // Everything is enabled again so the next state starts from the same point.
    for (auto& T : Table) F->FindAction(QString::fromLatin1(T.Name))->setEnabled(true);
  };
  Check("no tab");
  OpenByDialog(Img);
  Check("version 1, nothing selected");
  F->ActiveListView()->SelectRow(0);
  Check("version 1, one row");
  // SelectRow(1) adds to row 0, giving the two-row state.
  F->ActiveListView()->SelectRow(1);
  Check("version 1, two rows");
  OpenByDialog(V2);
  F->ActiveListView()->SelectRow(1);
  Check("version 2, one row");
  OpenByDialog(Col);
  F->ActiveListView()->SelectRow(0);
  Check("collisions, one row");
  OpenByDialog(Raw);
  F->ActiveListView()->SelectRow(0);
  Check("sound bank, one row");
  OpenByDialog(Txd);
  // The texture and table items are added and selected by hand so the handlers see a chosen item.
  F->ItemBox->addItem("wall");
  F->ItemBox->item(0)->setSelected(true);
  Check("texture dictionary, one texture");
  OpenByDialog(Gxt);
  F->ItemBox->addItem("MAIN");
  F->ItemBox->item(0)->setSelected(true);
  Check("text tables, one table");
  OpenByDialog(Ifp);
  ASSERT_NE(F->AnimView, nullptr) << Prompts.Messages().join("|").toStdString();
  // The root of the animation tree is made current.
  F->AnimView->setCurrentItem(F->AnimView->topLevelItem(0));
  Check("animation package, its root");
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
}

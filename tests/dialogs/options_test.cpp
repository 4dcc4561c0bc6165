// The options dialog: it starts from what is in force, each page acts at
// once where it should, and its close writes setting.ini in the settings'
// layout and registers the ticked file types.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "delvOptions.h"
#include "dialogfixture.h"
#include "img.h"
#include "inifile.h"

namespace fs = std::filesystem;

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

class Options : public DialogTest {
 protected:
  TOptionsForm* O() { return OptionsFormOf(F.get()); }
  void Open() {
    F->actOptions->trigger();
    ASSERT_TRUE(O()->isVisible());
  }
  void Ok() { QTest::mouseClick(O()->OptOKbtn, Qt::LeftButton); }
  std::string Setting(const char* Key) { return TIniFile(Ini()).ReadString("SETTING", Key, "<none>"); }
  bool Registered(const char* Ext) {
    return fs::exists(Data.File(std::string("mime/packages/delv-application-x-delv-") + Ext + ".xml"));
  }
};

// Every action in the main window's order with its shortcut as text.
const TPairs Shortcuts = {
    {"actNew", "Ctrl+N"}, {"actOpen", "Ctrl+O"}, {"actAdd", "Ins"}, {"actAbout", ""}, {"actExtract", "Ctrl+E"},
    {"actRename", "F2"}, {"actDuplicate", "Ctrl+D"}, {"actDelete", "Del"}, {"actReplace", "Ctrl+R"},
    {"actSave", "Ctrl+S"}, {"actClose", "Ctrl+B"}, {"actExit", "Alt+X"}, {"actSelAll", "Ctrl+A"},
    {"actPlay", "Ctrl+P"}, {"actRebuild", ""}, {"actSaveText", ""}, {"actSaveHtml", ""}, {"actTexAdd", "Alt+A"},
    {"actTexReplace", "Alt+R"}, {"actTexRename", "F3"}, {"actTexDelete", "Alt+D"}, {"actTexExportTGA", ""},
    {"actTexExportBMP", ""}, {"actAutoplay", ""}, {"actGoto", "Ctrl+G"}, {"actOptions", "Ctrl+Alt+O"},
    {"actTexExportJPEG", ""}, {"actFoldmap", ""}, {"actViewIcon", ""}, {"actViewSmallicon", ""},
    {"actViewList", ""}, {"actViewReport", ""}, {"actCompressDXT1", ""}, {"actPreview", ""}, {"actAnimRename", ""},
    {"actAnimAdd", ""}, {"actAnimDelete", ""}, {"actAnimPartAdd", ""}, {"actAnimPartRename", ""},
    {"actAnimPartDelete", ""}, {"actAnimFrameAdd", ""}, {"actAnimFrameDelete", ""}, {"actAnimFrameApply", ""},
    {"actViewInfoPanel", ""}, {"actTableAdd", ""}, {"actTableRename", ""}, {"actTableDelete", ""},
    {"actCompressDXT3", ""}, {"actTexSelAll", ""}, {"actTexAddwithA", ""}, {"ActFileOpen", ""},
    {"actTableApply", ""}, {"actCopy", "Ctrl+C"}, {"actPaste", "Ctrl+V"},
};

}  // namespace

TEST_F(Options, OpeningAndClosingKeepsEverySavedValue) {
  Language("Deutsch", "[Datei]\nactOpen=Oeffnen\n");
  Language("English", "[&File]\n");
  const std::string Saved =
      "[SETTING]\nFORMCOLOR=clRed\nFLVCOLOR=clYellow\nTMCOLOR=$00123456\nBLEND=True\nBLENDING=200\n"
      "LANGUAGE=English\nTEMPDIR=/tmp/work dir\n[TOOLS]\nViewer=/opt/view/view\nHex Editor=/usr/bin/hexer\n"
      "[LASTFILES]\n1=/x/a.img\n";
  WriteText(Ini(), Saved);
  Start();
  F->RegisterFileType(QStringLiteral("TXD"), true);
  Open();
  EXPECT_FALSE(F->isEnabled());
  EXPECT_EQ(O()->windowTitle(), QStringLiteral("Options"));
  EXPECT_TRUE(O()->BlendBox->isChecked());
  EXPECT_EQ(O()->BlendSB->value(), 200);
  ASSERT_TRUE(O()->langBox->currentItem());
  EXPECT_EQ(O()->langBox->currentItem()->text(), QStringLiteral("English"));
  EXPECT_EQ(TOptionsForm::ColorText(O()->ColorBox), QStringLiteral("clRed"));
  EXPECT_EQ(TOptionsForm::ColorText(O()->FLVColorBox), QStringLiteral("clYellow"));
  EXPECT_EQ(TOptionsForm::ColorText(O()->TMColorBox), QStringLiteral("$00123456"));
  EXPECT_EQ(O()->TempEdit->text(), QStringLiteral("/tmp/work dir"));
  for (int R = 0; R < O()->FTListBox->count(); ++R)
    EXPECT_EQ(O()->FTListBox->item(R)->checkState() == Qt::Checked, R == 6) << R;
  ASSERT_EQ(O()->ToolsLV->rowCount(), 2);
  EXPECT_EQ(O()->ToolsLV->item(1, 0)->text(), QStringLiteral("Hex Editor"));
  EXPECT_EQ(O()->ToolsLV->item(1, 1)->text(), QStringLiteral("/usr/bin/hexer"));
  Ok();
  EXPECT_FALSE(O()->isVisible());
  EXPECT_TRUE(F->isEnabled());
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  EXPECT_EQ(F->StatusText(), QStringLiteral("Options saved to ") + Q(Ini()));

  TIniFile Ini(this->Ini());
  EXPECT_EQ(Ini.ReadSectionValues("SETTING"),
            (TPairs{{"FORMCOLOR", "clRed"}, {"FLVCOLOR", "clYellow"}, {"TMCOLOR", "$00123456"}, {"BLEND", "True"},
                    {"BLENDING", "200"}, {"LANGUAGE", "English"}, {"TEMPDIR", "/tmp/work dir"}}));
  EXPECT_EQ(Ini.ReadSectionValues("TOOLS"), (TPairs{{"Viewer", "/opt/view/view"}, {"Hex Editor", "/usr/bin/hexer"}}));
  EXPECT_EQ(Ini.ReadSectionValues("LASTFILES"), (TPairs{{"1", "/x/a.img"}}));
  EXPECT_EQ(Ini.ReadSectionValues("SHORTCUTS"), Shortcuts);
  EXPECT_TRUE(Registered("txd"));
  EXPECT_FALSE(Registered("img"));
  EXPECT_EQ(F->LanguageName, QStringLiteral("English"));
}

TEST_F(Options, AFirstCloseWritesWhatIsInForce) {
  Language("Beta", "[B]\n");
  Language("Alpha", "[A]\n");
  Start();
  Open();
  // Nothing applied yet: no language selected, the window's own alpha.
  ASSERT_EQ(O()->langBox->count(), 2);
  EXPECT_EQ(O()->langBox->item(0)->text(), QStringLiteral("Alpha"));
  EXPECT_FALSE(O()->langBox->currentItem());
  EXPECT_FALSE(O()->BlendBox->isChecked());
  EXPECT_EQ(O()->BlendSB->value(), 255);
  EXPECT_EQ(O()->ToolsLV->rowCount(), 0);
  EXPECT_EQ(O()->ShortcutLV->rowCount(), 54);
  EXPECT_EQ(O()->ShortcutLV->horizontalHeaderItem(0)->text(), QStringLiteral("Action"));
  EXPECT_EQ(O()->ShortcutLV->horizontalHeaderItem(1)->text(), QStringLiteral("Shortcut"));
  EXPECT_EQ(O()->ToolsLV->horizontalHeaderItem(1)->text(), QStringLiteral("File"));
  O()->close();  // the close box does what OK does
  EXPECT_TRUE(F->isEnabled());
  TIniFile Ini(this->Ini());
  EXPECT_EQ(Ini.ReadSectionValues("SETTING"),
            (TPairs{{"FORMCOLOR", "clBtnFace"}, {"FLVCOLOR", "clSkyBlue"}, {"TMCOLOR", "clMoneyGreen"},
                    {"BLEND", "False"}, {"BLENDING", "255"}, {"LANGUAGE", ""}, {"TEMPDIR", ""}}));
  EXPECT_EQ(Ini.ReadSectionValues("SHORTCUTS"), Shortcuts);
  EXPECT_TRUE(Ini.ReadSectionValues("TOOLS").empty());
  EXPECT_FALSE(fs::exists(Data.File("mime")));  // seven unticked types: nothing written
  // The next start reads it back without an error.
  F.reset();
  Start();
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  EXPECT_EQ(F->FormColor, clBtnFace);
}

TEST_F(Options, EachPageShowsItsControls) {
  Start();
  Open();
  TOptionsForm* D = O();
  const std::vector<std::pair<QString, std::vector<QWidget*>>> Pages = {
      {"Blending", {D->BlendBox, D->BlendSB}},
      {"Language", {D->langBox}},
      {"Colors", {D->AppFormBox, D->FLVGroupBox, D->TextMemoGB}},
      {"File types", {D->FTListBox}},
      {"Shortcuts", {D->ShortcutLV}},
      {"Tools", {D->ToolsLV}}};
  EXPECT_EQ(D->GroupBox->title(), QStringLiteral("Blending"));
  for (size_t P = 0; P < Pages.size(); ++P) {
    D->OptBox->setCurrentRow(int(P));
    EXPECT_EQ(D->GroupBox->title(), Pages[P].first);
    for (size_t Q = 0; Q < Pages.size(); ++Q)
      for (QWidget* W : Pages[Q].second) EXPECT_EQ(!W->isHidden(), P == Q) << P << " " << W->objectName().toStdString();
    EXPECT_FALSE(D->OKBox->isHidden());
    EXPECT_FALSE(D->TempEdit->isHidden());
  }
  EXPECT_EQ(D->AppFormBox->title(), QStringLiteral("Form Color&&Font"));
  EXPECT_EQ(D->FLVFontLbl->text(), QStringLiteral("Font (click)"));
  EXPECT_TRUE(D->TMFont->font().bold());
  QStringList Rows;
  for (int R = 0; R < D->FTListBox->count(); ++R) Rows << D->FTListBox->item(R)->text();
  EXPECT_EQ(Rows, (QStringList{".COL", ".DFF", ".GXT", ".IFP", ".IMG", ".RAW", ".TXD"}));
  // The main window colour box lists no custom entry, the file view's does,
  // first; none lists clNone or clDefault.
  EXPECT_EQ(D->ColorBox->itemText(0), QStringLiteral("clBlack"));
  EXPECT_TRUE(D->FLVColorBox->itemText(0).startsWith(QStringLiteral("Custom")));
  EXPECT_EQ(D->FLVColorBox->count(), D->ColorBox->count() + 1);
  EXPECT_EQ(D->ColorBox->findData(QStringLiteral("clNone")), -1);
  EXPECT_NE(D->ColorBox->findData(QStringLiteral("clWindowText")), -1);
}

TEST_F(Options, TranslucencyAndLanguageApplyAtOnce) {
  Language("Deutsch", "[Datei]\nactOpen=&Oeffnen\n");
  Start();
  Open();
  TOptionsForm* D = O();
  QTest::mouseClick(D->BlendBox, Qt::LeftButton, {}, QPoint(8, D->BlendBox->height() / 2));
  EXPECT_TRUE(F->AlphaBlend);
  EXPECT_DOUBLE_EQ(F->windowOpacity(), 1.0);  // the window's alpha of 255
  D->BlendSB->setValue(100);
  EXPECT_EQ(F->AlphaBlendValue, 100);
  EXPECT_NEAR(F->windowOpacity(), 100 / 255.0, 0.01);
  D->BlendSB->setValue(0);
  EXPECT_NEAR(F->windowOpacity(), 0.0, 0.01);  // fully transparent, as asked
  QTest::mouseClick(D->BlendBox, Qt::LeftButton, {}, QPoint(8, D->BlendBox->height() / 2));
  EXPECT_FALSE(F->AlphaBlend);
  EXPECT_DOUBLE_EQ(F->windowOpacity(), 1.0);
  D->BlendSB->setValue(180);

  D->OptBox->setCurrentRow(1);
  D->langBox->setCurrentRow(0);
  EXPECT_EQ(F->File1->title(), QStringLiteral("Datei"));
  EXPECT_EQ(F->actOpen->text(), QStringLiteral("&Oeffnen"));
  Ok();
  EXPECT_EQ(Setting("LANGUAGE"), "Deutsch");
  EXPECT_EQ(Setting("BLEND"), "False");
  EXPECT_EQ(Setting("BLENDING"), "180");
  // The next show selects the language in force.
  Open();
  ASSERT_TRUE(D->langBox->currentItem());
  EXPECT_EQ(D->langBox->currentItem()->text(), QStringLiteral("Deutsch"));
  EXPECT_EQ(D->BlendSB->value(), 180);
  Ok();
}

TEST_F(Options, ColoursStyleOnlyViewsMadeAfterwards) {
  const std::string A = Dir.File("a.img"), B = Dir.File("b.img"), C = Dir.File("c.img");
  { TIMGV2Archive New(A, true); }
  { TIMGV2Archive New(B, true); }
  { TIMGV2Archive New(C, true); }
  Start();
  auto Background = [](TTabSheet* S) {
    return S->ListView->findChild<QTableView*>()->palette().color(QPalette::Base);
  };
  F->OpenInNewTab(Q(A));
  TTabSheet* First = F->ActiveSheet();
  EXPECT_EQ(Background(First), ColorToQColor(clSkyBlue));
  Open();
  TOptionsForm::SelectColor(O()->FLVColorBox, QStringLiteral("clRed"));
  TOptionsForm::SelectColor(O()->ColorBox, QStringLiteral("clAqua"));
  Ok();
  F->OpenInNewTab(Q(B));
  EXPECT_EQ(Background(F->ActiveSheet()), QColor(255, 0, 0));
  EXPECT_EQ(Background(First), ColorToQColor(clSkyBlue));
  EXPECT_EQ(F->FormColor, clBtnFace);  // the window colour counts from the next start
  EXPECT_EQ(Setting("FORMCOLOR"), "clAqua");
  EXPECT_EQ(Setting("FLVCOLOR"), "clRed");
  // A colour without an identifier takes the custom entry, and is drawn.
  TOptionsForm::SelectColor(O()->FLVColorBox, QStringLiteral("$00123456"));
  EXPECT_EQ(O()->FLVColorBox->currentIndex(), 0);
  F->OpenInNewTab(Q(C));  // a file of its own: an open file only shows its tab
  EXPECT_EQ(Background(F->ActiveSheet()), QColor(0x56, 0x34, 0x12));
}

TEST_F(Options, TickedFileTypesAreRegisteredAtClose) {
  Start();
  Open();
  O()->FTListBox->item(0)->setCheckState(Qt::Checked);  // .COL
  O()->FTListBox->item(5)->setCheckState(Qt::Checked);  // .RAW
  Ok();
  EXPECT_TRUE(Registered("col"));
  EXPECT_TRUE(Registered("raw"));
  EXPECT_FALSE(Registered("dff"));
  Open();
  EXPECT_EQ(O()->FTListBox->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(O()->FTListBox->item(1)->checkState(), Qt::Unchecked);
  O()->FTListBox->item(0)->setCheckState(Qt::Unchecked);
  Ok();
  EXPECT_FALSE(Registered("col"));
  EXPECT_TRUE(Registered("raw"));
}

TEST_F(Options, AFailingCloseTellsOnceAndStillEnablesTheWindow) {
  fs::create_directories(Ini());  // a folder where the settings file should be
  WriteText(Data.File("plain"), "x");
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(Data.File("plain/share")));
  Start();
  Open();
  O()->FTListBox->item(4)->setCheckState(Qt::Checked);  // .IMG
  Ok();
  EXPECT_FALSE(O()->isVisible());
  EXPECT_TRUE(F->isEnabled());
  ASSERT_EQ(Messages(), 1) << Prompts.Messages().join("|").toStdString();
  const QString M = Prompts.Messages()[0];
  EXPECT_TRUE(M.startsWith(QStringLiteral("Not every option could be saved:"))) << M.toStdString();
  EXPECT_NE(M.indexOf(Q(Data.File("plain/share"))), -1) << M.toStdString();
  EXPECT_NE(M.indexOf(Q(Ini())), -1) << M.toStdString();
  EXPECT_EQ(Prompts.Log.back().MsgKind, mtError);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Not every option could be saved"));
}

namespace {

// A language chosen in the dialog renames every heading and every command of
// the window, wherever it is shown: menus, pop-up menus and tool buttons.
TEST_F(Options, ALanguageRenamesEveryMenuAndCommandOfTheWindow) {
  Start();
  std::string Body;
  for (int I = 0; I < 17; ++I) {
    Body += "[H" + std::to_string(I) + "]\n";
    if (I == 0)
      for (QAction* A : F->Actions) Body += A->objectName().toStdString() + "=X-" + A->objectName().toStdString() + "\n";
  }
  Language("All", Body);
  Language("Deutsch", "[Datei]\n");
  F.reset();
  Start();  // the Language menu lists the files there at start
  Open();
  O()->OptBox->setCurrentRow(1);
  QListWidgetItem* All = nullptr;
  for (int R = 0; R < O()->langBox->count(); ++R)
    if (O()->langBox->item(R)->text() == QStringLiteral("All")) All = O()->langBox->item(R);
  ASSERT_NE(All, nullptr);
  O()->langBox->setCurrentItem(All);
  for (size_t I = 0; I < F->Headings.size(); ++I) EXPECT_EQ(F->Headings[I]->title(), QStringLiteral("H%1").arg(I));
  auto Renamed = [](QAction* A) { return A->text() == QStringLiteral("X-") + A->objectName(); };
  for (const auto& [Name, A] : F->MenuItems)
    if (!A->menu() && A->objectName() != QStringLiteral("Sort1")) {  // a menu item of its own, no action's
      EXPECT_TRUE(Renamed(A)) << Name.toStdString() << ": " << A->text().toStdString();
    }
  for (QMenu* M : {F->EditPMenu, F->TextureMenu, F->GXTPopupMenu, F->Export1})
    for (QAction* A : M->actions())
      if (!A->menu() && !A->isSeparator()) {
        EXPECT_TRUE(Renamed(A)) << A->objectName().toStdString();
      }
  for (QToolButton* B : {F->OpenBtn, F->PlayBtn, F->ExtractBtn, F->AddBtn, F->ExitBtn})
    EXPECT_EQ(B->text(), QStringLiteral("X-") + B->defaultAction()->objectName());
  // Items made from file names keep them.
  QStringList Languages;
  for (QAction* A : F->Language1->actions()) Languages << A->text();
  EXPECT_EQ(Languages, (QStringList{"All", "Deutsch"}));
  Ok();
  EXPECT_EQ(Setting("LANGUAGE"), "All");
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
}

}  // namespace

namespace {

// The form colour chosen in the dialog is the one it shows next time (the
// window takes it at the next start), and its next close keeps it.
TEST_F(Options, AFormColourChosenIsShownAgain) {
  Start();
  Open();
  TOptionsForm::SelectColor(O()->ColorBox, QStringLiteral("clRed"));
  Ok();
  EXPECT_EQ(Setting("FORMCOLOR"), "clRed");
  EXPECT_EQ(F->FormColor, clBtnFace);
  Open();
  EXPECT_EQ(TOptionsForm::ColorText(O()->ColorBox), QStringLiteral("clRed"));
  Ok();
  EXPECT_EQ(Setting("FORMCOLOR"), "clRed");
}

// The dialog does not edit tools: the hand-written TOOLS section, with
// names that repeat in any case, an empty name, spaces, quotes and mixed
// line endings, comes back byte for byte, and the Tools page lists it all.
TEST_F(Options, TheToolsSectionIsWrittenBackByteForByte) {
  const std::string Tools =
      "[TOOLS]\r\nViewer=/opt/one/view\r\nViewer=/opt/two/view\nviewer=/opt/three/view\r\n=/opt/nameless\n"
      "  Hex Editor  =  \"/usr/bin/hex editor\"  \r\n; a note\n\n";
  WriteText(Ini(), "[SETTING]\nFORMCOLOR=clBtnFace\n" + Tools + "[LASTFILES]\n1=/x/a.img\n");
  Start();
  Open();
  ASSERT_EQ(O()->ToolsLV->rowCount(), 5);
  QStringList Files;
  for (int R = 0; R < 5; ++R) Files << O()->ToolsLV->item(R, 1)->text();
  EXPECT_EQ(Files, (QStringList{"/opt/one/view", "/opt/two/view", "/opt/three/view", "/opt/nameless",
                                "/usr/bin/hex editor"}));
  EXPECT_EQ(O()->ToolsLV->item(3, 0)->text(), QString());
  Ok();
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  const std::string After = ReadText(Ini());
  EXPECT_NE(After.find(Tools + "[LASTFILES]\n1=/x/a.img\n"), std::string::npos) << After;
  // A second close changes nothing at all.
  Open();
  Ok();
  EXPECT_EQ(ReadText(Ini()), After);
}

// A custom colour's name is shown whole in each colour box, and the boxes
// lie inside the dialog, beside their font labels.
TEST_F(Options, CustomColourNamesAreShownWhole) {
  Start();
  Open();
  O()->OptBox->setCurrentRow(2);
  for (auto [B, Font] : {std::pair{O()->ColorBox, O()->FontLabel}, std::pair{O()->FLVColorBox, O()->FLVFontLbl},
                         std::pair{O()->TMColorBox, O()->TMFont}}) {
    SCOPED_TRACE(B->objectName().toStdString());
    TOptionsForm::SelectColor(B, QStringLiteral("$00DDBBDD"));
    ASSERT_TRUE(B->currentText().startsWith(QStringLiteral("Custom (")));
    QApplication::processEvents();
    QStyleOptionComboBox Opt;
    Opt.initFrom(B);
    const QRect Text = B->style()->subControlRect(QStyle::CC_ComboBox, &Opt, QStyle::SC_ComboBoxEditField, B);
    EXPECT_GE(Text.width(), B->iconSize().width() + B->fontMetrics().horizontalAdvance(B->currentText()));
    const QRect InDialog(B->mapTo(O(), QPoint(0, 0)), B->size());
    EXPECT_TRUE(O()->rect().contains(InDialog)) << InDialog.x() << "," << InDialog.width();
    EXPECT_FALSE(B->geometry().intersects(Font->geometry()));
    EXPECT_TRUE(B->parentWidget()->contentsRect().contains(Font->geometry()));
    EXPECT_GE(Font->width(), Font->sizeHint().width());
  }
  Ok();
}

// A long tool path is there whole (the row grows wider than the view, with
// a scroll bar), as its tooltip, and elided in the middle when its column
// is narrowed; both columns can be widened.
TEST_F(Options, TheToolsPageShowsLongPathsWhole) {
  const std::string Long = "/opt/" + std::string(120, 'd') + "/bin/viewer";
  WriteText(Ini(), "[TOOLS]\nViewer=" + Long + "\n");
  Start();
  Open();
  O()->OptBox->setCurrentRow(5);
  QApplication::processEvents();
  QTableWidget* V = O()->ToolsLV;
  ASSERT_EQ(V->rowCount(), 1);
  EXPECT_EQ(V->item(0, 1)->text(), Q(Long));
  EXPECT_EQ(V->item(0, 1)->toolTip(), Q(Long));
  EXPECT_GE(V->columnWidth(1), V->fontMetrics().horizontalAdvance(Q(Long)));
  EXPECT_EQ(V->textElideMode(), Qt::ElideMiddle);
  // Each column's caption is in sight, also over the column wider than the
  // view.
  QHeaderView* H = V->horizontalHeader();
  for (int C : {0, 1}) {
    const QString Caption = V->horizontalHeaderItem(C)->text();
    const QRect Section(H->sectionViewportPosition(C), 0, H->sectionSize(C), H->height());
    const auto Align = Qt::Alignment(V->model()->headerData(C, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    const QRect Text = QStyle::alignedRect(Qt::LeftToRight, Align ? Align : H->defaultAlignment(),
                                           H->fontMetrics().size(0, Caption), Section);
    EXPECT_TRUE(H->viewport()->rect().contains(Text)) << Caption.toStdString() << " at " << Text.x();
  }
  for (int C : {0, 1}) {
    EXPECT_EQ(V->horizontalHeader()->sectionResizeMode(C), QHeaderView::Interactive) << C;
    V->horizontalHeader()->resizeSection(C, V->columnWidth(C) + 200);
  }
  QApplication::processEvents();
  EXPECT_GE(V->columnWidth(0), 320);
  EXPECT_GE(V->columnWidth(1), V->fontMetrics().horizontalAdvance(Q(Long)) + 200);
  Ok();
}

}  // namespace

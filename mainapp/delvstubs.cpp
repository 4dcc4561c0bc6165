// Commands and open branches whose modules are not in the program yet. Each
// module takes its group out of this file when it is added; until then the
// commands do nothing.
#include <QAction>
#include <QApplication>

#include "delvunit.h"

// ---- texture pane
void TAppForm::ListTextures() {}

// ---- options dialog: colour and font of new list views
QString TAppForm::FileListColorName() const { return QStringLiteral("clSkyBlue"); }
QFont TAppForm::FileListFont() const { return QApplication::font(); }
// ---- options dialog: colour and font of new text memos
QString TAppForm::GxtMemoColorName() const { return QStringLiteral("clMoneyGreen"); }
QFont TAppForm::GxtMemoFont() const {
  QFont F = QApplication::font();
  F.setBold(true);
  return F;
}

// ---- new-document dialogs, save
void TAppForm::actNewExecute() {}
void TAppForm::actSaveExecute() {}

// ---- texture pane and commands, radar map
void TAppForm::ItemBoxClick() {}
void TAppForm::DrawControlChange() {}
void TAppForm::actTexAddExecute() {}
void TAppForm::actTexAddwithAExecute() {}
void TAppForm::actTexReplaceExecute() {}
void TAppForm::actTexRenameExecute() {}
void TAppForm::actTexDeleteExecute() {}
void TAppForm::actTexExportBMPExecute() {}
void TAppForm::actTexExportTGAExecute() {}
void TAppForm::actTexExportJPEGExecute() {}
void TAppForm::actCompressDXT1Execute() {}
void TAppForm::actCompressDXT3Execute() {}
void TAppForm::actTexSelAllExecute() {}
void TAppForm::actFoldmapExecute() {}

// ---- GXT tables
void TAppForm::ShowGxtTables() {}
void TAppForm::actTableAddExecute() {}
void TAppForm::actTableRenameExecute() {}
void TAppForm::actTableDeleteExecute() {}
void TAppForm::actTableApplyExecute() {}

// ---- animation tree
void TAppForm::FillAnimNode(QTreeWidgetItem*) {}
void TAppForm::AnimViewChange() {}
void TAppForm::actAnimAddExecute() {}
void TAppForm::actAnimRenameExecute() {}
void TAppForm::actAnimDeleteExecute() {}
void TAppForm::actAnimPartAddExecute() {}
void TAppForm::actAnimPartRenameExecute() {}
void TAppForm::actAnimPartDeleteExecute() {}
void TAppForm::actAnimFrameAddExecute() {}
void TAppForm::actAnimFrameDeleteExecute() {}
void TAppForm::actAnimFrameApplyExecute() {}

// ---- options, language, help, tools, about
void TAppForm::actOptionsExecute() {}
void TAppForm::actAboutExecute() {}
void TAppForm::LoadLanguageMenu() {}
void TAppForm::LoadHelpMenu() {}
void TAppForm::LoadLanguage(const QString&) {}
void TAppForm::ExecuteToolClick(QAction*) {}

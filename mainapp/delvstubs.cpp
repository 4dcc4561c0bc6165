// Commands and open branches whose modules are not in the program yet. Each
// module takes its group out of this file when it is added; until then the
// commands do nothing and the open branches say the kind cannot be opened.
#include <QAction>
#include <QApplication>

#include "delvunit.h"

namespace {

[[noreturn]] void NotAvailable(const char* What) {
  throw Exception(std::string(What) + " cannot be opened by this version of Delvane yet.");
}

}  // namespace

// ---- model preview of a .dff file
void TAppForm::PreviewModelFile(const QString&) { NotAvailable("DFF models"); }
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

// ---- new-document dialogs
void TAppForm::actNewExecute() {}

// ---- selection preview and info panel
void TAppForm::FileListViewSelectItem(TFileListView*, int, bool) {}
void TAppForm::actPreviewExecute() {}
void TAppForm::actViewInfoPanelExecute() {}

// ---- texture pane and commands, radar map
void TAppForm::ItemBoxClick() { GxtTableClick(); }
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

// ---- options, language, help, tools, about
void TAppForm::actOptionsExecute() {}
void TAppForm::actAboutExecute() {}
void TAppForm::LoadLanguageMenu() {}
void TAppForm::LoadHelpMenu() {}
void TAppForm::LoadLanguage(const QString&) {}
void TAppForm::ExecuteToolClick(QAction*) {}

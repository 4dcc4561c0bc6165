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

// ---- selection preview and info panel
void TAppForm::FileListViewSelectItem(TFileListView*, int, bool) {}
void TAppForm::actPreviewExecute() {}
void TAppForm::actViewInfoPanelExecute() {}

// ---- GXT tables
void TAppForm::ShowGxtTables() {}
void TAppForm::ItemBoxClickTables() {}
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

// Commands and open branches whose modules are not in the program yet. Each
// module takes its group out of this file when it is added; until then the
// commands do nothing and the open branches say the kind cannot be opened.
#include <QAction>

#include "delvunit.h"

namespace {

[[noreturn]] void NotAvailable(const char* What) {
  throw Exception(std::string(What) + " cannot be opened by this version of Delvane yet.");
}

}  // namespace

// ---- model preview of a .dff file
void TAppForm::PreviewModelFile(const QString&) { NotAvailable("DFF models"); }

// ---- selection preview and info panel
void TAppForm::FileListViewSelectItem(TFileListView*, int, bool) {}
void TAppForm::actPreviewExecute() {}
void TAppForm::actViewInfoPanelExecute() {}

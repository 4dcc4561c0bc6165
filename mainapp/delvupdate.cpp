// The update handlers: which commands are available, by the kind of the
// active tab and the selection. They run on idle, after every command and on
// tab and selection changes.
#include <QAction>
#include <QListWidget>
#include <QTreeWidget>

#include "delvunit.h"

namespace {

// Counts the selected rows of ItemBox, the side list that the texture and table commands act on;
// the update handlers compare it with 1 or test for at least 1.
int SelectedItemBoxRows(QListWidget* Box) { return static_cast<int>(Box->selectedItems().size()); }

// Depth of the tree node: 0 for a root.
int NodeLevel(QTreeWidgetItem* Node) {
  // Counts the ancestors of Node, so a node whose parent's parent is a root gets 2. A null Node
  // also gives 0.
  int L = 0;
  for (QTreeWidgetItem* P = Node ? Node->parent() : nullptr; P; P = P->parent()) ++L;
  return L;
}

// The active tab's files may be written (false with no tab open).
bool Writable(const TAppForm* F) {
  // ActiveSheet is only asked once a tab exists, so with no tab open every write command stays
  // off.
  TTabSheet* S = F->TabCount() > 0 ? F->ActiveSheet() : nullptr;
  return S && !S->ReadOnly;
}

}  // namespace

bool TAppForm::HasImg() const {
  if (TabCount() == 0) return false;
  int S = ActiveSlot();
  // Either archive layout open in the active slot makes it an IMG tab.
  return ImgV2Docs[S] || ImgDocs[S];
}

// The tab count is tested before ColDocs is indexed, because ActiveSlot is only meaningful with a
// tab open.
bool TAppForm::HasImgOrCol() const { return HasImg() || (TabCount() > 0 && ColDocs[ActiveSlot()]); }

bool TAppForm::HasArchive() const { return HasImgOrCol() || (TabCount() > 0 && SfxDocs[ActiveSlot()]); }

int TAppForm::SelectedRowCount() const {
  TFileListView* V = ActiveListView();
  // Tabs without a list view, such as texture dictionary tabs, count as having no selection.
  return V ? V->SelCount() : 0;
}

void TAppForm::actSaveUpdate(QAction* Sender) {
  bool On = false;
  if (TabCount() > 0) {
    int S = ActiveSlot();
    QString Ext = ActiveDocExt();
    // Save is on for an animation pack only in a .ifp file, for any dictionary in the slot, and
    // for a text table of any layout only in a .gxt file.
    On = (AnimDocs[S] && Ext == QLatin1String(".ifp")) || TxdDocs[S] ||
         ((Gxt3Docs[S] || Gxt2Docs[S] || Gxt1Docs[S]) && Ext == QLatin1String(".gxt"));
  }
  Sender->setEnabled(On);
}

void TAppForm::actCloseUpdate(QAction* Sender) { Sender->setEnabled(TabCount() > 0); }

// Commands that write are off on a tab whose files may not be written.
void TAppForm::actAddUpdate(QAction* Sender) { Sender->setEnabled(HasArchive() && Writable(this)); }

// Extract only reads entries, so it stays on for read-only tabs.
void TAppForm::actExtractUpdate(QAction* Sender) { Sender->setEnabled(HasArchive() && SelectedRowCount() >= 1); }

void TAppForm::actReplaceUpdate(QAction* Sender) {
  Sender->setEnabled(HasArchive() && SelectedRowCount() == 1 && Writable(this));
}

void TAppForm::actRenameUpdate(QAction* Sender) {
  Sender->setEnabled(HasImgOrCol() && SelectedRowCount() == 1 && Writable(this));
}

void TAppForm::actDeleteUpdate(QAction* Sender) {
  Sender->setEnabled(HasImgOrCol() && SelectedRowCount() >= 1 && Writable(this));
}

// A collision archive has nothing to compact.
void TAppForm::actRebuildUpdate(QAction* Sender) {
  Sender->setEnabled(HasImg() && SelectedRowCount() >= 1 && Writable(this));
}

// Copy fills the buffer from exactly one IMG entry.
void TAppForm::actCopyUpdate(QAction* Sender) { Sender->setEnabled(HasImg() && SelectedRowCount() == 1); }

void TAppForm::actPasteUpdate(QAction* Sender) {
  // Data is checked before GetSize is called, so an empty or never-filled buffer leaves Paste off.
  Sender->setEnabled(TabCount() > 0 && CopyBuffer.Data && CopyBuffer.Data->GetSize() > 0 && HasImg() &&
                     Writable(this));
}

void TAppForm::actSelAllUpdate(QAction* Sender) {
  QString Ext = TabCount() > 0 ? ActiveDocExt() : QString();
  // The rule depends only on the file extension, not on which document table holds the slot.
  Sender->setEnabled(Ext == QLatin1String(".img") || Ext == QLatin1String(".raw"));
}

// The view-style commands follow the same extension rule as Select All.
void TAppForm::actViewIconUpdate(QAction* Sender) { actSelAllUpdate(Sender); }

void TAppForm::actPlayUpdate(QAction* Sender) {
  if (TabCount() == 0) return;  // keeps the state it had
  // Play is shown and enabled only on sound bank tabs and is hidden on all other tabs.
  bool On = static_cast<bool>(SfxDocs[ActiveSlot()]);
  Sender->setEnabled(On);
  Sender->setVisible(On);
}

void TAppForm::actPreviewUpdate(QAction* Sender) {
  if (TabCount() == 0) return;
  // Preview is shown and enabled only on IMG tabs.
  bool On = HasImg();
  Sender->setEnabled(On);
  Sender->setVisible(On);
}

// The texture commands that write stay off on a read-only tab.
void TAppForm::actTexAddUpdate(QAction* Sender) { Sender->setEnabled(TexturesEditable()); }

void TAppForm::actTexReplaceUpdate(QAction* Sender) {
  // Replace acts on a single texture, so exactly one row must be selected.
  Sender->setEnabled(TexturesEditable() && SelectedItemBoxRows(ItemBox) == 1);
}

void TAppForm::actCompressDXT1Update(QAction* Sender) { Sender->setEnabled(TexturesConvertible()); }

void TAppForm::actTexExportTGAUpdate(QAction* Sender) {
  QString Ext = TabCount() > 0 ? ActiveDocExt() : QString();
  // An .img tab qualifies when its slot holds the dictionary of a previewed entry; at least one
  // texture must be selected.
  Sender->setEnabled(TabCount() > 0 && TxdDocs[ActiveSlot()] &&
                     (Ext == QLatin1String(".txd") || Ext == QLatin1String(".img")) &&
                     SelectedItemBoxRows(ItemBox) >= 1);
}

namespace {

bool AnimLevel(const TAppForm* F, QTreeWidget* View, int Level) {
  if (F->TabCount() == 0 || !F->AnimDocs[F->ActiveSlot()] || F->ActiveDocExt() != QLatin1String(".ifp"))
    return false;
  // AnimView stays null until it is first made, and then no level matches.
  QTreeWidgetItem* Node = View ? View->currentItem() : nullptr;
  return Node && NodeLevel(Node) == Level;
}

}  // namespace

// The four levels are animation list root (0), animation (1), part (2) and frame (3). Each command
// needs the current node at its level.
void TAppForm::actAnimAddUpdate(QAction* Sender) { Sender->setEnabled(AnimLevel(this, AnimView, 0)); }
void TAppForm::actAnimRenameUpdate(QAction* Sender) { Sender->setEnabled(AnimLevel(this, AnimView, 1)); }
void TAppForm::actAnimPartRenameUpdate(QAction* Sender) { Sender->setEnabled(AnimLevel(this, AnimView, 2)); }
void TAppForm::actAnimFrameDeleteUpdate(QAction* Sender) { Sender->setEnabled(AnimLevel(this, AnimView, 3)); }

void TAppForm::actTableRenameUpdate(QAction* Sender) {
  // Tables can be renamed only in layout-2 and layout-3 documents; a layout-1 document leaves this
  // off.
  Sender->setEnabled(TabCount() > 0 && (Gxt2Docs[ActiveSlot()] || Gxt3Docs[ActiveSlot()]) &&
                     SelectedItemBoxRows(ItemBox) == 1);
}

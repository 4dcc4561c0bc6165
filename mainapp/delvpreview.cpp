// What a selection shows: the info panel, the sound note and Autoplay, the
// preview of a TXD entry in the texture pane, and the model preview of a DFF
// entry or file with its two set-ups and the model-list compile.
#include <QAction>
#include <QGroupBox>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <algorithm>

#include "DrawForm.h"
#include "companion.h"
#include "dffDraw.h"
#include "delvpreview.h"
#include "delvunit.h"
#include "inifile.h"
#include "reports.h"

namespace {

void AddRow(QTreeWidget* View, const QString& Item, const QString& Value) {
  new QTreeWidgetItem(View, QStringList{Item, Value});
}

template <class TArchive>
void ShowImgRows(QTreeWidget* View, TArchive& A, int Index) {
  TIMGEntry E;
  A.GetEntry(Index, E);
  View->clear();
  AddRow(View, QStringLiteral("Offset"), QString::number(E.Offset));
  AddRow(View, QStringLiteral("Size"), QString::number(E.Size));
  AddRow(View, QStringLiteral("Name"), Latin1(E.NameStr()));
}

// The companion dictionary of a model as the preview uploads it: converted
// (in the copy, not in the file it came from), then every texture put into
// the view's context.
std::unique_ptr<TVaskTxd> PreviewTextures(std::unique_ptr<TMemoryStream> Copy) {
  const std::unique_ptr<TMemoryStream> Bytes = PreviewDictionary(std::move(Copy));
  if (!GLWindow || !GLWindow->MakeCurrent())
    throw Exception("The model view has no OpenGL context for the textures.");
  return std::make_unique<TVaskTxd>(*Bytes, 0, Bytes->GetSize());
}

TGLWindow& View() {
  if (!GLWindow) throw Exception("The model view window is missing.");
  return *GLWindow;
}

void ClearFrameList() {
  if (!GLWindow) return;
  const bool Was = GLWindow->FrameBox->blockSignals(true);
  GLWindow->FrameBox->clear();
  GLWindow->FrameBox->blockSignals(Was);
}

// One ticked row per root frame of clump 0, in frame order.
void FillFrameList(const TVaskDff& Model) {
  QListWidget* Box = View().FrameBox;
  const bool Was = Box->blockSignals(true);
  Box->clear();
  if (!Model.Clumps.empty()) {
    const auto& Frames = Model.Clumps[0].FrameList.Data.Frames;
    for (size_t I = 0; I < Frames.size(); ++I) {
      if (Frames[I].Parent != -1) continue;
      auto* Row = new QListWidgetItem(Latin1(Frames[I].Name), Box);
      Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      Row->setCheckState(Qt::Checked);
      Row->setData(Qt::UserRole, static_cast<int>(I));
    }
  }
  Box->blockSignals(Was);
}

void CheckHasClump(const TVaskDff& Model) {
  if (Model.Clumps.empty()) throw Exception("The model holds no clump: there is nothing to draw.");
}

}  // namespace

std::unique_ptr<TMemoryStream> PreviewDictionary(std::unique_ptr<TMemoryStream> Copy) {
  TMemoryStream* Bytes = Copy.get();
  TTXDArchive ModelTxd(std::move(Copy), false, 0);
  for (int I = 0; I < ModelTxd.GetCount(); ++I) {
    // Paletted data as the decoders read them: DXT1 under a palette flag stays.
    const TTexture& T = ModelTxd.Texture(I);
    const TPixelCodec Codec = T.IsDecodable() ? PixelCodec(T) : pcNone;
    if (Codec == pcPal8 || Codec == pcPal4) ModelTxd.CompressTexture(I);
  }
  return std::make_unique<TMemoryStream>(std::move(Bytes->Bytes()));
}

void TModelDeleter::operator()(TVaskDff* M) const {
  // Its textures are deleted in the context they were made in.
  if (GLWindow) GLWindow->MakeCurrent();
  delete M;
}

// ---- switches

void TAppForm::actPreviewExecute() {
  PreviewEnabled = !PreviewEnabled;
  actPreview->setChecked(PreviewEnabled);
}

void TAppForm::actViewInfoPanelExecute() {
  InfoPanelVisible = !InfoPanelVisible;
  actViewInfoPanel->setChecked(InfoPanelVisible);
  InfoBox->setVisible(InfoPanelVisible);
  // The window's minimum size follows the hidden panel before the width is set.
  centralWidget()->layout()->activate();
  layout()->activate();
  // A maximised window, or one the user made wider, keeps its size: the
  // panel takes its room from the tab area and gives it back.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  if (InfoPanelVisible) resize(std::max(650, width()), height());
  else if (width() <= 650) resize(497, height());
}

// ---- selection

void TAppForm::FileListViewSelectItem(TFileListView* Sender, int Row, bool Selected) {
  if (!Selected || TabCount() == 0) return;
  const int Slot = ActiveSlot();
  const int I = Row;

  if (SfxDocs[Slot]) {
    if (actAutoplay->isChecked()) PlaySound(*SfxDocs[Slot], I);
    if (SfxMemo) SfxMemo->clear();
    if (InfoPanelVisible) {
      TSoundEntry E;
      SfxDocs[Slot]->GetEntry(I, E);
      ItemView->clear();
      AddRow(ItemView, QStringLiteral("Offset"), QString::number(E.Offset));
      AddRow(ItemView, QStringLiteral("Size"), QString::number(E.Size));
      AddRow(ItemView, QStringLiteral("Sample Rate"), QString::number(E.SampleRate));
      AddRow(ItemView, QStringLiteral("Play start"), QString::number(static_cast<int32_t>(E.LoopStart)));
      AddRow(ItemView, QStringLiteral("Play end"), QString::number(E.LoopEnd));
    }
    // Notes are keyed by the bank's path as it was opened and the sound's index.
    TIniFile Notes(PathBytes(AppDir() + QStringLiteral("/sfx.ini")));
    const std::string Section = SfxDocs[Slot]->FileName, Key = std::to_string(I);
    if (SfxMemo && Notes.ValueExists(Section, Key)) SfxMemo->setPlainText(Latin1(Notes.ReadString(Section, Key, "")));
  }
  if (ColDocs[Slot] && InfoPanelVisible) {
    TCollEntry E;
    ColDocs[Slot]->GetEntry(I, E);
    ItemView->clear();
    AddRow(ItemView, QStringLiteral("Offset"), QString::number(E.Offset));
    AddRow(ItemView, QStringLiteral("Size"), QString::number(E.Size()));
    AddRow(ItemView, QStringLiteral("ID"), QString::number(E.ID()));
    AddRow(ItemView, QStringLiteral("Name"), Latin1(E.Name()));
  }
  if (ImgDocs[Slot] && InfoPanelVisible) ShowImgRows(ItemView, *ImgDocs[Slot], I);
  if (ImgV2Docs[Slot] && InfoPanelVisible) ShowImgRows(ItemView, *ImgV2Docs[Slot], I);

  auto TypeOf = [Sender, Row] {
    TListItem Item;
    if (Sender) Sender->FillRow(Row, Item);
    return LowerAscii(Item.SubItems[0]);
  };
  if (PreviewEnabled && ImgDocs[Slot]) {
    try {
      if (TypeOf() == QLatin1String(".dff")) PreviewModelEntry(I);
    } catch (const std::exception&) {
      // Nothing half-made stays behind for a later click on the frame list.
      Model.reset();
      ClearFrameList();
      SetStatusText(QStringLiteral("Failed load model ..."));
    }
  }
  if (PreviewEnabled && (ImgDocs[Slot] || ImgV2Docs[Slot]) && TypeOf() == QLatin1String(".txd")) {
    // A changed copy is not replaced before its question is answered.
    const bool WasChanged = DocumentChanged(Slot);
    const QString Was = ActiveSheet()->PreviewedTxd;
    if (!SaveQuery()) return;
    const bool Dropping = WasChanged && DocumentChanged(Slot);  // answered No
    ItemBox->clear();
    TIMGEntry E;
    std::unique_ptr<TTXDArchive> Txd;
    try {
      auto Copy = std::make_unique<TMemoryStream>();
      if (ImgDocs[Slot]) {
        ImgDocs[Slot]->GetEntry(I, E);
        ImgDocs[Slot]->ExtractToStream(I, *Copy);
      } else {
        ImgV2Docs[Slot]->GetEntry(I, E);
        ImgV2Docs[Slot]->ExtractToStream(I, *Copy);
      }
      Txd = std::make_unique<TTXDArchive>(std::move(Copy), false, TXD_VERSION_III_VC);
    } catch (const std::exception& Err) {
      throw Exception("The texture dictionary \"" + TrimBlanks(E.NameStr()) + "\" cannot be shown: " + Err.what());
    }
    // The copy is the slot's dictionary now; the archive never changes.
    TxdDocs[Slot] = std::move(Txd);
    ActiveSheet()->PreviewedTxd = Latin1(TrimBlanks(E.NameStr()));
    ListTextures();
    // What the bar said of the copy is no longer so; a copy cut short is
    // shown as far as it is whole, and says so.
    QString Said = Dropping ? QStringLiteral("Dropped the changes to ") + Was : QString();
    if (const std::string& Cut = TxdDocs[Slot]->CutShort; !Cut.empty())
      Said += (Said.isEmpty() ? QString() : QStringLiteral(" - ")) + QStringLiteral("Texture dictionary ") +
              ActiveSheet()->PreviewedTxd + QStringLiteral(" is cut short: ") + Latin1(Cut);
    if (!Said.isEmpty()) SetStatusText(Said);
  }
}

// ---- the model preview

void TAppForm::PreviewModelEntry(int Row) {
  TIMGArchive* A = TabCount() > 0 ? ImgDocs[ActiveSlot()].get() : nullptr;
  if (!A) return;
  TGLWindow& V = View();
  Model.reset();
  ClearFrameList();
  auto M = std::make_unique<TMemoryStream>();
  A->ExtractToStream(Row, *M);
  // The strip a model file left carries only the controls: drawn there, the
  // model would lie behind them.
  V.MakeWindow();
  V.InitGL(&V, V.width(), V.height());  // the canvas covers the window inside its frame
  std::unique_ptr<TVaskDff, TModelDeleter> New(new TVaskDff(M.get(), 0, M->GetSize()));
  ModelTextured = false;
  New->Build();
  CheckHasClump(*New);
  TIMGEntry E;
  A->GetEntry(Row, E);
  const int K = FindEntryNamed(A->Entries, ChangeFileExt(TrimBlanks(E.NameStr()), ".txd"));
  if (K != -1) {
    New->Textures.emplace_back();
    auto T = std::make_unique<TMemoryStream>();
    A->ExtractToStream(K, *T);
    New->Textures[0] = PreviewTextures(std::move(T));
    ModelTextured = true;
  }
  New->Stream = nullptr;  // built: the copy goes
  M.reset();
  Model = std::move(New);
  FillFrameList(*Model);
  BuildModelList();
  V.DepthBarChange();
  if (!V.isVisible()) V.show();
}

void TAppForm::PreviewModelFile(const QString& Path) {
  try {
    SetUpModelFile(Path);
  } catch (const std::exception& Err) {
    Model.reset();
    ClearFrameList();
    throw Exception("The model \"" + PathBytes(Path) + "\" cannot be shown: " + Err.what());
  }
}

void TAppForm::SetUpModelFile(const QString& Path) {
  TGLWindow& V = View();
  Model.reset();
  ClearFrameList();
  const std::string P8 = PathBytes(Path);
  // A model file is only read: one on a read-only disc previews as well.
  TFileStream WorkStream(P8, fmOpenRead | fmShareDenyNone);
  std::unique_ptr<TVaskDff, TModelDeleter> New(new TVaskDff(&WorkStream, 0, WorkStream.GetSize()));
  ModelTextured = false;
  New->Build();
  CheckHasClump(*New);
  // A view whose model tab was closed draws nowhere: it moves to the new tab.
  if (!V.isVisible() || !V.ViewDC) {
    V.MakeStrip(QRect(frameGeometry().left(), frameGeometry().top() + frameGeometry().height(), frameGeometry().width(), 173));
    TTabSheet* Page = ActiveSheet();
    V.InitGL(Page, Page->width(), Page->height());
    V.show();
  }
  const std::string TxdPath = FindCompanionFile(P8, ".txd");
  if (FileExists(TxdPath)) {
    SetStatusText(QStringLiteral("Texture loaded.."));
    auto T = std::make_unique<TMemoryStream>();
    T->LoadFromFile(TxdPath);
    New->Textures.emplace_back();
    New->Textures[0] = PreviewTextures(std::move(T));
    ModelTextured = true;
  }
  New->Stream = nullptr;
  Model = std::move(New);
  if (ModelTextured) V.SetTexturing(true);
  FillFrameList(*Model);
  BuildModelList();
  ItemView->clear();
  const auto& Frames = Model->Clumps[0].FrameList.Data.Frames;
  if (!Frames.empty()) ItemBox->clear();
  for (size_t I = 0; I < Frames.size(); ++I)
    AddRow(ItemView, QStringLiteral("Frame") + QString::number(I), Latin1(Frames[I].Name));
}

void TAppForm::BuildModelList() {
  if (!GLWindow) return;
  if (Model && !Model->Built) Model->Build();
  if (!GLWindow->MakeCurrent()) return;
  std::vector<int> Frames;
  QListWidget* Box = GLWindow->FrameBox;
  for (int R = 0; R < Box->count(); ++R)
    if (Box->item(R)->checkState() == Qt::Checked) Frames.push_back(Box->item(R)->data(Qt::UserRole).toInt());
  CompileModelList(GLWindow->ModelListId, Model.get(), Frames, ModelTextured ? 0 : -1);
  GLWindow->Invalidate();
}

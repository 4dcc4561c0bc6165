// The texture pane of the left strip and the Texture commands: the names of
// the active slot's dictionary, the info rows and pictures of the current
// texture, replace, delete, convert, select all and the exports.
#include <QAction>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <new>

#include "RenameFrm.h"
#include "addtex.h"
#include "catchpoint.h"
#include "delvunit.h"
#include "entryname.h"
#include "prompts.h"
#include "seltexfmt.h"
#include "texio.h"

namespace {

// Every texture has its row, so rows and texture indexes stay in step.
QString RowCaption(const TTexture& T) {
  const std::string Name = T.NameStr();
  return Name.empty() ? QStringLiteral("(no name)") : Latin1(Name);
}

QString Signed(uint32_t V) { return QString::number(static_cast<int32_t>(V)); }

// The codec the texture's fields name; where the decoders know none, the
// compression code's name (an edition SA code 8 or 9 names its codec in the
// format word, so an unknown word leaves the value empty).
QString CompressionText(const TTexture& T) {
  switch (PixelCodec(T)) {
    case pcPal8:
    case pcPal4:
    case pc32Bit: return QStringLiteral("Uncompressed");
    case pcDXT1: return QStringLiteral("DXT1");
    case pcDXT3: return QStringLiteral("DXT3");
    case pcNone: break;
  }
  switch (T.Compression) {
    case 0: return QStringLiteral("Uncompressed");
    case 1: return QStringLiteral("DXT1");
    case 3: return QStringLiteral("DXT3");
    default: return QString();
  }
}

bool AlphaShown(const TAppForm& F) { return F.DrawControl->currentIndex() == 1; }

// A picture centred in a label, scaled down proportionally when it is larger
// than the label (never enlarged); fitted again whenever the label is resized.
class TPictureFit : public QObject {
 public:
  explicit TPictureFit(QLabel* Label) : QObject(Label), Label_(Label) { Label->installEventFilter(this); }

  // A null picture empties the label; Note is then shown in its place.
  void Set(const QImage& Picture, const QString& Note = QString()) {
    Picture_ = Picture;
    Note_ = Note;
    Fit();
  }

 protected:
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() == QEvent::Resize) Fit();
    return false;
  }

 private:
  void Fit() {
    if (Picture_.isNull()) {
      Label_->clear();
      if (!Note_.isEmpty()) Label_->setText(Note_);
      return;
    }
    const QSize Room = Label_->contentsRect().size();
    const bool TooBig = Picture_.width() > Room.width() || Picture_.height() > Room.height();
    const QImage Shown =
        TooBig && !Room.isEmpty() ? Picture_.scaled(Room, Qt::KeepAspectRatio, Qt::SmoothTransformation) : Picture_;
    Label_->setPixmap(QPixmap::fromImage(Shown));
  }

  QLabel* Label_;
  QImage Picture_;
  QString Note_;
};

TPictureFit& FitOf(QLabel* Label) {
  if (auto* F = Label->findChild<TPictureFit*>(QString(), Qt::FindDirectChildrenOnly)) return *F;
  // The label takes the room it is given, whatever the picture's size.
  Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  Label->setWordWrap(true);
  return *new TPictureFit(Label);
}

// Why a texture gives no picture, in words for the status bar.
QString NoPictureText(const TTexture& T, const QString& Cause) {
  const QString Name = Latin1(T.NameStr());
  if (!Cause.isEmpty()) return QStringLiteral("Texture ") + Name + QStringLiteral(" cannot be shown: ") + Cause;
  if (T.Width == 0 || T.Height == 0)
    return QStringLiteral("Texture ") + Name + QStringLiteral(" has no pixels: its size is ") + QString::number(T.Width) +
           QStringLiteral(" x ") + QString::number(T.Height);
  if (!T.IsDecodable())
    return QStringLiteral("Texture ") + Name + QStringLiteral(" cannot be shown: ") + QString::fromStdString(T.Undecodable);
  return QStringLiteral("Texture ") + Name + QStringLiteral(" cannot be shown: Delvane does not decode its pixel format (depth ") +
         QString::number(T.Depth) + QStringLiteral(", compression ") + QString::number(T.Compression) + QStringLiteral(")");
}

void FillInfoRows(QTreeWidget* View, const TTXDArchive& Txd, const TTexture& T) {
  const std::pair<const char*, QString> Rows[] = {
      {"ID", Signed(Txd.Version)},
      {"FileSize", Signed(Txd.DictSize + 12)},
      {"Size", Signed(T.ChunkSize)},
      {"Size2", Signed(T.StructSize)},
      {"Name", Latin1(T.NameStr())},
      {"AlphaName", Latin1(T.MaskStr())},
      {"Offset", Signed(T.DataOffset)},
      {"Width", QString::number(T.Width)},
      {"Heigth", QString::number(T.Height)},
      {"BPP", QString::number(T.Depth) + QStringLiteral(" bit")},
      {"Compressed", CompressionText(T)},
      {"DataSize", Signed(T.DataSize)},
  };
  QList<QTreeWidgetItem*> Items;
  for (const auto& [Caption, Value] : Rows) Items << new QTreeWidgetItem(QStringList{QString::fromLatin1(Caption), Value});
  View->clear();
  View->addTopLevelItems(Items);
}

// The texture part of the item box's click: rows, status and both pictures
// of the current texture.
void ShowCurrentTexture(TAppForm& F) {
  if (F.TabCount() == 0) return;
  TTXDArchive* Txd = F.ActiveTxd();
  if (!Txd || Txd->GetCount() == 0) return;
  const int K = F.ItemBox->currentRow();
  if (K < 0 || K >= Txd->GetCount()) return;
  TTexture T;
  Txd->GetTexture(K, T);
  FillInfoRows(F.ItemView, *Txd, T);
  // The status tells of the texture the user picked; a relisting after a
  // command leaves the command's own status in place.
  const bool Picked = F.ItemBox->selectedItems().size() == 1;
  if (Picked) F.SetStatusText(QStringLiteral("Texture ") + Latin1(T.NameStr()));
  QLabel* Big = F.TxdImage();
  FitOf(F.Image).Set(QImage());
  if (Big) FitOf(Big).Set(QImage());
  QImage Picture;
  QString Cause;
  // A texture that cannot be decoded leaves both pictures empty and says why;
  // it never stops the listing.
  try {
    GetBitmap(*Txd, Picture, K, AlphaShown(F));
  } catch (const std::bad_alloc&) {
    Cause = QStringLiteral("it is too large to decode");
  } catch (const Exception& E) {
    Cause = QString::fromLocal8Bit(E.what());
  }
  if (Picture.isNull()) {
    const QString Text = NoPictureText(T, Cause);
    if (Picked) F.SetStatusText(Text);
    if (Big) FitOf(Big).Set(QImage(), Text);
    return;
  }
  // Scaled and put on screen in the window system's own pixel format.
  Picture.convertTo(QImage::Format_RGB32);
  FitOf(F.Image).Set(Picture);
  if (Big) FitOf(Big).Set(Picture);
}

// The dictionary's file in words, for a message: its path, or the archive
// whose entry it shows.
std::string DictionaryName(const TAppForm& F, const TTXDArchive& Txd) {
  if (!Txd.FileName.empty()) return "\"" + Txd.FileName + "\"";
  const int Tab = F.PageCtrl->currentIndex();
  return "\"" + PathBytes(F.PageCtrl->tabToolTip(Tab)) + "\" (the dictionary entry shown)";
}

// The dialogs are made at start; a window made without them (the tests)
// gets its own on first use.
template <class TForm>
TForm* FormOf(TAppForm* Owner) {
  if (auto* F = Owner->findChild<TForm*>(QString(), Qt::FindDirectChildrenOnly)) return F;
  return new TForm(Owner);
}

void ShowForm(QDialog* D) {
  D->show();
  D->raise();
  D->activateWindow();
}

int SelectedRows(const QListWidget* Box) { return static_cast<int>(Box->selectedItems().size()); }

// Refreshes the pane after a keyboard move in the item box, as a click does.
class TItemBoxKeys : public QObject {
 public:
  explicit TItemBoxKeys(TAppForm* F) : QObject(F->ItemBox), F_(F) { F->ItemBox->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() == QEvent::KeyPress) {
      const int Before = F_->ItemBox->currentRow();
      TAppForm* F = F_;
      // Runs once the list has handled the key.
      QTimer::singleShot(0, F, [F, Before] {
        if (F->ItemBox->currentRow() == Before || F->ItemBox->currentRow() < 0) return;
        RunGuarded([F] { F->ItemBoxClick(); });
        F->EndProgress();
        F->ScheduleUpdate();
      });
    }
    return false;
  }

 private:
  TAppForm* F_;
};

// Does the texture give a picture a file can hold?
bool Exportable(const TTexture& T) { return T.Width > 0 && T.Height > 0 && T.IsDecodable(); }

enum TExportKind { ekBMP, ekJPEG, ekTGA };

struct TExportFile {
  std::string Name;
  bool AlphaOnly;
};

void RunExport(TAppForm& F, const QString& Ext) {
  if (!F.ActiveTxd() || SelectedRows(F.ItemBox) < 1) return;
  F.ExportTextures(F.BrowseForFolder(), Ext);
}

}  // namespace

// ---- the active dictionary

TTXDArchive* TAppForm::ActiveTxd() const { return TabCount() > 0 ? TxdDocs[ActiveSlot()].get() : nullptr; }

bool TAppForm::TexturesEditable() const {
  return ActiveTxd() && ActiveDocExt() == QLatin1String(".txd") && !ActiveSheet()->ReadOnly;
}

bool TAppForm::TexturesConvertible() const {
  if (TabCount() == 0 || !ActiveSheet()->ReadOnly) return true;
  const TTXDArchive* Txd = ActiveTxd();
  return Txd && !dynamic_cast<const TFileStream*>(Txd->Stream.get());
}

int TAppForm::TextureRow() const {
  const QList<QListWidgetItem*> Sel = ItemBox->selectedItems();
  if (Sel.size() == 1) return ItemBox->row(Sel.first());
  return ItemBox->currentRow();
}

void TAppForm::WatchItemBoxKeys() { new TItemBoxKeys(this); }

void TAppForm::EditTxd(const QString& Failed, const std::function<void()>& Edit) {
  try {
    Edit();
  } catch (const std::exception& E) {
    SetStatusText(Failed + QStringLiteral(": ") + QString::fromLocal8Bit(E.what()).section(QLatin1Char('\n'), 0, 0));
    // Errors of the dictionary and its stream say which file they are about.
    const TTXDArchive* Txd = ActiveTxd();
    const bool OfTheDictionary =
        dynamic_cast<const EReadError*>(&E) || dynamic_cast<const EWriteError*>(&E) || dynamic_cast<const EListError*>(&E);
    if (!Txd || !OfTheDictionary) throw;
    const std::string M = E.what();
    if (!Txd->FileName.empty() && M.find(Txd->FileName) != std::string::npos) throw;
    throw Exception("Texture dictionary " + DictionaryName(*this, *Txd) + ": " + M);
  }
}

void TAppForm::EmptyTexturePane() {
  ItemView->clear();
  FitOf(Image).Set(QImage());
  if (QLabel* Big = TxdImage()) FitOf(Big).Set(QImage());
}

// ---- the pane

void TAppForm::ListTextures() {
  TTXDArchive* Txd = ActiveTxd();
  if (!Txd) return;
  if (Txd->GetCount() == 0) {
    // Nothing of another dictionary or of a deleted texture stays on screen.
    EmptyTexturePane();
    return;
  }
  QStringList Rows;
  Rows.reserve(Txd->GetCount());
  for (const TTexture& T : Txd->Textures) Rows << RowCaption(T);
  ItemBox->addItems(Rows);
  ItemBox->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  ItemBoxClick();
}

void TAppForm::ItemBoxClick() {
  GxtTableClick();
  ShowCurrentTexture(*this);
}

void TAppForm::DrawControlChange() { ItemBoxClick(); }

// ---- commands on one texture

void TAppForm::actTexAddExecute() {
  if (TexturesEditable()) ShowForm(FormOf<TSelTextureFormat>(this));
}

void TAppForm::actTexAddwithAExecute() {
  if (TexturesEditable()) ShowForm(FormOf<TAddTexForm>(this));
}

void TAppForm::actTexRenameExecute() {
  if (TexturesEditable() && TextureRow() >= 0) ShowForm(FormOf<TRenameForm>(this));
}

void TAppForm::actTexReplaceExecute() {
  TTXDArchive* Txd = ActiveTxd();
  const int K = TextureRow();
  QString Result;
  if (TexturesEditable() && K >= 0 && K < Txd->GetCount()) {
    // The shared picker gets its own title back: Open must not ask for an alpha picture.
    struct TKeepTitle {
      TFileDialog& Dlg;
      QString Title;
      ~TKeepTitle() { Dlg.Title = Title; }
    } Keep{OpenDlg, OpenDlg.Title};
    OpenDlg.Title = QStringLiteral("Browse Texture");
    OpenDlg.Filter = QStringLiteral("*.bmp|*.bmp");
    if (OpenDlg.Execute()) {
      const QString ImageFile = OpenDlg.FileName;
      OpenDlg.Title = QStringLiteral("Browse alpha");
      const QString AlphaFile = OpenDlg.Execute() ? OpenDlg.FileName : QString();
      const QString Name = Latin1(Txd->Texture(K).NameStr());
      std::string Why;
      bool Replaced = false;
      EditTxd(QStringLiteral("Texture ") + Name + QStringLiteral(" was not replaced"), [&] {
        BitmapSizeOf(ImageFile);
        if (!AlphaFile.isEmpty()) BitmapSizeOf(AlphaFile);
        Replaced = ReplaceTexture(*Txd, K, PathBytes(ImageFile), PathBytes(AlphaFile), &Why);
      });
      Result = Replaced ? QStringLiteral("Replaced texture: ") + Name
                        : QStringLiteral("Texture ") + Name + QStringLiteral(" was not replaced: ") + Latin1(Why);
    }
  }
  ItemBoxClick();
  if (!Result.isEmpty()) SetStatusText(Result);
}

void TAppForm::actTexDeleteExecute() {
  TTXDArchive* Txd = ActiveTxd();
  const int K = TextureRow();
  if (!TexturesEditable() || K < 0 || K >= Txd->GetCount()) return;
  const QString Name = Latin1(Txd->Texture(K).NameStr());
  SetStatusText(QStringLiteral("Deleted texture: ") + Name);
  EditTxd(QStringLiteral("Texture ") + Name + QStringLiteral(" was not deleted"), [&] { Txd->DeleteTexture(K); });
  ItemBox->clear();
  ListTextures();
}

void TAppForm::actCompressDXT1Execute() {
  if (TabCount() == 0 || !TexturesConvertible()) return;
  TTXDArchive* Txd = ActiveTxd();
  const int K = TextureRow();
  if (!Txd || K < 0 || K >= Txd->GetCount()) return;
  const QString Name = Latin1(Txd->Texture(K).NameStr());
  const QString Failed = QStringLiteral("Texture ") + Name + QStringLiteral(" was not converted");
  std::string Why;
  bool Converted = false;
  EditTxd(Failed, [&] { Converted = Txd->CompressTexture(K, &Why); });
  // The pane shows the texture as it is now.
  ItemBoxClick();
  SetStatusText(Converted ? QStringLiteral("Converted texture ") + Name + QStringLiteral(" to DXT1")
                          : Failed + QStringLiteral(": ") + Latin1(Why));
}

void TAppForm::actCompressDXT3Execute() {}

void TAppForm::actTexSelAllExecute() { ItemBox->selectAll(); }

// ---- exports

void TAppForm::actTexExportBMPExecute() { RunExport(*this, QStringLiteral(".bmp")); }
void TAppForm::actTexExportTGAExecute() { RunExport(*this, QStringLiteral(".tga")); }
void TAppForm::actTexExportJPEGExecute() { RunExport(*this, QStringLiteral(".jpg")); }

void TAppForm::ExportTextures(const QString& Dir, const QString& Ext) {
  TTXDArchive* Txd = ActiveTxd();
  if (Dir.isEmpty() || !Txd) return;
  TExportKind Kind;
  if (Ext == QLatin1String(".bmp")) Kind = ekBMP;
  else if (Ext == QLatin1String(".jpg")) Kind = ekJPEG;
  else if (Ext == QLatin1String(".tga")) Kind = ekTGA;
  else return;
  const std::string Folder = PathBytes(Dir);
  int Written = 0, Undecoded = 0;
  // Every target the export may not write is named at the end; the others are written.
  QStringList NotWritten;
  for (int Row = 0; Row < ItemBox->count(); ++Row) {
    if (!ItemBox->item(Row)->isSelected()) continue;
    const TTexture& T = Txd->Texture(Row);
    // Files get the UTF-8 form of the Latin-1 names, as Extract writes entries.
    const std::string Name = Latin1ToUtf8(T.NameStr()), Mask = Latin1ToUtf8(T.MaskStr());
    // Names from the file become file names only when they are plain ones.
    if (!IsPlainFileName(Name)) {
      NotWritten << RowCaption(T) + QStringLiteral(": its name cannot be used as a file name");
      continue;
    }
    std::vector<TExportFile> Files;
    switch (Kind) {
      case ekBMP:
        Files.push_back({Name + ".bmp", false});
        if (AlphaShown(*this)) Files.push_back({Name + "a.bmp", true});
        break;
      case ekJPEG:
        Files.push_back({Name + ".jpg", false});
        if (!Mask.empty()) {
          if (IsPlainFileName(Mask)) Files.push_back({Mask + ".jpg", true});
          else NotWritten << Latin1(T.MaskStr()) + QStringLiteral(": the mask name cannot be used as a file name");
        }
        break;
      case ekTGA:
        Files.push_back({Name + ".tga", false});
        break;
    }
    if (!Exportable(T)) {
      ++Undecoded;
      continue;
    }
    for (const TExportFile& File : Files) {
      const std::string Path = PathInFolder(Folder, File.Name);
      try {
        CheckNotHeld(Path);
        bool Done;
        if (Kind == ekBMP) Done = ExportBMP(*Txd, Row, File.AlphaOnly, Path);
        else if (Kind == ekJPEG) Done = ExportJPEG(*Txd, Row, File.AlphaOnly, Path);
        else Done = ExportTGA(*Txd, Row, Path, false);
        if (!Done) {
          ++Undecoded;
          break;
        }
        ++Written;
      } catch (const std::exception& E) {
        NotWritten << PathText(File.Name) + QStringLiteral(": ") +
                          QString::fromLocal8Bit(E.what()).section(QLatin1Char('\n'), 0, 0);
      }
    }
  }
  QString Status = QStringLiteral("Exported ") + Count(Written, "file", "files") + QStringLiteral(" to ") + Dir;
  if (!NotWritten.isEmpty()) Status += QStringLiteral(" - ") + QString::number(NotWritten.size()) + QStringLiteral(" not written");
  if (Undecoded > 0)
    Status += QStringLiteral(" - ") + Count(Undecoded, "texture", "textures") +
              QStringLiteral(" not exported: no picture can be decoded from ") +
              (Undecoded == 1 ? QStringLiteral("it") : QStringLiteral("them"));
  SetStatusText(Status);
  if (NotWritten.isEmpty()) return;
  // One message at the end: what was written, and which were not and why.
  QString Text = QStringLiteral("Exported ") + Count(Written, "file", "files") + QStringLiteral(" from ") +
                 QString::fromStdString(DictionaryName(*this, *Txd)) + QStringLiteral(" into \"") + Dir +
                 QStringLiteral("\".");
  AddLines(Text, QStringLiteral("Not written:"), NotWritten);
  Prompts().MessageBox(this, QStringLiteral("Export"), Text, mtWarning, mbOK);
}

/*
 * Implements the glyph editor. Open reads a BMP font sheet and cuts it into 208 TGlyphImage cells
 * of 32 x 40, 16 to a row, inside the scroll area. A left click marks one cell as selected, and
 * the shared context menu copies or pastes that cell's picture through the clipboard. Save paints
 * every cell back onto a 512 x 512 sheet and writes it as a 24-bit BMP. Open and Save both walk
 * the cells with the shared GlyphX/GlyphY cursor, reset before each walk and moved by
 * AdvanceCursor, and the toolbar actions wrap them and report their exceptions.
 */
#include "gwunit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "bmpfile.h"
#include "gwabout.h"
#include "savefile.h"
#include "stream.h"

namespace {

const char* const kBmpFilter = "*.bmp (*.bmp)";
const char* const kNoSelection = "No glyph is selected: click a glyph with the left mouse button first.";
const char* const kNoSheet = "No font sheet is loaded: open a sheet first.";
const char* const kNoClipboardPicture =
    "Unsupported clipboard format: the clipboard holds no picture. The glyph was not changed.";
// Larger files are no font sheet; the image reader refuses such sizes anyway.
constexpr int64_t kMaxSheetFile = int64_t(256) << 20;

// Converts to the platform's 8-bit file name encoding used by the stream and save layers.
std::string LocalName(const QString& S) { return QFile::encodeName(S).toStdString(); }

// The image as 32-bit pixels with every alpha set, colour channels kept.
QImage Opaque(const QImage& Src) {
  // OR-ing in 0xFF000000 sets alpha to 255 and keeps RGB, so transparent black becomes opaque
  // black. The image is then relabelled RGB32 without another conversion pass.
  QImage I = Src.convertToFormat(QImage::Format_ARGB32);
  for (int Y = 0; Y < I.height(); ++Y) {
    auto* L = reinterpret_cast<QRgb*>(I.scanLine(Y));
    for (int X = 0; X < I.width(); ++X) L[X] |= 0xFF000000u;
  }
  I.reinterpretAsFormat(QImage::Format_RGB32);
  return I;
}

// Loads a BMP file; cells outside the picture read transparent black.
QImage LoadSheet(const QString& FileName) {
  TFileStream F(LocalName(FileName), fmOpenRead);
  const int64_t Size = F.GetSize();
  // The size is checked before reading, so an oversized file is never copied into memory.
  if (Size > kMaxSheetFile) throw Exception("Bitmap image is not valid");
  TMemoryStream M;
  // The whole file goes into memory so QImage can decode it from a buffer.
  M.LoadFromStream(F);
  QImage Img;
  if (!Img.loadFromData(M.Memory(), static_cast<qsizetype>(M.GetSize()), "BMP") || Img.isNull())
    throw Exception("Bitmap image is not valid");
  return Img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// ---- TGlyphImage

TGlyphImage::TGlyphImage(QWidget* Parent) : QWidget(Parent) {
  // A new cell shows black 32 x 40 until Open gives it a picture.
  setFixedSize(TFSForm::GlyphWidth, TFSForm::GlyphHeight);
  QImage Blank(TFSForm::GlyphWidth, TFSForm::GlyphHeight, QImage::Format_RGB32);
  Blank.fill(Qt::black);
  Picture_ = Blank;
}

void TGlyphImage::SetPicture(const QImage& Image) {
  Picture_ = Opaque(Image);
  update();
}

void TGlyphImage::SetTransparent(bool On) {
  // Repaints only when the state actually changes.
  if (On == Transparent_) return;
  Transparent_ = On;
  update();
}

QRgb TGlyphImage::TransparentColor() const {
  if (Picture_.isNull()) return 0;
  // Reads the bottom-left pixel, or returns 0 for a null picture.
  return Picture_.pixel(0, Picture_.height() - 1);
}

void TGlyphImage::paintEvent(QPaintEvent*) {
  if (Picture_.isNull()) return;
  QPainter P(this);
  // Only the part that fits the 32 x 40 widget is drawn, so a larger pasted picture shows its
  // top-left corner.
  QImage Shown = Picture_.copy(0, 0, std::min(Picture_.width(), width()),
                               std::min(Picture_.height(), height()));
  if (Transparent_) {
    // Compares RGB only and sets matching pixels to 0, which is fully transparent, so the parent's
    // background shows through where the key colour was.
    const QRgb Key = TransparentColor() & 0xFFFFFFu;
    Shown = Shown.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Shown.height(); ++Y) {
      auto* L = reinterpret_cast<QRgb*>(Shown.scanLine(Y));
      for (int X = 0; X < Shown.width(); ++X)
        if ((L[X] & 0xFFFFFFu) == Key) L[X] = 0;
    }
  }
  P.drawImage(0, 0, Shown);
}

void TGlyphImage::mousePressEvent(QMouseEvent* E) {
  // Remembers whether the press used the left button; any other press cancels a pending click.
  Pressed_ = E->button() == Qt::LeftButton;
}

void TGlyphImage::mouseReleaseEvent(QMouseEvent* E) {
  const bool WasPressed = Pressed_;
  Pressed_ = false;
  // Click fires only for a left press followed by a left release inside the cell, so releasing off
  // the cell cancels it.
  if (WasPressed && E->button() == Qt::LeftButton && rect().contains(E->position().toPoint()))
    emit Click(this);
}

void TGlyphImage::contextMenuEvent(QContextMenuEvent* E) {
  // Nothing appears until Open has assigned the form's shared menu.
  if (PopupMenu) PopupMenu->popup(E->globalPos());
}

// ---- TFSForm

TFSForm::TFSForm(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("FSForm");
  setWindowTitle("Glyphwerk");
  resize(487, 366);

  QStyle* S = style();
  actOpen = new QAction(S->standardIcon(QStyle::SP_DialogOpenButton), "Open", this);
  actOpen->setObjectName("actOpen");
  actOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  actSave = new QAction(S->standardIcon(QStyle::SP_DialogSaveButton), "Save", this);
  actSave->setObjectName("actSave");
  actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  ActExit = new QAction(S->standardIcon(QStyle::SP_DialogCloseButton), "Exit", this);
  ActExit->setObjectName("ActExit");
  ActExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  actAbout = new QAction(S->standardIcon(QStyle::SP_MessageBoxInformation), "About", this);
  actAbout->setObjectName("actAbout");
  // Each lambda passes its own action as Sender; the handlers ignore it.
  connect(actOpen, &QAction::triggered, this, [this] { actOpenExecute(actOpen); });
  connect(actSave, &QAction::triggered, this, [this] { actSaveExecute(actSave); });
  connect(ActExit, &QAction::triggered, this, [this] { ActExitExecute(ActExit); });
  connect(actAbout, &QAction::triggered, this, [this] { actAboutExecute(actAbout); });

  ToolBar = addToolBar("ToolBar");
  ToolBar->setObjectName("ToolBar");
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
  ToolBar->addAction(actOpen);
  ToolBar->addAction(actSave);
  ToolBar->addAction(ActExit);
  ToolBar->addAction(actAbout);
  // Names the tool button the toolbar created for an action and gives it a minimum width of 55.
  auto Button = [this](QAction* A, const char* Name) {
    auto* B = qobject_cast<QToolButton*>(ToolBar->widgetForAction(A));
    B->setObjectName(Name);
    B->setMinimumWidth(55);
    return B;
  };
  OpenBtn = Button(actOpen, "OpenBtn");
  SaveBtn = Button(actSave, "SaveBtn");
  ExitBtn = Button(ActExit, "ExitBtn");
  AboutBtn = Button(actAbout, "AboutBtn");

  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox");
  ScrollContent = new QWidget;
  ScrollContent->setObjectName("ScrollContent");
  // (208 + 15) / 16 = 13 rows of 40 pixels, so the content area is 512 x 520.
  ScrollContent->setFixedSize(RowWidth, GlyphHeight * ((GlyphCount + 15) / 16));
  ScrollBox->setWidget(ScrollContent);
  setCentralWidget(ScrollBox);

  StatBar = statusBar();
  StatBar->setObjectName("StatBar");
  StatBar->setSizeGripEnabled(false);
  StatText = new QLabel(StatBar);
  StatText->setObjectName("StatText");
  StatBar->addWidget(StatText, 1);

  popupMenu = new QMenu(this);
  popupMenu->setObjectName("popupMenu");
  Copy1 = popupMenu->addAction("Copy");
  Copy1->setObjectName("Copy1");
  Paste1 = popupMenu->addAction("Paste");
  Paste1->setObjectName("Paste1");
  connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(Copy1); });
  connect(Paste1, &QAction::triggered, this, [this] { Paste1Click(Paste1); });

  // Both dialogs list only BMP files, and saving does not ask before overwriting.
  OpenDlg.Filter = kBmpFilter;
  saveDlg.Filter = kBmpFilter;
  saveDlg.Save = true;
  saveDlg.ConfirmOverwrite = false;
}

QRect TFSForm::GlyphRect(int K) {
  // Cells are row-major, 16 per row: K 17 gives x 32, y 40.
  return QRect(GlyphWidth * (K % 16), GlyphHeight * (K / 16), GlyphWidth, GlyphHeight);
}

void TFSForm::AdvanceCursor() {
  // After the 16th cell x reaches 512, so the cursor wraps to the start of the next 40-pixel row.
  GlyphX += GlyphWidth;
  if (GlyphX >= RowWidth) {
    GlyphX = 0;
    GlyphY += GlyphHeight;
  }
}

void TFSForm::ReleaseGlyphs() {
  // Cleared first so it never points at a deleted cell.
  SelectedGlyph = nullptr;
  for (TGlyphImage* G : Glyphs) delete G;
  Glyphs.clear();
}

void TFSForm::Open(const QString& FileName) {
  ResetCursor();
  // A file that does not load leaves the cells as they are.
  const QImage Sheet = LoadSheet(FileName);
  // Old cells are removed only after the new sheet has loaded. This also clears SelectedGlyph, so
  // nothing is selected after an Open.
  ReleaseGlyphs();
  Glyphs.reserve(GlyphCount);
  for (int K = 0; K < GlyphCount; ++K) {
    auto* G = new TGlyphImage(ScrollContent);
    G->setObjectName(QString("Glyph%1").arg(K));
    G->move(GlyphX, GlyphY);
    // Cells of the 13th row reach y 520, past a 512-high sheet. QImage::copy fills the part
    // outside with zero, which SetPicture turns into opaque black.
    G->SetPicture(Sheet.copy(GlyphX, GlyphY, GlyphWidth, GlyphHeight));
    G->PopupMenu = popupMenu;
    connect(G, &TGlyphImage::Click, this, &TFSForm::ImageClick);
    G->show();
    Glyphs.push_back(G);
    // Updated for each cell, ending at 208 of 208.
    StatText->setText(QString("Loaded glyphs: %1 Total: %2").arg(K + 1).arg(GlyphCount));
    AdvanceCursor();
  }
}

QByteArray TFSForm::EncodeBmp24(const QImage& Image) {
  const QImage Img = Image.convertToFormat(QImage::Format_RGB888);
  // bytesPerLine is passed because RGB888 scan lines are padded to a multiple of 4 bytes.
  const std::vector<uint8_t> Bmp = ::EncodeBmp24(Img.constBits(), Img.width(), Img.height(), size_t(Img.bytesPerLine()));
  return QByteArray(reinterpret_cast<const char*>(Bmp.data()), static_cast<qsizetype>(Bmp.size()));
}

void TFSForm::Save(const QString& FileName) {
  // All 208 cells must exist, which means a sheet was opened.
  if (static_cast<int>(Glyphs.size()) != GlyphCount) throw Exception(kNoSheet);
  // Removes the selection mark from the display only; the saved pixels come from Picture, which
  // the mark never changes.
  for (TGlyphImage* G : Glyphs) G->SetTransparent(false);

  QImage Sheet(SheetSize, SheetSize, QImage::Format_RGB32);
  Sheet.fill(Qt::black);
  {
    QPainter P(&Sheet);
    // Source mode copies each pixel as it is, alpha included, instead of blending it over the
    // black fill.
    P.setCompositionMode(QPainter::CompositionMode_Source);
    ResetCursor();
    for (int K = 0; K < GlyphCount; ++K) {
      // Each picture is drawn at its own size at its cell's corner.
      P.drawImage(GlyphX, GlyphY, Glyphs[K]->Picture());
      AdvanceCursor();
    }
  }
  const QByteArray Bmp = EncodeBmp24(Sheet);

  // Written in one piece; a failure throws out to actSaveExecute.
  SaveFileWhole(LocalName(FileName), Bmp.constData(), Bmp.size());
  StatText->setText("Saved to: " + FileName);
}

void TFSForm::ImageClick(QObject* Sender) {
  auto* G = qobject_cast<TGlyphImage*>(Sender);
  // Ignores any sender that is not one of the current cells.
  if (G == nullptr || std::find(Glyphs.begin(), Glyphs.end(), G) == Glyphs.end()) return;
  // Only one cell shows the mark: all are cleared, then the clicked one is set.
  for (TGlyphImage* C : Glyphs) C->SetTransparent(false);
  G->SetTransparent(true);
  SelectedGlyph = G;
}

void TFSForm::Copy1Click(QObject*) {
  if (SelectedGlyph == nullptr) {
    ShowMessage(kNoSelection);
    return;
  }
  // Copies the picture at its stored size, which can exceed 32 x 40 after a paste.
  QApplication::clipboard()->setImage(SelectedGlyph->Picture());
}

void TFSForm::Paste1Click(QObject*) {
  if (SelectedGlyph == nullptr) {
    ShowMessage(kNoSelection);
    return;
  }
  const QImage Img = QApplication::clipboard()->image();
  if (Img.isNull()) {
    ShowError(kNoClipboardPicture);
    return;
  }
  // Kept at the pasted size. SetPicture makes it opaque and repaints, and the mark stays on
  // because the cell is still selected.
  SelectedGlyph->SetPicture(Img);
}

void TFSForm::actOpenExecute(QObject*) {
  OpenDlg.Filter = kBmpFilter;
  // A cancelled dialog or an empty name does nothing.
  TFileAnswer A = Prompts().AskFile(this, OpenDlg);
  if (!A.Ok || A.File().isEmpty()) return;
  try {
    Open(A.File());
  } catch (const std::exception& E) {
    // Exception texts are 8-bit, so decodeName turns them back into a QString.
    ShowError(QFile::decodeName(E.what()));
  }
}

void TFSForm::actSaveExecute(QObject*) {
  // Checked before asking for a file, so no name is requested when there is no sheet.
  if (static_cast<int>(Glyphs.size()) != GlyphCount) {
    ShowMessage(kNoSheet);
    return;
  }
  saveDlg.Filter = kBmpFilter;
  TFileAnswer A = Prompts().AskFile(this, saveDlg);
  if (!A.Ok || A.File().isEmpty()) return;
  try {
    Save(A.File());
  } catch (const std::exception& E) {
    ShowError(QFile::decodeName(E.what()));
  }
}

void TFSForm::actAboutExecute(QObject*) {
  // Creates the about box with this form as parent if the pointer is still null; exec then shows
  // it modally.
  if (AboutForm == nullptr) AboutForm = new TAboutForm(this);
  AboutForm->exec();
}

void TFSForm::ActExitExecute(QObject*) {
  close();
  // quit ends the event loop even if closing the window did not.
  QCoreApplication::quit();
}

QString TFSForm::StatusText() const { return StatText->text(); }

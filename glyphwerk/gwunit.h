// The glyph editor's main form: a font sheet cut into 208 cells of 32 x 40.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <vector>

#include "prompts.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QStatusBar;
class QToolBar;
class QToolButton;

// One glyph cell. It shows the top-left 32 x 40 of its bitmap; while
// transparent it leaves out the pixels of the bitmap's bottom-left colour,
// so the background shows through them (the selection mark).
class TGlyphImage : public QWidget {
  Q_OBJECT

 public:
  explicit TGlyphImage(QWidget* Parent);

  const QImage& Picture() const { return Picture_; }
  // Stored as opaque 32-bit pixels at the image's own size.
  void SetPicture(const QImage& Image);
  bool Transparent() const { return Transparent_; }
  void SetTransparent(bool On);
  // The colour left out while transparent.
  QRgb TransparentColor() const;

  QMenu* PopupMenu = nullptr;

 signals:
  void Click(QObject* Sender);

 protected:
  void paintEvent(QPaintEvent* E) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void contextMenuEvent(QContextMenuEvent* E) override;

 private:
  QImage Picture_;
  bool Transparent_ = false;
  bool Pressed_ = false;
};

class TFSForm : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int GlyphCount = 208;
  static constexpr int GlyphWidth = 32;
  static constexpr int GlyphHeight = 40;
  static constexpr int RowWidth = 512;  // 16 cells
  static constexpr int SheetSize = 512;

  explicit TFSForm(QWidget* Parent = nullptr);

  QToolBar* ToolBar;
  QToolButton* OpenBtn;
  QToolButton* SaveBtn;
  QToolButton* ExitBtn;
  QToolButton* AboutBtn;
  QScrollArea* ScrollBox;
  QWidget* ScrollContent;  // the scroll box's area, parent of the cells
  QStatusBar* StatBar;
  QLabel* StatText;        // the status bar's one text panel
  TFileRequest OpenDlg;
  TFileRequest saveDlg;
  QMenu* popupMenu;
  QAction* Copy1;
  QAction* Paste1;
  QAction* actOpen;
  QAction* actSave;
  QAction* ActExit;
  QAction* actAbout;

  // The cells of the last Open, index = cell number; empty before.
  std::vector<TGlyphImage*> Glyphs;
  int GlyphX = 0;
  int GlyphY = 0;
  // The cell last clicked with the left button; none before the first click
  // and after another sheet was opened.
  TGlyphImage* SelectedGlyph = nullptr;

  // Raise the stream layer's exceptions (or Exception) on failure.
  void Open(const QString& FileName);
  void Save(const QString& FileName);

  void ImageClick(QObject* Sender);
  void Copy1Click(QObject* Sender = nullptr);
  void Paste1Click(QObject* Sender = nullptr);
  void actOpenExecute(QObject* Sender = nullptr);
  void actSaveExecute(QObject* Sender = nullptr);
  void actAboutExecute(QObject* Sender = nullptr);
  void ActExitExecute(QObject* Sender = nullptr);

  QString StatusText() const;

  // The cell rectangle of cell K on the sheet.
  static QRect GlyphRect(int K);
  // A 512 x 512 picture as a 24-bit BMP file image.
  static QByteArray EncodeBmp24(const QImage& Image);

 private:
  void ResetCursor() { GlyphX = 0; GlyphY = 0; }
  void AdvanceCursor();
  void ReleaseGlyphs();
};

// The "Add texture" dialog: one texture from a picture and an optional alpha
// picture, at a size the user may change. A tool window shown without
// blocking; it adds to the dictionary of the active tab.
#pragma once

#include <QDialog>
#include <QSize>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAppForm;

class TAddTexForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAddTexForm(TAppForm* Owner);

  QLabel* Label1 = nullptr;
  QLineEdit* TextureEdit = nullptr;
  QPushButton* TexBtn = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* AlphaEdit = nullptr;
  QPushButton* AlphaBtn = nullptr;
  QLabel* FormatLbl = nullptr;
  QComboBox* BitDepthBox = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* WidthEdit = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* HeightEdit = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // Empties the four edits; the format keeps its last choice.
  void FormShow();
  // Picks the texture picture: its path, width and height.
  void TexBtnClick();
  void AlphaBtnClick();
  // Adds the texture, closes and lists the textures again.
  void OKBtnClick();
  void CancelBtnClick();

 protected:
  void showEvent(QShowEvent* E) override;

 private:
  TAppForm* Owner_;
};

extern TAddTexForm* AddTexForm;  // 10th of the forms created at start

// The four texture formats of the dialogs' format lists, by format code.
QStringList TextureFormatItems();
// Size of the BMP picture in the file; raises EInvalidGraphic naming the
// file when it is no readable BMP picture.
QSize BitmapSizeOf(const QString& Path);
// The file's name without its folder and without its extension, in the
// Latin-1 bytes of a texture name; raises Exception naming the file when the
// name holds a character Latin-1 cannot hold.
std::string TextureBaseName(const QString& Path);
// What a texture name may hold, for the messages that refuse one.
extern const char* const TextureNameRule;
// Centres a dialog on the main window.
void CentreOn(QWidget* Dialog, QWidget* Owner);

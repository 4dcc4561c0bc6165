// The "Select" dialog behind Add: a texture format, then any number of BMP
// files, each added as a texture at its own size. A tool window shown
// without blocking; it adds to the dictionary of the active tab.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TAppForm;

class TSelTextureFormat : public QDialog {
  Q_OBJECT
 public:
  explicit TSelTextureFormat(TAppForm* Owner);

  QLabel* Label1 = nullptr;
  QComboBox* BitDepthBox = nullptr;  // no format chosen at start: index -1
  QPushButton* OKBtn = nullptr;
  QLabel* Label2 = nullptr;

  // Picks the files, adds each with the chosen format, lists the textures
  // again and closes.
  void OKBtnClick();

 protected:
  void showEvent(QShowEvent* E) override;

 private:
  TAppForm* Owner_;
};

extern TSelTextureFormat* SelTextureFormat;  // 9th of the forms created at start

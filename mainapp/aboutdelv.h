// The about box: the program's picture as a shaped window without a border,
// closed by a double click. While it is shown the main window is disabled.
#pragma once

#include "ownedform.h"

class TAboutForm : public TOwnedForm {
  Q_OBJECT
 public:
  explicit TAboutForm(TAppForm* Owner);
  ~TAboutForm() override;

  void FormShow();
  void FormPaint();
  void FormDblClick();
  void FormClose();

 protected:
  void showEvent(QShowEvent* E) override;
  void paintEvent(QPaintEvent* E) override;
  void mouseDoubleClickEvent(QMouseEvent* E) override;
  void closeEvent(QCloseEvent* E) override;
};

extern TAboutForm* AboutForm;  // 3rd of the forms created at start
TAboutForm* AboutFormOf(TAppForm* Owner);

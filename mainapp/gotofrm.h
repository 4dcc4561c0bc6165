// The go-to dialog: a tool window that jumps to a row of the active list
// view. It is shown without blocking and stays open after OK.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TAppForm;

class TGotoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TGotoForm(TAppForm* Owner);

  QLabel* Label1 = nullptr;
  QLineEdit* GotoEdit = nullptr;
  QPushButton* Button1 = nullptr;

  // OK: the number in GotoEdit, counted from 0, is scrolled to and selected.
  void Button1Click();

 protected:
  void showEvent(QShowEvent* E) override;

 private:
  TAppForm* Owner_;
};

extern TGotoForm* GotoForm;  // 5th of the forms created at start

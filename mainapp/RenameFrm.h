// The "Rename texture" dialog: the texture's name and its alpha (mask) name.
// Shown without blocking the program, but window-modal: the main window
// takes no input until the dialog closes.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TAppForm;

class TRenameForm : public QDialog {
  Q_OBJECT
 public:
  explicit TRenameForm(TAppForm* Owner);

  QLabel* Label1 = nullptr;
  QLineEdit* NameEdit = nullptr;   // at most 31 characters
  QLabel* Label2 = nullptr;
  QLineEdit* AlphaEdit = nullptr;  // at most 31 characters
  QPushButton* RenameBtn = nullptr;

  // Loads the names of the texture the one-texture commands act on.
  void FormShow();
  // Renames it, lists the textures again and closes. Closing the dialog
  // any other way renames nothing.
  void RenameBtnClick();

 protected:
  void showEvent(QShowEvent* E) override;

 private:
  TAppForm* Owner_;
  int Row_ = -1;  // the texture shown
};

extern TRenameForm* RenameForm;  // 6th of the forms created at start

// The options dialog: translucency and language (both at once), the colours
// of new list views and text memos, the file types to associate, and the
// shortcuts and tools as they stand. Closing it registers the file types and
// writes setting.ini. While it is shown the main window is disabled.
#pragma once

#include "ownedform.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QTableWidget;

class TOptionsForm : public TOwnedForm {
  Q_OBJECT
 public:
  explicit TOptionsForm(TAppForm* Owner);
  ~TOptionsForm() override;

  QListWidget* OptBox = nullptr;
  QGroupBox* GroupBox = nullptr;
  QCheckBox* BlendBox = nullptr;
  QScrollBar* BlendSB = nullptr;
  QListWidget* langBox = nullptr;
  QGroupBox *AppFormBox = nullptr, *FLVGroupBox = nullptr, *TextMemoGB = nullptr;
  QComboBox *ColorBox = nullptr, *FLVColorBox = nullptr, *TMColorBox = nullptr;
  QLabel *FontLabel = nullptr, *FLVFontLbl = nullptr, *TMFont = nullptr;
  QListWidget* FTListBox = nullptr;
  QTableWidget* ShortcutLV = nullptr;
  QTableWidget* ToolsLV = nullptr;
  QGroupBox* OKBox = nullptr;
  QPushButton* OptOKbtn = nullptr;
  QLineEdit* TempEdit = nullptr;

  void FormShow();
  void OptBoxClick();
  void BlendBoxClick();
  void BlendSBChange();
  void langBoxClick();
  void OptOKbtnClick();
  void FormClose();
  void FillLanguageList(QListWidget* List);
  void FillToolList(QTableWidget* List);
  void FillShortcutList(QTableWidget* List);

  // The identifier an entry of a colour box stands for.
  static QString ColorText(const QComboBox* Box);
  // Selects the entry of Text; a colour the list lacks takes the custom entry.
  static void SelectColor(QComboBox* Box, const QString& Text);

 protected:
  void showEvent(QShowEvent* E) override;
  void closeEvent(QCloseEvent* E) override;

 private:
  QString IniPath() const;
  bool Filling_ = false;
};

extern TOptionsForm* OptionsForm;  // 4th of the forms created at start
TOptionsForm* OptionsFormOf(TAppForm* Owner);

// The new-file window: a shaped window with six picture buttons, one per
// kind of document. Four kinds ask for a version in the choice window first;
// every kind then asks for a path, writes an empty file and opens it.
#pragma once

#include <functional>
#include <string>

#include "ownedform.h"

class QLabel;

class TNewFileForm : public TOwnedForm {
  Q_OBJECT
 public:
  explicit TNewFileForm(TAppForm* Owner);
  ~TNewFileForm() override;

  QLabel* back_image = nullptr;
  QLabel *NewImgAr = nullptr, *NewGXTFile = nullptr, *NewAnim = nullptr, *NewSFXar = nullptr, *NewColAr = nullptr,
         *NewTXDar = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr;

  void FormShow();
  void FormClose();
  void NewImgArClick();
  void NewGXTFileClick();
  void NewAnimClick();
  void NewTXDarClick();
  void NewSFXarClick();
  void NewColArClick();
  void NewImgArMouseMove();
  void NewGXTFileMouseMove();
  void NewAnimMouseMove();
  void NewSFXarMouseMove();
  void NewColArMouseMove();
  void NewTXDarMouseMove();
  void back_imageMouseMove();

 protected:
  void showEvent(QShowEvent* E) override;
  void closeEvent(QCloseEvent* E) override;
  bool eventFilter(QObject* O, QEvent* E) override;

 private:
  void Hover(QLabel* Caption);
};

extern TNewFileForm* NewFileForm;  // 7th of the forms created at start
TNewFileForm* NewFileFormOf(TAppForm* Owner);

// One kind of new document: the picker's filter, the companion file that
// creating it empties too (none when not set), the writer of the file, and
// a file of the same name that creating it leaves beside it as it is (none
// when not set).
struct TNewDocument {
  QString Filter;
  std::function<std::string(const std::string&)> Companion;
  std::function<void(const std::string&)> Write;
  std::function<std::string(const std::string&)> Beside = {};
};

// Asks for the path (above Asker), asks before an existing file is replaced
// or left beside the new one (naming each),
// writes the new file into a new tab's slot and opens it there; then closes
// the choice and new-file windows. Cancel or "No" creates nothing and closes
// them too; an error while writing or opening leaves them open.
void CreateNewDocument(TAppForm* Owner, QWidget* Asker, const TNewDocument& Kind);
// A version that is not created: the message, then both windows close.
void RefuseVersion(TAppForm* Owner, QWidget* Asker);
void CloseNewFileWindows(TAppForm* Owner);

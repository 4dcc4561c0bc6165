/*
 * Implements TPrompts with Qt's modal dialogs and decides which implementation Prompts() returns:
 * the one installed with SetPrompts, else the built-in Qt one. The shorthand functions title their
 * boxes with the application's display name, or its plain name when that is empty, and parent them
 * to the active window.
 */
#include "prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace {

class TQtPrompts : public TPrompts {
 public:
  TFileAnswer AskFile(QWidget* Parent, const TFileRequest& Req) override {
    QFileDialog Dlg(Parent, Req.Title, Req.InitialDir, Req.Filter);
    Dlg.setAcceptMode(Req.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dlg.setFileMode(Req.Save ? QFileDialog::AnyFile
                             : (Req.Multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    if (!Req.DefaultExt.isEmpty()) Dlg.setDefaultSuffix(Req.DefaultExt);
    if (Req.Save && !Req.ConfirmOverwrite) Dlg.setOption(QFileDialog::DontConfirmOverwrite);
    // The filter text is split on ";;" so the 1-based FilterIndex can pick one; an index out of
    // range leaves the dialog's own choice.
    QStringList Filters = Req.Filter.split(";;", Qt::SkipEmptyParts);
    if (Req.FilterIndex >= 1 && Req.FilterIndex <= Filters.size())
      Dlg.selectNameFilter(Filters[Req.FilterIndex - 1]);
    if (!Req.FileName.isEmpty()) Dlg.selectFile(Req.FileName);
    TFileAnswer A;
    // A rejected dialog gives the default answer: Ok false and no files.
    if (Dlg.exec() != QDialog::Accepted) return A;
    A.Ok = !Dlg.selectedFiles().isEmpty();
    A.Files = Dlg.selectedFiles();
    // The chosen filter is looked up in the same list; when it is not found, indexOf gives -1,
    // which becomes 0 and is then raised to 1.
    A.FilterIndex = static_cast<int>(Filters.indexOf(Dlg.selectedNameFilter())) + 1;
    if (A.FilterIndex < 1) A.FilterIndex = 1;
    return A;
  }

  QString BrowseFolder(QWidget* Parent, const QString& Title, const QString& Initial) override {
    return QFileDialog::getExistingDirectory(Parent, Title, Initial);
  }

  QString InputBox(QWidget* Parent, const QString& Caption, const QString& Prompt,
                   const QString& Default) override {
    bool Ok = false;
    QString S = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Normal, Default, &Ok);
    return Ok ? S : Default;
  }

  int MessageBox(QWidget* Parent, const QString& Caption, const QString& Text, TMsgKind Kind,
                 unsigned Buttons) override {
    QMessageBox Box(Parent);
    Box.setWindowTitle(Caption);
    Box.setText(Text);
    switch (Kind) {
      case mtWarning: Box.setIcon(QMessageBox::Warning); break;
      case mtError: Box.setIcon(QMessageBox::Critical); break;
      case mtConfirmation: Box.setIcon(QMessageBox::Question); break;
      default: Box.setIcon(QMessageBox::Information); break;
    }
    QMessageBox::StandardButtons B;
    if (Buttons & mbOK) B |= QMessageBox::Ok;
    if (Buttons & mbCancel) B |= QMessageBox::Cancel;
    if (Buttons & mbYes) B |= QMessageBox::Yes;
    if (Buttons & mbNo) B |= QMessageBox::No;
    // When no known button bit is set, the box still gets an OK button so that it can be closed.
    if (!B) B = QMessageBox::Ok;
    Box.setStandardButtons(B);
    switch (Box.exec()) {
      case QMessageBox::Ok: return mrOk;
      case QMessageBox::Cancel: return mrCancel;
      case QMessageBox::Yes: return mrYes;
      case QMessageBox::No: return mrNo;
      // Any other result counts as Cancel when a Cancel button was offered, and as mrNone
      // otherwise.
      default: return (Buttons & mbCancel) ? mrCancel : mrNone;
    }
  }
};

TQtPrompts QtPrompts;
// Null while no replacement is installed; Prompts() then falls back to QtPrompts.
TPrompts* Current = nullptr;

QString AppCaption() {
  QString T = QApplication::applicationDisplayName();
  return T.isEmpty() ? QApplication::applicationName() : T;
}

}  // namespace

TPrompts& Prompts() { return Current ? *Current : QtPrompts; }
void SetPrompts(TPrompts* P) { Current = P; }

void ShowMessage(const QString& Text) {
  Prompts().MessageBox(QApplication::activeWindow(), AppCaption(), Text, mtInformation, mbOK);
}

void ShowError(const QString& Text) {
  Prompts().MessageBox(QApplication::activeWindow(), AppCaption(), Text, mtError, mbOK);
}

bool ConfirmOkCancel(QWidget* Parent, const QString& Caption, const QString& Text) {
  // Only OK counts as consent; Cancel and every other result give false.
  return Prompts().MessageBox(Parent, Caption, Text, mtConfirmation, mbOK | mbCancel) == mrOk;
}

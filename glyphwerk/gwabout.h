// The about box: product name and a short help text.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* Parent = nullptr);

  QLabel* AboutLbl;
  QPlainTextEdit* HelpMemo;

  // The memo's lines, in order.
  static const QStringList& HelpLines();
};

// The about box of the run, created at start-up after the main form.
extern TAboutForm* AboutForm;

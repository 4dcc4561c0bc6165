// The shared open and save dialogs of a form: they keep their filter, file
// name, title and filter index between uses, as the windowing library's
// dialogs do, and ask through the prompts seam.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class TFileDialog {
 public:
  TFileDialog(QWidget* Owner, bool Save) : Owner_(Owner), Save_(Save) {}

  // "description|patterns|description|patterns", patterns split by ';'.
  QString Filter;
  int FilterIndex = 1;
  QString FileName;    // after Execute: the first chosen file
  QStringList Files;   // after Execute: every chosen file
  QString Title;
  QString InitialDir;
  QString DefaultExt;
  bool MultiSelect = false;
  bool ConfirmOverwrite = true;  // save only: ask before an existing file is chosen

  // False when cancelled; the file name then stays as it was.
  bool Execute();

  // The filter in the dialogs' "description (patterns);;..." form.
  static QString QtFilter(const QString& Filter);

 private:
  QWidget* Owner_;
  bool Save_;
};

/*
 * Copies the dialog's kept settings into a TFileRequest for the prompts seam and, when files are
 * chosen, writes the files and filter index back so the next Execute starts from them.
 */
#include "filedialog.h"

#include <QFileInfo>

#include "prompts.h"

QString TFileDialog::QtFilter(const QString& Filter) {
  QStringList Parts = Filter.split(QLatin1Char('|'));
  QStringList Out;
  // Parts are read in pairs; e.g. "Text|*.txt;*.log" becomes "Text (*.txt *.log)".
  for (int I = 0; I + 1 < Parts.size(); I += 2) {
    QString Patterns = Parts[I + 1];
    Patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    Patterns.replace(QLatin1Char(','), QLatin1Char(' '));
    Out << Parts[I] + QStringLiteral(" (") + Patterns.simplified() + QStringLiteral(")");
  }
  // A lone trailing part is used as the whole filter only when no pair produced one.
  if (Parts.size() % 2 == 1 && !Parts.last().isEmpty() && Out.isEmpty()) Out << Parts.last();
  return Out.join(QStringLiteral(";;"));
}

bool TFileDialog::Execute() {
  TFileRequest Req;
  Req.Save = Save_;
  Req.Multi = MultiSelect && !Save_;
  Req.Title = Title;
  Req.Filter = QtFilter(Filter);
  Req.FilterIndex = FilterIndex;
  Req.InitialDir = InitialDir;
  // With no folder given, the dialog opens in the folder of the current file name.
  if (Req.InitialDir.isEmpty() && !FileName.isEmpty()) Req.InitialDir = QFileInfo(FileName).absolutePath();
  Req.FileName = FileName;
  Req.DefaultExt = DefaultExt;
  Req.ConfirmOverwrite = ConfirmOverwrite;
  TFileAnswer A = Prompts().AskFile(Owner_, Req);
  if (!A.Ok || A.Files.isEmpty()) return false;
  Files = A.Files;
  FileName = A.Files.first();
  FilterIndex = A.FilterIndex;
  return true;
}

/*
 * Lays out a fixed-size form whose two pickers fill in the input and output names and whose OK
 * button converts the input into the output through ConvertAdfFile. Choosing an input proposes an
 * output with the opposite extension. OK first sizes the progress bar from the input's length,
 * then sets it to the byte count the conversion returns, and any std::exception is shown as an
 * error. Progress is kept in bytes and scaled into the bar's int range by a power-of-1024 unit.
 */
#include "tonaluxunit.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <climits>

#include "adfconvert.h"
#include "stream.h"

namespace {

const char* const kFilter = "*.adf;*.mp3 (*.adf *.mp3)";

// Turn names into the local 8-bit bytes the stream layer takes, and back again.
std::string LocalName(const QString& S) { return QFile::encodeName(S).toStdString(); }
QString FromLocal(const std::string& S) { return QFile::decodeName(QByteArray::fromStdString(S)); }

}  // namespace

TTonaluxForm::TTonaluxForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("TonaluxForm");
  setWindowTitle("Tonalux");
  setFixedSize(226, 134);

  Label1 = new QLabel("Input File:", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 4, 120, 16);
  InputFileEd = new QLineEdit(this);
  InputFileEd->setObjectName("InputFileEd");
  InputFileEd->setGeometry(8, 21, 180, 23);
  btn1 = new QPushButton("..", this);
  btn1->setObjectName("btn1");
  btn1->setGeometry(194, 21, 24, 23);

  Label2 = new QLabel("Output File:", this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(8, 48, 120, 16);
  OutputFileEd = new QLineEdit(this);
  OutputFileEd->setObjectName("OutputFileEd");
  OutputFileEd->setGeometry(8, 65, 180, 23);
  btn2 = new QPushButton("..", this);
  btn2->setObjectName("btn2");
  btn2->setGeometry(194, 65, 24, 23);

  OKBtn = new QPushButton("&OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setGeometry(75, 93, 75, 23);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  // A strip along the bottom of the fixed 134-pixel-high form, at full width.
  ProgressBar->setGeometry(0, 134 - 14, 226, 14);
  ProgressBar->setTextVisible(false);
  SetProgressMax(100);
  SetProgressPosition(0);

  OpenDlg.Filter = kFilter;

  connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(btn1); });
  connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(btn2); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(OKBtn); });
}

void TTonaluxForm::btn1Click(QObject*) {
  OpenDlg.Filter = kFilter;
  OpenDlg.Save = false;
  TFileAnswer A = Prompts().AskFile(this, OpenDlg);
  if (!A.Ok || A.File().isEmpty()) return;
  InputFileEd->setText(A.File());
  const std::string Name = LocalName(InputFileEd->text());
  const std::string Ext = ExtractFileExt(Name);
  // Only a lower-case .adf or .mp3 proposes an output, e.g. dir/a.adf gives dir/a.mp3; any other
  // extension leaves the output field as it was.
  if (Ext == ".adf") OutputFileEd->setText(FromLocal(ChangeFileExt(Name, ".mp3")));
  if (Ext == ".mp3") OutputFileEd->setText(FromLocal(ChangeFileExt(Name, ".adf")));
}

void TTonaluxForm::btn2Click(QObject*) {
  OpenDlg.Filter = kFilter;
  // The output usually does not exist yet: the dialog must take a new name,
  // and overwriting is not asked about.
  TFileRequest Req = OpenDlg;
  Req.Save = true;
  Req.ConfirmOverwrite = false;
  TFileAnswer A = Prompts().AskFile(this, Req);
  if (!A.Ok || A.File().isEmpty()) return;
  OutputFileEd->setText(A.File());
}

void TTonaluxForm::OKBtnClick(QObject*) {
  try {
    int64_t Size;
    {
      // Opened only to read the size, and closed at the end of the scope, before the conversion
      // opens the file again.
      TFileStream In(LocalName(InputFileEd->text()), fmOpenRead);
      Size = In.GetSize();
    }
    // Position goes to 0 before the new maximum is set, so the clamp in SetProgressMax does not
    // carry over a previous run's position.
    SetProgressPosition(0);
    SetProgressMax(Size);
    SetProgressPosition(ConvertFile(InputFileEd->text(), OutputFileEd->text()));
  } catch (const std::exception& E) {
    ShowError(FromLocal(E.what()));
  }
}

int64_t TTonaluxForm::ConvertFile(const QString& Input, const QString& Output) {
  return ConvertAdfFile(LocalName(Input), LocalName(Output));
}

void TTonaluxForm::SetProgressMax(int64_t Max) {
  ProgressMax_ = Max;
  ProgressUnit_ = 1;
  while (Max / ProgressUnit_ > INT_MAX) ProgressUnit_ *= 1024;
  // A range of 0..0 would show the busy indicator; an empty bar is wanted.
  ProgressBar->setRange(0, Max > 0 ? static_cast<int>(Max / ProgressUnit_) : 1);
  if (ProgressPos_ > Max) SetProgressPosition(Max);
}

void TTonaluxForm::SetProgressPosition(int64_t Pos) {
  ProgressPos_ = Pos;
  // Uses the same unit as the range, so any Pos up to the maximum fits in an int.
  ProgressBar->setValue(static_cast<int>(Pos / ProgressUnit_));
}

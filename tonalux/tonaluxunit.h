// The converter's one form: input and output names, OK, progress bar.
#pragma once

#include <QWidget>
#include <cstdint>

#include "prompts.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TTonaluxForm : public QWidget {
  Q_OBJECT

 public:
  explicit TTonaluxForm(QWidget* Parent = nullptr);

  QLabel* Label1;
  QLineEdit* InputFileEd;
  QPushButton* btn1;
  QLabel* Label2;
  QLineEdit* OutputFileEd;
  QPushButton* btn2;
  QPushButton* OKBtn;
  QProgressBar* ProgressBar;
  // The one file dialog of both pickers.
  TFileRequest OpenDlg;

  void btn1Click(QObject* Sender = nullptr);
  void btn2Click(QObject* Sender = nullptr);
  void OKBtnClick(QObject* Sender = nullptr);

  // The progress bar in bytes (the bar itself counts in coarser units for
  // files beyond its integer range).
  int64_t ProgressMax() const { return ProgressMax_; }
  int64_t ProgressPosition() const { return ProgressPos_; }

 private:
  int64_t ConvertFile(const QString& Input, const QString& Output);
  void SetProgressMax(int64_t Max);
  void SetProgressPosition(int64_t Pos);

  int64_t ProgressMax_ = 100;
  int64_t ProgressPos_ = 0;
  int64_t ProgressUnit_ = 1;
};

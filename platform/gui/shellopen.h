// The shell's "open" verb: a document goes to the desktop's handler, a
// program is started with an argument list. No shell command line is ever
// built from a name or a setting. Tests install a recorder.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TShell {
 public:
  virtual ~TShell() = default;
  // Opens Path: an executable file is started with Args, anything else is
  // handed to the desktop's handler (Args are then not used). Returns false
  // when nothing could be started.
  virtual bool Open(const QString& Path, const QStringList& Args) = 0;
};

TShell& Shell();
// nullptr restores the desktop shell; the caller keeps ownership.
void SetShell(TShell* S);

inline bool ShellOpen(const QString& Path, const QStringList& Args = {}) { return Shell().Open(Path, Args); }

// Records every request and starts nothing.
class TRecordingShell : public TShell {
 public:
  struct TCall {
    QString Path;
    QStringList Args;
  };
  std::vector<TCall> Calls;
  bool Result = true;
  TRecordingShell() { SetShell(this); }
  ~TRecordingShell() override { SetShell(nullptr); }
  bool Open(const QString& Path, const QStringList& Args) override {
    Calls.push_back({Path, Args});
    return Result;
  }
};

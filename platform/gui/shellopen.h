// The shell's "open" verb: documents go to the desktop's handler, programs
// are started with an argument list. No shell command line is ever built
// from a name or a setting. Tests install a recorder.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TShell {
 public:
  virtual ~TShell() = default;
  // Hands Path to the desktop's handler for its type; the file itself is
  // never run. False when Path does not exist or nothing took it.
  virtual bool OpenDocument(const QString& Path) = 0;
  // Starts Program with Args, detached. False when it could not be started.
  virtual bool StartProgram(const QString& Program, const QStringList& Args) = 0;
};

TShell& Shell();
// nullptr restores the desktop shell; the caller keeps ownership.
void SetShell(TShell* S);

// "open" on a configured program: an executable file is started with Args,
// anything else is opened as a document.
bool ShellOpen(const QString& Path, const QStringList& Args = {});
// "open" on a document (an extracted entry, a help file): never run.
inline bool ShellOpenDocument(const QString& Path) { return Shell().OpenDocument(Path); }

// Records every request and starts nothing.
class TRecordingShell : public TShell {
 public:
  struct TCall {
    bool Program;  // StartProgram, else OpenDocument
    QString Path;
    QStringList Args;
  };
  std::vector<TCall> Calls;
  bool Result = true;
  TRecordingShell() { SetShell(this); }
  ~TRecordingShell() override { SetShell(nullptr); }
  bool OpenDocument(const QString& Path) override {
    Calls.push_back({false, Path, {}});
    return Result;
  }
  bool StartProgram(const QString& Program, const QStringList& Args) override {
    Calls.push_back({true, Program, Args});
    return Result;
  }
};

// The shell's "open" verb: documents go to the desktop's opener, programs
// are started with an argument list. No shell command line is ever built
// from a name or a setting. Tests install a recorder, or put an opener of
// their own first on PATH.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Whether the desktop's opener found a program for a document.
using TOpenedFn = std::function<void(bool Opened)>;

class TShell {
 public:
  virtual ~TShell() = default;
  // Hands Path to the desktop's opener for its type; the file itself is
  // never run. False when Path does not exist or no opener could be started.
  // When true, Done (if set) learns later, from the event loop, whether the
  // opener found a program for the file; the caller does not wait for it.
  virtual bool OpenDocument(const QString& Path, const TOpenedFn& Done) = 0;
  // Starts Program with Args, detached. False when it could not be started.
  virtual bool StartProgram(const QString& Program, const QStringList& Args) = 0;
};

TShell& Shell();
// nullptr restores the desktop shell; the caller keeps ownership.
void SetShell(TShell* S);

// "open" on a configured program: an executable file is started with Args,
// anything else is opened as a document, whose Done is called as
// OpenDocument's is.
bool ShellOpen(const QString& Path, const QStringList& Args = {}, const TOpenedFn& Done = {});
// "open" on a document (an extracted entry, a help file): never run.
inline bool ShellOpenDocument(const QString& Path, const TOpenedFn& Done = {}) {
  return Shell().OpenDocument(Path, Done);
}

// Records every request and starts nothing. Done of a document is kept in
// its record, for the test to call.
class TRecordingShell : public TShell {
 public:
  struct TCall {
    bool Program;  // StartProgram, else OpenDocument
    QString Path;
    QStringList Args;
    TOpenedFn Done;
  };
  std::vector<TCall> Calls;
  bool Result = true;
  TRecordingShell() { SetShell(this); }
  ~TRecordingShell() override { SetShell(nullptr); }
  bool OpenDocument(const QString& Path, const TOpenedFn& Done) override {
    Calls.push_back({false, Path, {}, Done});
    return Result;
  }
  bool StartProgram(const QString& Program, const QStringList& Args) override {
    Calls.push_back({true, Program, Args, {}});
    return Result;
  }
};

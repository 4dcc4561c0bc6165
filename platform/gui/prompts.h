// Every file, folder, input, message and confirmation prompt goes through
// TPrompts. The program uses the Qt dialogs; tests install their own answers.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

enum TMsgKind { mtInformation, mtWarning, mtError, mtConfirmation };
enum TMsgButton : unsigned { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct TFileRequest {
  bool Save = false;
  bool Multi = false;         // several files may be chosen (open only)
  QString Title;
  QString Filter;             // "Text (*.txt);;All (*)" style
  int FilterIndex = 1;        // 1-based, as the dialogs count
  QString InitialDir;
  QString FileName;
  QString DefaultExt;         // without the dot; added when the name has none
  bool ConfirmOverwrite = true;  // save only: ask before choosing an existing file
};

struct TFileAnswer {
  bool Ok = false;
  QStringList Files;
  int FilterIndex = 1;
  QString File() const { return Files.isEmpty() ? QString() : Files.first(); }
};

class TPrompts {
 public:
  virtual ~TPrompts() = default;
  virtual TFileAnswer AskFile(QWidget* Parent, const TFileRequest& Req) = 0;
  // Empty when cancelled.
  virtual QString BrowseFolder(QWidget* Parent, const QString& Title, const QString& Initial) = 0;
  // Cancel returns Default.
  virtual QString InputBox(QWidget* Parent, const QString& Caption, const QString& Prompt,
                           const QString& Default) = 0;
  // Returns the TModalResult of the button pressed.
  virtual int MessageBox(QWidget* Parent, const QString& Caption, const QString& Text, TMsgKind Kind,
                         unsigned Buttons) = 0;
};

// The prompts in force. SetPrompts(nullptr) restores the Qt dialogs; the
// caller keeps ownership of what it installs.
TPrompts& Prompts();
void SetPrompts(TPrompts* P);

// Shorthands over Prompts().
void ShowMessage(const QString& Text);
void ShowError(const QString& Text);
bool ConfirmOkCancel(QWidget* Parent, const QString& Caption, const QString& Text);

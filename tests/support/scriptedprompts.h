// Prompts answered from queues, for tests. Every prompt is logged; a prompt
// with no queued answer is answered as cancelled and logged as unanswered.
#pragma once

#include <deque>
#include <vector>

#include "prompts.h"

// Installs itself through SetPrompts on construction and removes itself on destruction, so prompts
// are scripted only while the object lives. Each override builds a TRecord, takes the front of its
// own queue if there is one, appends the record to Log and returns the answer. Tests queue answers
// before the prompts and inspect Log afterwards.
class TScriptedPrompts : public TPrompts {
 public:
  enum TKind { pkFile, pkFolder, pkInput, pkMessage };
  struct TRecord {
    TKind Kind = pkMessage;
    QString Caption;  // title or caption
    QString Text;     // prompt or message text; for files the filter
    TMsgKind MsgKind = mtInformation;
    unsigned Buttons = 0;
    // False only when the matching queue was empty at the prompt. MessageBox never clears it.
    bool Answered = true;
    TFileRequest File;
  };

  std::deque<TFileAnswer> FileAnswers;
  std::deque<QString> FolderAnswers;
  std::deque<QString> InputAnswers;
  std::deque<int> MessageAnswers;  // TModalResult; empty: the first button (OK/Yes)
  std::vector<TRecord> Log;

  TScriptedPrompts() { SetPrompts(this); }
  ~TScriptedPrompts() override { SetPrompts(nullptr); }

  void AnswerFile(const QString& Path, int FilterIndex = 1) {
    TFileAnswer A;
    A.Ok = true;
    A.Files = {Path};
    A.FilterIndex = FilterIndex;
    FileAnswers.push_back(A);
  }
  // FilterIndex is not set, so it keeps the TFileAnswer default.
  void AnswerFiles(const QStringList& Paths) {
    TFileAnswer A;
    A.Ok = true;
    A.Files = Paths;
    FileAnswers.push_back(A);
  }
  // The pushed answer counts as an answer, so the record stays Answered even though it cancels.
  void CancelFile() { FileAnswers.push_back(TFileAnswer{}); }

  // The messages shown, in order.
  QStringList Messages() const {
    QStringList L;
    for (const auto& R : Log)
      if (R.Kind == pkMessage) L << R.Text;
    return L;
  }
  // Message boxes never add to this count, since they always produce an answer.
  int Unanswered() const {
    int N = 0;
    for (const auto& R : Log) N += R.Answered ? 0 : 1;
    return N;
  }

  // MsgKind, Buttons and File keep their defaults here; each override fills in those it needs.
  static TRecord Record(TKind Kind, const QString& Caption, const QString& Text) {
    TRecord R;
    R.Kind = Kind;
    R.Caption = Caption;
    R.Text = Text;
    return R;
  }

  TFileAnswer AskFile(QWidget*, const TFileRequest& Req) override {
    TRecord R = Record(pkFile, Req.Title, Req.Filter);
    // The whole request is kept so tests can check more than the title and filter.
    R.File = Req;
    TFileAnswer A;
    if (FileAnswers.empty()) R.Answered = false;
    else { A = FileAnswers.front(); FileAnswers.pop_front(); }
    Log.push_back(R);
    return A;
  }
  QString BrowseFolder(QWidget*, const QString& Title, const QString&) override {
    TRecord R = Record(pkFolder, Title, QString());
    QString A;
    if (FolderAnswers.empty()) R.Answered = false;
    else { A = FolderAnswers.front(); FolderAnswers.pop_front(); }
    Log.push_back(R);
    return A;
  }
  QString InputBox(QWidget*, const QString& Caption, const QString& Prompt, const QString& Default) override {
    TRecord R = Record(pkInput, Caption, Prompt);
    // With nothing queued, the input box returns Default rather than an empty string.
    QString A = Default;
    if (InputAnswers.empty()) R.Answered = false;
    else { A = InputAnswers.front(); InputAnswers.pop_front(); }
    Log.push_back(R);
    return A;
  }
  int MessageBox(QWidget*, const QString& Caption, const QString& Text, TMsgKind Kind, unsigned Buttons) override {
    TRecord R = Record(pkMessage, Caption, Text);
    R.MsgKind = Kind;
    R.Buttons = Buttons;
    int A;
    if (!MessageAnswers.empty()) { A = MessageAnswers.front(); MessageAnswers.pop_front(); }
    else A = (Buttons & mbYes) ? mrYes : mrOk;
    Log.push_back(R);
    return A;
  }
};

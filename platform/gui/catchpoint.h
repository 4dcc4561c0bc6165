// The one place where an error that no command caught is shown: the
// application's event dispatch catches it, shows its message through the
// prompts seam and lets the program go on.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

class TApplication : public QApplication {
 public:
  TApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

// Shows the message of an error that reached the top of a command.
void ReportException(const std::exception& E);
void ReportUnknownException();

// Runs Fn; an error it raises is reported and swallowed. Returns false then.
bool RunGuarded(const std::function<void()>& Fn);

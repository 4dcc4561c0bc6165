/*
 * Keeps an error from leaving the event loop: notify and RunGuarded catch anything thrown, show
 * its message through ShowError and let the program go on.
 */
#include "catchpoint.h"

#include "prompts.h"

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& E) {
    ReportException(E);
  } catch (...) {
    ReportUnknownException();
  }
  // Reached only after a caught error, so the event counts as not handled.
  return false;
}

void ReportException(const std::exception& E) {
  QString Text = QString::fromLocal8Bit(E.what());
  // An error whose message is empty still shows a readable text.
  if (Text.isEmpty()) Text = QStringLiteral("An error occurred.");
  ShowError(Text);
}

void ReportUnknownException() { ShowError(QStringLiteral("An unexpected error occurred.")); }

bool RunGuarded(const std::function<void()>& Fn) {
  try {
    Fn();
    return true;
  } catch (const std::exception& E) {
    ReportException(E);
  } catch (...) {
    ReportUnknownException();
  }
  return false;
}

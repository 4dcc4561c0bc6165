// The main window of delv for a benchmark: offscreen when there is no display,
// its settings in a temporary folder, every prompt answered from a script.
#pragma once

#include <QApplication>
#include <memory>

#include "catchpoint.h"
#include "delvunit.h"
#include "scriptedprompts.h"
#include "testutil.h"

inline int& OffscreenWithoutDisplay(int& Argc) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  return Argc;
}

struct TBenchWindow {
  TBenchWindow(int& Argc, char** Argv) : App(OffscreenWithoutDisplay(Argc), Argv) {
    TAppForm::SetAppDir(QString::fromStdString(Dir.Path()));
    Form = std::make_unique<TAppForm>();
    Form->ParamStrings.clear();
  }
  TApplication App;
  testutil::TempDir Dir;
  TScriptedPrompts Prompts;
  std::unique_ptr<TAppForm> Form;
};

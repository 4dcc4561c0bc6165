#include "catchpoint.h"
#include "delvforms.h"
#include "delvunit.h"
#include "qtsoundoutput.h"

int main(int argc, char** argv) {
  TApplication App(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Delvane"));
  // No display name: the platform would append it to every dialog's caption
  // ("Rename - Delvane"); the captions stand as they are.
  SetSoundOutput(&QtSoundOutput());
  CreateForms();
  AppForm->show();
  int Result = App.exec();
  FreeForms();
  SetSoundOutput(nullptr);
  return Result;
}

#include "catchpoint.h"
#include "delvforms.h"
#include "delvunit.h"
#include "qtsoundoutput.h"

int main(int argc, char** argv) {
  TApplication App(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Delvane"));
  TApplication::setApplicationDisplayName(QStringLiteral("Delvane"));
  SetSoundOutput(&QtSoundOutput());
  CreateForms();
  AppForm->show();
  int Result = App.exec();
  FreeForms();
  SetSoundOutput(nullptr);
  return Result;
}

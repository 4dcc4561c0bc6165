#include "catchpoint.h"
#include "delvforms.h"
#include "delvunit.h"

int main(int argc, char** argv) {
  TApplication App(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Delvane"));
  TApplication::setApplicationDisplayName(QStringLiteral("Delvane"));
  CreateForms();
  AppForm->show();
  int Result = App.exec();
  FreeForms();
  return Result;
}

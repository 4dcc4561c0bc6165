#include "delvforms.h"

#include "delvunit.h"

TAppForm* AppForm = nullptr;

void CreateForms() {
  AppForm = new TAppForm;
  // The view window and the dialogs follow here, in the order of delvforms.h.
}

void FreeForms() {
  delete AppForm;
  AppForm = nullptr;
}

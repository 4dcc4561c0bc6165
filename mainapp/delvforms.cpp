#include "delvforms.h"

#include "aboutdelv.h"
#include "choiceunit.h"
#include "delvOptions.h"
#include "delvunit.h"
#include "gotofrm.h"
#include "newfile.h"

TAppForm* AppForm = nullptr;

void CreateForms() {
  AppForm = new TAppForm;
  // The view window and the dialogs follow here, in the order of delvforms.h.
  AboutForm = new TAboutForm(AppForm);
  OptionsForm = new TOptionsForm(AppForm);
  GotoForm = new TGotoForm(AppForm);
  NewFileForm = new TNewFileForm(AppForm);
  ChoiceForm = new TChoiceForm(AppForm);
}

void FreeForms() {
  // The dialogs belong to the main window; they go first.
  delete ChoiceForm;
  delete NewFileForm;
  delete GotoForm;
  GotoForm = nullptr;
  delete OptionsForm;
  delete AboutForm;
  delete AppForm;
  AppForm = nullptr;
}

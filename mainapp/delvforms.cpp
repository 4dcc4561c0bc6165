#include "delvforms.h"

#include "DrawForm.h"
#include "delvunit.h"
#include "gotofrm.h"

TAppForm* AppForm = nullptr;

void CreateForms() {
  AppForm = new TAppForm;
  GLWindow = new TGLWindow;
  GLWindow->OnBuildModelList = [] { AppForm->BuildModelList(); };
  // The view window and the dialogs follow here, in the order of delvforms.h.
  GotoForm = new TGotoForm(AppForm);
}

void FreeForms() {
  // The dialogs belong to the main window; they go first.
  delete GotoForm;
  GotoForm = nullptr;
  delete GLWindow;
  GLWindow = nullptr;
  delete AppForm;
  AppForm = nullptr;
}

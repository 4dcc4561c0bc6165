#include "delvforms.h"

#include "DrawForm.h"
#include "RenameFrm.h"
#include "aboutdelv.h"
#include "addtex.h"
#include "choiceunit.h"
#include "delvOptions.h"
#include "delvunit.h"
#include "gotofrm.h"
#include "newfile.h"
#include "seltexfmt.h"

TAppForm* AppForm = nullptr;

void CreateForms() {
  AppForm = new TAppForm;
  GLWindow = new TGLWindow;
  GLWindow->OnBuildModelList = [] { AppForm->BuildModelList(); };
  // The view window and the dialogs follow here, in the order of delvforms.h.
  AboutForm = new TAboutForm(AppForm);
  OptionsForm = new TOptionsForm(AppForm);
  GotoForm = new TGotoForm(AppForm);
  RenameForm = new TRenameForm(AppForm);
  NewFileForm = new TNewFileForm(AppForm);
  ChoiceForm = new TChoiceForm(AppForm);
  SelTextureFormat = new TSelTextureFormat(AppForm);
  AddTexForm = new TAddTexForm(AppForm);
}

void FreeForms() {
  // The dialogs belong to the main window; they go first.
  delete AddTexForm;
  AddTexForm = nullptr;
  delete SelTextureFormat;
  SelTextureFormat = nullptr;
  delete ChoiceForm;
  delete NewFileForm;
  delete RenameForm;
  RenameForm = nullptr;
  delete GotoForm;
  GotoForm = nullptr;
  delete OptionsForm;
  delete AboutForm;
  delete GLWindow;
  GLWindow = nullptr;
  delete AppForm;
  AppForm = nullptr;
}

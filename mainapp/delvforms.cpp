#include "delvforms.h"

#include "RenameFrm.h"
#include "addtex.h"
#include "delvunit.h"
#include "gotofrm.h"
#include "seltexfmt.h"

TAppForm* AppForm = nullptr;

void CreateForms() {
  AppForm = new TAppForm;
  // The view window and the dialogs follow here, in the order of delvforms.h.
  GotoForm = new TGotoForm(AppForm);
  RenameForm = new TRenameForm(AppForm);
  SelTextureFormat = new TSelTextureFormat(AppForm);
  AddTexForm = new TAddTexForm(AppForm);
}

void FreeForms() {
  // The dialogs belong to the main window; they go first.
  delete GotoForm;
  GotoForm = nullptr;
  delete RenameForm;
  RenameForm = nullptr;
  delete SelTextureFormat;
  SelTextureFormat = nullptr;
  delete AddTexForm;
  AddTexForm = nullptr;
  delete AppForm;
  AppForm = nullptr;
}

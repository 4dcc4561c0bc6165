// The forms of delv, created at start in this order and alive until the end.
#pragma once

class TAppForm;

extern TAppForm* AppForm;  // 1: the main window, the application's main form
// 2 GLWindow (DrawForm.h), 3 AboutForm, 4 OptionsForm, 5 GotoForm, 6 RenameForm,
// 7 NewFileForm, 8 ChoiceForm, 9 SelTextureFormat, 10 AddTexForm: added with
// their modules, in this order, in CreateForms.

void CreateForms();
void FreeForms();

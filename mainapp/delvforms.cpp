#include "delvforms.h"

#include <memory>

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

namespace {

// Owns one form and names it in its module's global while it lives.
template <class TForm>
class TFormHolder {
 public:
  TFormHolder(TForm*& Global, std::unique_ptr<TForm> Form) : Global_(Global), Form_(std::move(Form)) {
    Global_ = Form_.get();
  }
  ~TFormHolder() {
    const bool Named = Global_ == Form_.get();
    Form_.reset();
    if (Named) Global_ = nullptr;
  }
  TFormHolder(const TFormHolder&) = delete;
  TFormHolder& operator=(const TFormHolder&) = delete;

 private:
  TForm*& Global_;
  std::unique_ptr<TForm> Form_;
};

// The ten forms, made in the order of delvforms.h and freed in the reverse
// one: the dialogs, children of the main window, and the view window go
// before it.
struct TForms {
  TFormHolder<TAppForm> App{AppForm, std::make_unique<TAppForm>()};
  TFormHolder<TGLWindow> View{GLWindow, std::make_unique<TGLWindow>()};
  TFormHolder<TAboutForm> About{AboutForm, std::make_unique<TAboutForm>(AppForm)};
  TFormHolder<TOptionsForm> Options{OptionsForm, std::make_unique<TOptionsForm>(AppForm)};
  TFormHolder<TGotoForm> Goto{GotoForm, std::make_unique<TGotoForm>(AppForm)};
  TFormHolder<TRenameForm> Rename{RenameForm, std::make_unique<TRenameForm>(AppForm)};
  TFormHolder<TNewFileForm> NewFile{NewFileForm, std::make_unique<TNewFileForm>(AppForm)};
  TFormHolder<TChoiceForm> Choice{ChoiceForm, std::make_unique<TChoiceForm>(AppForm)};
  TFormHolder<TSelTextureFormat> SelFormat{SelTextureFormat, std::make_unique<TSelTextureFormat>(AppForm)};
  TFormHolder<TAddTexForm> AddTex{AddTexForm, std::make_unique<TAddTexForm>(AppForm)};
};

std::unique_ptr<TForms> Forms;

}  // namespace

void CreateForms() {
  Forms = std::make_unique<TForms>();
  GLWindow->OnBuildModelList = [] { AppForm->BuildModelList(); };
}

void FreeForms() { Forms.reset(); }

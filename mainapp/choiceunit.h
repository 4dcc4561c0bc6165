// The version choice of the new-file window: a radio group and an OK button
// whose click handler the picture that opened the window sets.
#pragma once

#include "ownedform.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QVBoxLayout;

class TChoiceForm : public TOwnedForm {
  Q_OBJECT
 public:
  explicit TChoiceForm(TAppForm* Owner);
  ~TChoiceForm() override;

  QGroupBox* ChoiceGroup = nullptr;
  QPushButton* ChoiceOKbtn = nullptr;

  // The radio group's items; setting them selects none.
  void SetItems(const QStringList& Items);
  QStringList Items() const;
  int ItemIndex() const;  // -1 when none is selected
  void SetItemIndex(int Index);

  // What OK does; the form's design binds ChoiceOKbtnClick.
  using THandler = void (TChoiceForm::*)();
  THandler OKHandler = &TChoiceForm::ChoiceOKbtnClick;

  void ChoiceOKbtnClick();     // IMG
  void GXTChoiceOKbtnClick();
  void IFPChoiceOKbtnClick();
  void ChoiceTXDbtnClick();

 protected:
  void showEvent(QShowEvent* E) override;

 private:
  QButtonGroup* Buttons_ = nullptr;
  QVBoxLayout* ItemsLayout_ = nullptr;
};

extern TChoiceForm* ChoiceForm;  // 8th of the forms created at start
TChoiceForm* ChoiceFormOf(TAppForm* Owner);

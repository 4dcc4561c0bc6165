/*
 * A small tool window the new-file window uses to pick a format version: a radio group and an OK
 * button. SetItems rebuilds the radio buttons with ids equal to their positions and resizes the
 * window to fit. OK calls whichever member OKHandler points at, under Guard, then asks the owner
 * to schedule an update. Each handler maps the checked index either to a CreateNewDocument call or
 * to a refusal of that version. The CreateNewDocument call carries a file filter, optional folder
 * functions and a lambda that writes a new file of that kind. On each non-spontaneous show, the
 * window centres on its owner and stacks above the new-file window when that window is open for
 * the same owner.
 */
#include "choiceunit.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "delvunit.h"
#include "newfile.h"
#include "stream.h"

TChoiceForm* ChoiceForm = nullptr;

TChoiceForm* ChoiceFormOf(TAppForm* Owner) { return FormOf(ChoiceForm, Owner); }

// Only a title and a close button. 177 x 109 is also the smallest size SetItems allows.
TChoiceForm::TChoiceForm(TAppForm* Owner)
    : TOwnedForm(Owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ChoiceForm"));
  setWindowTitle(QStringLiteral("Choice"));
  setFixedSize(177, 109);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(8, 6, 8, 8);
  L->setSpacing(6);
  ChoiceGroup = new QGroupBox(QStringLiteral("Choice:"), this);
  ChoiceGroup->setObjectName(QStringLiteral("ChoiceGroup"));
  ItemsLayout_ = new QVBoxLayout(ChoiceGroup);
  ItemsLayout_->setContentsMargins(6, 2, 6, 2);
  ItemsLayout_->setSpacing(0);
  Buttons_ = new QButtonGroup(this);
  L->addWidget(ChoiceGroup, 1);
  ChoiceOKbtn = new QPushButton(QStringLiteral("OK"), this);
  ChoiceOKbtn->setObjectName(QStringLiteral("ChoiceOKbtn"));
  ChoiceOKbtn->setDefault(true);
  L->addWidget(ChoiceOKbtn, 0, Qt::AlignHCenter);
  // OK dispatches through OKHandler, so whoever shows the window sets the handler first; until
  // then it is the IMG handler.
  connect(ChoiceOKbtn, &QPushButton::clicked, this, [this] {
    Guard([this] { (this->*OKHandler)(); });
    if (this->Owner()) this->Owner()->ScheduleUpdate();
  });
}

// Clears the global only while it still points at this instance.
TChoiceForm::~TChoiceForm() {
  if (ChoiceForm == this) ChoiceForm = nullptr;
}

// Each button leaves the group before it is deleted. Ids then restart at 0, matching item
// positions, which the handlers' switch cases rely on. No button is checked afterwards, so
// ItemIndex is -1, and with -1 each handler returns without doing anything.
void TChoiceForm::SetItems(const QStringList& Items) {
  for (QAbstractButton* B : Buttons_->buttons()) {
    Buttons_->removeButton(B);
    delete B;
  }
  int Id = 0;
  for (const QString& T : Items) {
    auto* B = new QRadioButton(T, ChoiceGroup);
    B->setObjectName(QStringLiteral("ChoiceItem%1").arg(Id));
    Buttons_->addButton(B, Id++);
    ItemsLayout_->addWidget(B);
    B->show();  // counted by the size below, also while the window is shown
  }
  // 177 x 109, or what the items need: each caption whole, none on another.
  ChoiceGroup->updateGeometry();
  // The window grows to fit long captions but never shrinks below 177 x 109.
  setFixedSize(QSize(177, 109).expandedTo(sizeHint()));
}

QStringList TChoiceForm::Items() const {
  QStringList L;
  for (QAbstractButton* B : Buttons_->buttons()) L << B->text();
  return L;
}

// The id is the item's position, or -1 when nothing is checked.
int TChoiceForm::ItemIndex() const { return Buttons_->checkedId(); }

// An index with no button is ignored and the selection stays as it was.
void TChoiceForm::SetItemIndex(int Index) {
  if (QAbstractButton* B = Buttons_->button(Index)) B->setChecked(true);
}

void TChoiceForm::showEvent(QShowEvent* E) {
  TOwnedForm::showEvent(E);
  // Shows the window system starts itself skip recentring and restacking.
  if (E->spontaneous()) return;
  CentreOnOwner();
  // Above the new-file window that shows it, so that a click on that window
  // never hides the choice behind it; above the main window otherwise.
  QWidget* Below = NewFileForm && NewFileForm->Owner() == Owner() && NewFileForm->isVisible() ? NewFileForm
                                                                                             : parentWidget();
  // setTransientParent needs both native windows to exist; otherwise stacking is left alone.
  if (windowHandle() && Below && Below->windowHandle()) windowHandle()->setTransientParent(Below->windowHandle());
}

// ---- the OK handlers: what each version creates

void TChoiceForm::ChoiceOKbtnClick() {
  switch (ItemIndex()) {
    case 0:
      // Version 0 also passes ImgDirPath as the second function; version 1 passes nullptr there.
      CreateNewDocument(Owner(), this,
                        {QStringLiteral("*.img|*.img"), [](const std::string& P) { return ImgDirPath(P); },
                         [](const std::string& P) { TIMGArchive New(P, true); }, FindImgDirPath});
      break;
    case 1:
      CreateNewDocument(Owner(), this,
                        {QStringLiteral("*.img|*.img"), nullptr, [](const std::string& P) { TIMGV2Archive New(P, true); },
                         FindImgDirPath});
      break;
  }
}

void TChoiceForm::GXTChoiceOKbtnClick() {
  switch (ItemIndex()) {
    case 0:
      // The new file gets one entry instead of being written empty.
      CreateNewDocument(Owner(), this, {QStringLiteral("*.gxt|*.gxt"), nullptr, [](const std::string& P) {
                                          TGXT New;
                                          New.AddEntry(0, "SIMPLE", 0, "Simple text");
                                          New.SaveToFile(P);
                                        }});
      break;
    case 1:
    case 2:
      // Items 1 and 2 are offered in the list but refused.
      RefuseVersion(Owner(), this);
      break;
  }
}

void TChoiceForm::IFPChoiceOKbtnClick() {
  switch (ItemIndex()) {
    case 0:
      CreateNewDocument(Owner(), this,
                        {QStringLiteral("*.ifp|*.ifp"), nullptr, [](const std::string& P) { TAnimPack New(true, P); }});
      break;
    case 1:
      RefuseVersion(Owner(), this);
      break;
  }
}

void TChoiceForm::ChoiceTXDbtnClick() {
  const int Index = ItemIndex();
  // With nothing checked (-1), or any other index, no file is created.
  if (Index != 0 && Index != 1) return;
  // The index only chooses which of two version words goes to TTXDArchive. The archive starts on
  // an empty memory stream and is saved to the chosen path.
  const uint32_t Version = Index == 0 ? 0x1003FFFF : 0x1803FFFF;
  CreateNewDocument(Owner(), this, {QStringLiteral("*.txd|*.txd"), nullptr, [Version](const std::string& P) {
                                      TTXDArchive New(std::make_unique<TMemoryStream>(), true, Version);
                                      New.SaveToFile(P);
                                    }});
}

/*
 * Gives each owned form its window type and shared helpers. The constructor turns a plain window's
 * type into a dialog's and keeps the form from ending the program when it closes. DisableOwner and
 * EnableOwner bracket a stretch in which the owner takes no input. Guard turns an error raised
 * inside a callback into a message box.
 */
#include "ownedform.h"

#include <QGuiApplication>
#include <QScreen>

#include "delvunit.h"
#include "prompts.h"

namespace {

Qt::WindowFlags OwnedFlags(Qt::WindowFlags Flags) {
  // Only the window-type bits are compared and replaced, so hints such as a frameless flag are
  // kept; a Qt::Tool type passes unchanged.
  if ((Flags & Qt::WindowType_Mask) == Qt::Window) Flags = (Flags & ~Qt::WindowType_Mask) | Qt::Dialog;
  return Flags;
}

}  // namespace

TOwnedForm::TOwnedForm(TAppForm* Owner, Qt::WindowFlags Flags) : QWidget(Owner, OwnedFlags(Flags)), Owner_(Owner) {
  // Closing this form never counts as closing the application's last window.
  setAttribute(Qt::WA_QuitOnClose, false);
}

void TOwnedForm::Present() {
  show();
  raise();
  activateWindow();
}

void TOwnedForm::CentreOnOwner() {
  if (!Owner_) return CentreOnScreen();
  QRect R = frameGeometry();
  R.moveCenter(Owner_->frameGeometry().center());
  move(R.topLeft());
}

void TOwnedForm::CentreOnScreen() {
  QScreen* S = Owner_ && Owner_->screen() ? Owner_->screen() : QGuiApplication::primaryScreen();
  if (!S) return;
  QRect R = frameGeometry();
  R.moveCenter(S->availableGeometry().center());
  move(R.topLeft());
}

void TOwnedForm::DisableOwner() {
  if (!Owner_) return;
  Owner_->setEnabled(false);
  // Disabling the owner also disables its child windows, so this form and each visible direct
  // owned form are enabled again; hidden ones are enabled later in showEvent.
  for (TOwnedForm* F : Owner_->findChildren<TOwnedForm*>(QString(), Qt::FindDirectChildrenOnly))
    if (F == this || F->isVisible()) F->setEnabled(true);
}

void TOwnedForm::EnableOwner() {
  if (Owner_) Owner_->setEnabled(true);
}

void TOwnedForm::showEvent(QShowEvent* E) {
  QWidget::showEvent(E);
  // Made or shown while its owner is disabled, it is usable all the same.
  setEnabled(true);
}

bool TOwnedForm::Guard(const std::function<void()>& Fn) {
  QString Text;
  try {
    Fn();
    return true;
  } catch (const std::exception& E) {
    Text = QString::fromLocal8Bit(E.what());
  } catch (...) {
  }
  // A non-standard exception, or one whose message is empty, gets the general text.
  if (Text.isEmpty()) Text = QStringLiteral("An unexpected error occurred.");
  // While this form is hidden the box has no parent.
  Prompts().MessageBox(isVisible() ? this : nullptr, QStringLiteral("Delvane"), Text, mtError, mbOK);
  return false;
}

#include "ownedform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "delvunit.h"
#include "prompts.h"

TOwnedForm::TOwnedForm(TAppForm* Owner, Qt::WindowFlags Flags) : QWidget(nullptr, Flags), Owner_(Owner) {
  setAttribute(Qt::WA_QuitOnClose, false);
  if (Owner_) connect(Owner_, &QObject::destroyed, this, [this] { delete this; });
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

void TOwnedForm::showEvent(QShowEvent* E) {
  QWidget::showEvent(E);
  if (Owner_ && windowHandle() && Owner_->windowHandle()) windowHandle()->setTransientParent(Owner_->windowHandle());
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
  if (Text.isEmpty()) Text = QStringLiteral("An unexpected error occurred.");
  Prompts().MessageBox(isVisible() ? this : nullptr, QStringLiteral("Delvane"), Text, mtError, mbOK);
  return false;
}

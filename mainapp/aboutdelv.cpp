/*
 * Implements the frameless about window. It takes the logo's size and shape, disables its owner
 * while shown, closes on a left double-click, and enables the owner again when it closes. The
 * global AboutForm is cleared when the form it points at is destroyed.
 */
#include "aboutdelv.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include "delvres.h"
#include "delvunit.h"

TAboutForm* AboutForm = nullptr;

TAboutForm* AboutFormOf(TAppForm* Owner) { return FormOf(AboutForm, Owner); }

TAboutForm::TAboutForm(TAppForm* Owner) : TOwnedForm(Owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("About"));
  const QImage Logo = LoadBitmapResource(QStringLiteral("LOGO"));
  setFixedSize(Logo.size());
  // The key colour is see-through: the window takes the picture's shape.
  setMask(OpaqueRegion(Logo, LogoKeyColor));
}

TAboutForm::~TAboutForm() {
  if (AboutForm == this) AboutForm = nullptr;
}

void TAppForm::actAboutExecute() {
  AboutFormOf(this)->Present();
}

void TAboutForm::showEvent(QShowEvent* E) {
  TOwnedForm::showEvent(E);
  // Spontaneous shows, which the window system sends, skip FormShow, so the owner is not disabled
  // a second time.
  if (!E->spontaneous()) Guard([this] { FormShow(); });
}

void TAboutForm::FormShow() {
  CentreOnScreen();
  DisableOwner();
}

void TAboutForm::paintEvent(QPaintEvent*) { FormPaint(); }

void TAboutForm::FormPaint() {
  const QImage Logo = LoadBitmapResource(QStringLiteral("LOGO"));
  // Refits the window if the logo's size has changed since construction.
  if (size() != Logo.size()) setFixedSize(Logo.size());
  QPainter P(this);
  P.drawImage(0, 0, Logo);
}

void TAboutForm::mouseDoubleClickEvent(QMouseEvent* E) {
  if (E->button() == Qt::LeftButton) Guard([this] { FormDblClick(); });
}

void TAboutForm::FormDblClick() { close(); }

void TAboutForm::closeEvent(QCloseEvent* E) {
  Guard([this] { FormClose(); });
  // Always accepted, so the about window never refuses to close.
  E->accept();
}

void TAboutForm::FormClose() {
  EnableOwner();
}

/*
 * A non-modal tool dialog reads a row number counted from 0, scrolls the owner's active list view
 * to that row and selects it; it stays open for further jumps.
 */
#include "gotofrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "catchpoint.h"
#include "delvunit.h"
#include "inifile.h"

TGotoForm* GotoForm = nullptr;

TGotoForm::TGotoForm(TAppForm* Owner) : QDialog(Owner, Qt::Tool), Owner_(Owner) {
  setObjectName(QStringLiteral("GotoForm"));
  setWindowTitle(QStringLiteral("Goto"));
  setModal(false);
  auto* L = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("Enter number of line:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  GotoEdit = new QLineEdit(QStringLiteral("0"), this);
  GotoEdit->setObjectName(QStringLiteral("GotoEdit"));
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  L->addWidget(Label1);
  L->addWidget(GotoEdit);
  L->addWidget(Button1);
  // The click runs through RunGuarded, after which the owner is asked to schedule an update.
  connect(Button1, &QPushButton::clicked, this, [this] {
    RunGuarded([this] { Button1Click(); });
    if (Owner_) Owner_->ScheduleUpdate();
  });
}

void TGotoForm::showEvent(QShowEvent* E) {
  QDialog::showEvent(E);
  // Centred on the owner.
  if (Owner_) {
    // Done after the base showEvent so the frame geometry is that of the shown window.
    QRect R = frameGeometry();
    R.moveCenter(Owner_->frameGeometry().center());
    move(R.topLeft());
  }
}

void TGotoForm::Button1Click() {
  const std::string Text = GotoEdit->text().toLocal8Bit().toStdString();
  int N = 0;
  // Text that is not an integer raises EConvertError with the text quoted; a number out of range
  // is ignored without a message.
  if (!ini::TryStrToInt(Text, N)) throw EConvertError("'" + Text + "' is not a valid integer value");
  // The dialog outlives tab changes: with no tab or no list view there is
  // nothing to go to.
  if (!Owner_ || Owner_->TabCount() == 0) return;
  TFileListView* V = Owner_->ActiveListView();
  if (!V || N < 0 || N >= V->RowCount()) return;
  QPoint P = V->ItemPosition(N);
  // Scrolls so the row's corner lands about 40 px in from the view's top left; with 20 px report
  // rows, a row at y 440 scrolls (440 - 40) / 20 = 20 rows. SelectRow adds the row to any
  // selection already there.
  V->ScrollBy(P.x() - 40, P.y() - 40);
  V->SelectRow(N);
}

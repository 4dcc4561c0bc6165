/*
 * Implements the rename dialog. Each time it is shown, it reads the owner's active texture
 * dictionary and current texture row and fills both edits with that texture's names. OK converts
 * both edits to Latin-1, renames the texture through the owner's EditTxd, lists the textures again
 * and closes. Row_ carries the row from show to click, and is -1 when there was no texture to
 * show.
 */
#include "RenameFrm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "addtex.h"
#include "catchpoint.h"
#include "delvunit.h"
#include "entryname.h"

TRenameForm* RenameForm = nullptr;

TRenameForm::TRenameForm(TAppForm* Owner) : QDialog(Owner, Qt::Tool), Owner_(Owner) {
  setObjectName(QStringLiteral("RenameForm"));
  setWindowTitle(QStringLiteral("Rename texture"));
  setWindowModality(Qt::WindowModal);
  Label1 = new QLabel(QStringLiteral("Texture name:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->setMaxLength(31);
  Label2 = new QLabel(QStringLiteral("Alpha name:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  AlphaEdit = new QLineEdit(this);
  AlphaEdit->setObjectName(QStringLiteral("AlphaEdit"));
  AlphaEdit->setMaxLength(31);
  RenameBtn = new QPushButton(QStringLiteral("&OK"), this);
  RenameBtn->setObjectName(QStringLiteral("RenameBtn"));
  RenameBtn->setDefault(true);
  auto* Grid = new QGridLayout(this);
  Grid->setContentsMargins(6, 6, 6, 6);
  Grid->setSpacing(4);
  Grid->addWidget(Label1, 0, 0);
  Grid->addWidget(NameEdit, 1, 0);
  Grid->addWidget(Label2, 2, 0);
  Grid->addWidget(AlphaEdit, 3, 0);
  Grid->addWidget(RenameBtn, 4, 0, Qt::AlignRight);
  resize(QSize(175, 104).expandedTo(sizeHint()));
  connect(RenameBtn, &QPushButton::clicked, this, [this] {
    // RunGuarded catches exceptions from the click, and the owner is asked to update afterwards
    // either way.
    RunGuarded([this] { RenameBtnClick(); });
    if (Owner_) Owner_->ScheduleUpdate();
  });
}

void TRenameForm::showEvent(QShowEvent* E) {
  QDialog::showEvent(E);
  // Centred on the owner every time it opens.
  CentreOn(this, Owner_);
  RunGuarded([this] { FormShow(); });
}

void TRenameForm::FormShow() {
  NameEdit->clear();
  AlphaEdit->clear();
  TTXDArchive* Txd = Owner_->ActiveTxd();
  Row_ = Owner_->TextureRow();
  if (!Txd || Row_ < 0 || Row_ >= Txd->GetCount()) {
    // With no valid row the edits stay empty, and OK only closes the dialog.
    Row_ = -1;
    return;
  }
  TTexture T;
  Txd->GetTexture(Row_, T);
  NameEdit->setText(Latin1(T.NameStr()));
  AlphaEdit->setText(Latin1(T.MaskStr()));
}

void TRenameForm::RenameBtnClick() {
  TTXDArchive* Txd = Owner_->ActiveTxd();
  // The main window took no input while the dialog was open, so the row
  // read at show time is still the one the user meant.
  if (Txd && Owner_->TexturesEditable() && Row_ >= 0 && Row_ < Txd->GetCount()) {
    // Names are 8-bit: a character Latin-1 cannot hold is refused, not turned into "?".
    std::string Name, Mask;
    // A refused name throws before close(), so the dialog stays open with the text for the user to
    // correct.
    if (!Utf8ToLatin1(NameEdit->text().toUtf8().toStdString(), Name) ||
        !Utf8ToLatin1(AlphaEdit->text().toUtf8().toStdString(), Mask))
      throw Exception(std::string("Not renamed. ") + TextureNameRule);
    // The message passed to EditTxd names the texture by its name from before the rename.
    Owner_->EditTxd(QStringLiteral("Texture ") + Latin1(Txd->Texture(Row_).NameStr()) + QStringLiteral(" was not renamed"),
                    [&] { Txd->RenameTexture(Row_, Name, Mask); });
    // The list is rebuilt from scratch so the new name appears.
    Owner_->ItemBox->clear();
    Owner_->ListTextures();
    Owner_->SetStatusText(QStringLiteral("Renamed texture: ") + Latin1(Name));
  }
  // Also reached when there is no valid texture, in which case OK just closes.
  close();
}

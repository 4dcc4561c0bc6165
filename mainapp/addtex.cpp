/*
 * Builds the non-modal "Add texture" tool dialog, along with helpers the other dialogs share:
 * picture size, texture names taken from file names, and centring. Every button click runs its
 * handler through RunGuarded and then asks the owner to schedule an update. Each showing centres
 * the dialog on the owner and empties the four edits. On OK, the dialog first checks that the
 * active tab's dictionary can be changed. Inside the owner's EditTxd it then turns file names into
 * Latin-1 texture names, parses and checks the typed size, reads the pictures and calls
 * AddTexture. Afterwards it closes, relists the textures and reports in the status bar.
 */
#include "addtex.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "catchpoint.h"
#include "delvunit.h"
#include "entryname.h"
#include "inifile.h"
#include "prompts.h"
#include "texio.h"

TAddTexForm* AddTexForm = nullptr;

// Order matters: OKBtnClick passes the combo box's current index to AddTexture as the format code,
// so item 0 must stay 8-bit, 1 32-bit, and 2 and 3 the two DXT formats.
QStringList TextureFormatItems() {
  return {QStringLiteral("8-bit"), QStringLiteral("32-bit"), QStringLiteral("16-bit(DXT1)"),
          QStringLiteral("16-bit(DXT3)")};
}

// Each call hands the path to BitmapSize again, so a file changed on disk between calls gives its
// new size.
QSize BitmapSizeOf(const QString& Path) { return BitmapSize(PathBytes(Path)); }

// Appended to the messages that refuse a name, as TextureBaseName does below.
const char* const TextureNameRule =
    "A texture name holds only Latin-1 characters (letters with accents such as \"\xC3\xA9\" are fine; \"\xE2\x82\xAC\" or "
    "Cyrillic letters are not).";

// Only the last dot splits off the extension, so "C:/pics/wall.old.bmp" gives "wall.old", and a
// name with no dot is taken whole. If the Latin-1 conversion fails, this throws rather than return
// part of a name.
std::string TextureBaseName(const QString& Path) {
  // File names are UTF-8; texture names are 8-bit, Latin-1 as the pane shows them.
  const QString File = QFileInfo(Path).fileName();
  // A name such as ".bmp" has its dot at 0 and so gives an empty base name.
  const qsizetype Dot = File.lastIndexOf(QLatin1Char('.'));
  std::string Name;
  if (!Utf8ToLatin1((Dot < 0 ? File : File.left(Dot)).toUtf8().toStdString(), Name))
    throw Exception("The picture \"" + PathBytes(Path) + "\" cannot give its name to a texture. " + TextureNameRule);
  return Name;
}

// A null owner leaves the dialog where it is. Frame geometry is used on both sides, so title bars
// count in the centring.
void CentreOn(QWidget* Dialog, QWidget* Owner) {
  if (!Owner) return;
  QRect R = Dialog->frameGeometry();
  R.moveCenter(Owner->frameGeometry().center());
  Dialog->move(R.topLeft());
}

namespace {

// Parses the edit's local 8-bit text. An empty or non-numeric edit throws EConvertError quoting
// the text, which ends OKBtnClick's add lambda before AddTexture runs.
int DecimalOf(const QLineEdit* Edit) {
  const std::string Text = Edit->text().toLocal8Bit().toStdString();
  int N = 0;
  if (!ini::TryStrToInt(Text, N)) throw EConvertError("'" + Text + "' is not a valid integer value");
  return N;
}

}  // namespace

// Qt::Tool together with setModal(false) gives a tool window that leaves the main window usable
// while it stays open.
TAddTexForm::TAddTexForm(TAppForm* Owner) : QDialog(Owner, Qt::Tool), Owner_(Owner) {
  setObjectName(QStringLiteral("AddTexForm"));
  setWindowTitle(QStringLiteral("Add texture"));
  setModal(false);
  auto Named = [](QWidget* W, const char* Name) {
    W->setObjectName(QString::fromLatin1(Name));
    return W;
  };
  Label1 = new QLabel(QStringLiteral("Texture File:"), this);
  TextureEdit = new QLineEdit(this);
  TexBtn = new QPushButton(QStringLiteral(".."), this);
  Label2 = new QLabel(QStringLiteral("Alpha File:"), this);
  AlphaEdit = new QLineEdit(this);
  AlphaBtn = new QPushButton(QStringLiteral(".."), this);
  FormatLbl = new QLabel(QStringLiteral("Format:"), this);
  BitDepthBox = new QComboBox(this);
  BitDepthBox->addItems(TextureFormatItems());
  BitDepthBox->setCurrentIndex(0);
  Label3 = new QLabel(QStringLiteral("Width:"), this);
  WidthEdit = new QLineEdit(this);
  Label4 = new QLabel(QStringLiteral("Height:"), this);
  HeightEdit = new QLineEdit(this);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  Named(Label1, "Label1"), Named(TextureEdit, "TextureEdit"), Named(TexBtn, "TexBtn");
  Named(Label2, "Label2"), Named(AlphaEdit, "AlphaEdit"), Named(AlphaBtn, "AlphaBtn");
  Named(FormatLbl, "FormatLbl"), Named(BitDepthBox, "BitDepthBox");
  Named(Label3, "Label3"), Named(WidthEdit, "WidthEdit"), Named(Label4, "Label4"), Named(HeightEdit, "HeightEdit");
  Named(OKBtn, "OKBtn"), Named(CancelBtn, "CancelBtn");
  for (QPushButton* B : {TexBtn, AlphaBtn}) B->setFixedWidth(24);
  for (QLineEdit* E : {WidthEdit, HeightEdit}) E->setFixedWidth(48);

  auto* Grid = new QGridLayout(this);
  Grid->setContentsMargins(6, 6, 6, 6);
  Grid->setSpacing(4);
  Grid->addWidget(Label1, 0, 0);
  Grid->addWidget(TextureEdit, 0, 1, 1, 4);
  Grid->addWidget(TexBtn, 0, 5);
  Grid->addWidget(Label2, 1, 0);
  Grid->addWidget(AlphaEdit, 1, 1, 1, 4);
  Grid->addWidget(AlphaBtn, 1, 5);
  Grid->addWidget(FormatLbl, 2, 0);
  Grid->addWidget(BitDepthBox, 2, 1, 1, 5);
  Grid->addWidget(Label3, 3, 0);
  Grid->addWidget(WidthEdit, 3, 1);
  Grid->addWidget(Label4, 3, 2);
  Grid->addWidget(HeightEdit, 3, 3);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(OKBtn);
  Buttons->addWidget(CancelBtn);
  Grid->addLayout(Buttons, 4, 0, 1, 6);
  // At least 266 x 104, or larger if the layout's size hint needs more.
  resize(QSize(266, 104).expandedTo(sizeHint()));

  // Every button is wired through this. The owner's ScheduleUpdate call comes after the guarded
  // handler returns, whatever the handler did.
  auto Bind = [this](QPushButton* B, void (TAddTexForm::*Handler)()) {
    connect(B, &QPushButton::clicked, this, [this, Handler] {
      RunGuarded([this, Handler] { (this->*Handler)(); });
      if (Owner_) Owner_->ScheduleUpdate();
    });
  };
  Bind(TexBtn, &TAddTexForm::TexBtnClick);
  Bind(AlphaBtn, &TAddTexForm::AlphaBtnClick);
  Bind(OKBtn, &TAddTexForm::OKBtnClick);
  Bind(CancelBtn, &TAddTexForm::CancelBtnClick);
}

// Centring comes before FormShow, and FormShow is guarded like the button handlers.
void TAddTexForm::showEvent(QShowEvent* E) {
  QDialog::showEvent(E);
  CentreOn(this, Owner_);
  RunGuarded([this] { FormShow(); });
}

void TAddTexForm::FormShow() {
  TextureEdit->clear();
  AlphaEdit->clear();
  WidthEdit->clear();
  HeightEdit->clear();
}

// If the file dialog is cancelled, nothing changes. The size is read before any edit is set, so a
// picture BitmapSizeOf cannot read leaves the previous path and size in place.
void TAddTexForm::TexBtnClick() {
  TFileDialog& Dlg = Owner_->OpenDlg;
  Dlg.Filter = QStringLiteral("*.bmp|*.bmp");
  if (!Dlg.Execute()) return;
  const QString Path = Dlg.FileName;
  const QSize Size = BitmapSizeOf(Path);
  TextureEdit->setText(Path);
  WidthEdit->setText(QString::number(Size.width()));
  HeightEdit->setText(QString::number(Size.height()));
}

// Only the path is taken; the alpha picture's size is neither read nor compared here.
void TAddTexForm::AlphaBtnClick() {
  TFileDialog& Dlg = Owner_->OpenDlg;
  Dlg.Filter = QStringLiteral("*.bmp|*.bmp");
  if (Dlg.Execute()) AlphaEdit->setText(Dlg.FileName);
}

void TAddTexForm::OKBtnClick() {
  const QString Texture = TextureEdit->text(), Alpha = AlphaEdit->text();
  const QString Failed = QStringLiteral("No texture was added");
  // The dialog stays open while another tab is active; it adds only where
  // the texture commands may.
  if (!Owner_->TexturesEditable()) {
    Owner_->SetStatusText(Failed);
    ShowMessage(QStringLiteral("No texture was added: the active tab holds no texture dictionary that can be changed."));
    return;
  }
  // Added stays false if the lambda does not reach AddTexture or AddTexture returns false. Why
  // holds AddTexture's reason only when AddTexture ran; otherwise it stays empty.
  bool Added = false;
  std::string Name, Why;
  Owner_->EditTxd(Failed, [&] {
    Name = TextureBaseName(Texture);
    // An empty alpha path gives an empty mask name and skips the Latin-1 check for it.
    const std::string Mask = Alpha.isEmpty() ? std::string() : TextureBaseName(Alpha);
    const int W = DecimalOf(WidthEdit), H = DecimalOf(HeightEdit);
    // The typed size is checked before room is made for its pixels, and a
    // picture that is there but cannot be read is named before anything is added.
    CheckTextureSize(W, H);
    // A path whose file does not exist is not read here; it goes to AddTexture as typed.
    for (const QString& P : {Texture, Alpha})
      if (!P.isEmpty() && FileExists(PathBytes(P))) BitmapSizeOf(P);
    Added = AddTexture(*Owner_->ActiveTxd(), Name, Mask, PathBytes(Texture), PathBytes(Alpha),
                       BitDepthBox->currentIndex(), W, H, &Why);
  });
  // Any outcome that leaves Added false shows this one message.
  if (!Added) ShowMessage(QString::fromLatin1(TXD_DEPTH_ERROR_TEXT));
  // The dialog closes on failure as well as on success, so another attempt means opening it again.
  close();
  // The item box is emptied first, then ListTextures fills it again.
  Owner_->ItemBox->clear();
  Owner_->ListTextures();
  // For example "Added texture: wall" on success, or "No texture was added: " followed by Why.
  Owner_->SetStatusText(Added ? QStringLiteral("Added texture: ") + Latin1(Name)
                              : Failed + QStringLiteral(": ") + Latin1(Why));
}

void TAddTexForm::CancelBtnClick() { close(); }

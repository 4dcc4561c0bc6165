/*
 * Builds a frameless dialog, shaped by its background picture, with six clickable pictures for
 * kinds of new file. Each picture's widget, label, position, icon, click and hover handlers come
 * from one table of member pointers, which the constructor uses to build widgets, FormShow to set
 * icons and eventFilter to dispatch mouse events. A click either opens the choice window with a
 * list of versions and its OK handler, or goes straight to CreateNewDocument, which asks for a
 * path, refuses files open in a tab, confirms replacement and opens the new file in a tab. Showing
 * disables the owner; closing enables it again.
 */
#include "newfile.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>

#include "choiceunit.h"
#include "delvres.h"
#include "delvunit.h"
#include "filedialog.h"
#include "prompts.h"
#include "savefile.h"
#include "stream.h"

TNewFileForm* NewFileForm = nullptr;

TNewFileForm* NewFileFormOf(TAppForm* Owner) { return FormOf(NewFileForm, Owner); }

namespace {

// The fixed size of the form, also the area of the background used for the window mask.
constexpr int ClientWidth = 255, ClientHeight = 215;

struct TPictureDef {
  QLabel* TNewFileForm::*Picture;
  const char* Name;
  int Left, Top;
  QLabel* TNewFileForm::*Label;
  const char* LabelName;
  const char* Caption;
  int Icon;
  void (TNewFileForm::*Click)();
  void (TNewFileForm::*MouseMove)();
};

// P(N) gives both the member pointer and its name, so each widget's objectName matches its member.
#define P(N) &TNewFileForm::N, #N
// Pictures are 33 px square, in rows at Top 104 and 152 and columns at Left 40, 112 and 176.
const TPictureDef Pictures[] = {
    {P(NewImgAr), 40, 104, P(Label1), "Img archive", IMG_ICON, &TNewFileForm::NewImgArClick,
     &TNewFileForm::NewImgArMouseMove},
    {P(NewGXTFile), 112, 104, P(Label4), "Game text", GXT_ICON, &TNewFileForm::NewGXTFileClick,
     &TNewFileForm::NewGXTFileMouseMove},
    {P(NewAnim), 176, 104, P(Label5), "Animation", IFP_ICON, &TNewFileForm::NewAnimClick,
     &TNewFileForm::NewAnimMouseMove},
    {P(NewSFXar), 40, 152, P(Label2), "SFX archive", SFX_ICON, &TNewFileForm::NewSFXarClick,
     &TNewFileForm::NewSFXarMouseMove},
    {P(NewColAr), 112, 152, P(Label3), "Coll archive", COL_ICON, &TNewFileForm::NewColArClick,
     &TNewFileForm::NewColArMouseMove},
    {P(NewTXDar), 176, 152, P(Label6), "TXD archive", TXD_ICON, &TNewFileForm::NewTXDarClick,
     &TNewFileForm::NewTXDarMouseMove},
};
#undef P

void SetTextColor(QLabel* L, const QColor& C) {
  QPalette Pal = L->palette();
  Pal.setColor(QPalette::WindowText, C);
  L->setPalette(Pal);
}

// Fills the choice window for one version picture and shows it.
void ShowChoice(TAppForm* Owner, const QStringList& Items, TChoiceForm::THandler Handler) {
  // The first item is preselected; OKHandler decides what OK creates.
  TChoiceForm* C = ChoiceFormOf(Owner);
  C->SetItems(Items);
  C->SetItemIndex(0);
  C->Present();
  C->OKHandler = Handler;
}

// The folder the picker opens in: where the last new file was made.
QString LastNewFile;

}  // namespace

// The window colour is NewFileKeyColor, which FormShow also uses as the transparent key of the
// mask.
TNewFileForm::TNewFileForm(TAppForm* Owner) : TOwnedForm(Owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("NewFileForm"));
  setFixedSize(ClientWidth, ClientHeight);
  QPalette Pal = palette();
  Pal.setColor(QPalette::Window, NewFileKeyColor);
  setPalette(Pal);
  setAutoFillBackground(true);

  back_image = new QLabel(this);
  back_image->setObjectName(QStringLiteral("back_image"));
  back_image->setGeometry(0, 0, ClientWidth, ClientHeight);
  back_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // unscaled from the top left corner
  back_image->setMouseTracking(true);
  // The background filters its own mouse moves so that leaving a picture turns every label black
  // again.
  back_image->installEventFilter(this);

  // 8-point bold, where the platform's font allows: the labels of two
  // neighbouring pictures must not run into each other.
  QFont Bold = font();
  Bold.setPointSize(8);
  Bold.setBold(true);
  int Pixels = QFontInfo(Bold).pixelSize();
  // One font serves all labels: its pixel size drops one step at a time until every caption fits
  // 62 px, but not below 8 px; the size reached for one caption carries over to the next.
  for (const auto& D : Pictures)
    while (Pixels > 8 && QFontMetrics(Bold).horizontalAdvance(QString::fromLatin1(D.Caption)) > 62)
      Bold.setPixelSize(--Pixels);
  for (const auto& D : Pictures) {
    auto* Pic = new QLabel(this);
    Pic->setObjectName(QString::fromLatin1(D.Name));
    Pic->setGeometry(D.Left, D.Top, 33, 33);
    Pic->setAlignment(Qt::AlignCenter);
    Pic->setMouseTracking(true);
    Pic->setCursor(Qt::PointingHandCursor);
    Pic->installEventFilter(this);
    this->*D.Picture = Pic;
    auto* Lbl = new QLabel(QString::fromLatin1(D.Caption), this);
    Lbl->setObjectName(QString::fromLatin1(D.LabelName));
    Lbl->setFont(Bold);
    Lbl->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The 64 px label is centred under its picture: its left edge is 32 px left of the picture's
    // centre at Left + 16, and it starts 2 px below the 33 px picture.
    Lbl->setGeometry(D.Left + 16 - 32, D.Top + 35, 64, 15);
    SetTextColor(Lbl, Qt::black);
    this->*D.Label = Lbl;
  }
}

TNewFileForm::~TNewFileForm() {
  // Clears the global so it is not left pointing at this deleted form.
  if (NewFileForm == this) NewFileForm = nullptr;
}

void TAppForm::actNewExecute() {
  NewFileFormOf(this)->Present();
}

void TNewFileForm::showEvent(QShowEvent* E) {
  TOwnedForm::showEvent(E);
  // FormShow runs only when the program itself shows the form, not on shows coming from the window
  // system.
  if (!E->spontaneous()) Guard([this] { FormShow(); });
}

void TNewFileForm::FormShow() {
  CentreOnOwner();
  // Paired with EnableOwner in FormClose.
  DisableOwner();
  const QImage Back = LoadBitmapResource(QStringLiteral("DELV_NEW"));
  back_image->setPixmap(QPixmap::fromImage(Back));
  // The form's colour is its key: the window has the shape of the picture.
  setMask(OpaqueRegion(Back.copy(0, 0, ClientWidth, ClientHeight), NewFileKeyColor));
  // Icons are set on each show at 32 px inside the 33 px labels.
  for (const auto& D : Pictures) (this->*D.Picture)->setPixmap(ExtractIcon(D.Icon).pixmap(32, 32));
}

void TNewFileForm::closeEvent(QCloseEvent* E) {
  Guard([this] { FormClose(); });
  E->accept();
}

void TNewFileForm::FormClose() {
  EnableOwner();
}

bool TNewFileForm::eventFilter(QObject* O, QEvent* E) {
  if (E->type() == QEvent::MouseMove) {
    // Moving over the background turns every label black; moving over a picture turns its label
    // red through its hover handler.
    if (O == back_image) back_imageMouseMove();
    for (const auto& D : Pictures)
      if (O == this->*D.Picture) (this->*D.MouseMove)();
  } else if (E->type() == QEvent::MouseButtonRelease) {
    auto* M = static_cast<QMouseEvent*>(E);
    for (const auto& D : Pictures)
      if (O == this->*D.Picture && M->button() == Qt::LeftButton &&
          (this->*D.Picture)->rect().contains(M->position().toPoint())) {
        Guard([this, &D] { (this->*D.Click)(); });
        if (Owner()) Owner()->ScheduleUpdate();
        return true;
      }
  }
  return TOwnedForm::eventFilter(O, E);
}

// ---- hover: the picture under the mouse has a red label

void TNewFileForm::Hover(QLabel* Caption) { SetTextColor(Caption, Qt::red); }
void TNewFileForm::NewImgArMouseMove() { Hover(Label1); }
void TNewFileForm::NewGXTFileMouseMove() { Hover(Label4); }
void TNewFileForm::NewAnimMouseMove() { Hover(Label5); }
void TNewFileForm::NewSFXarMouseMove() { Hover(Label2); }
void TNewFileForm::NewColArMouseMove() { Hover(Label3); }
void TNewFileForm::NewTXDarMouseMove() { Hover(Label6); }
void TNewFileForm::back_imageMouseMove() {
  for (QLabel* L : {Label1, Label2, Label3, Label4, Label5, Label6}) SetTextColor(L, Qt::black);
}

// ---- the pictures

void TNewFileForm::NewImgArClick() {
  // Each versioned kind passes its own OK handler of the choice window.
  ShowChoice(Owner(), {QStringLiteral("Img ver1 (Vask III\\VC)"), QStringLiteral("Img ver2 (Vask SA)")},
             &TChoiceForm::ChoiceOKbtnClick);
}

void TNewFileForm::NewGXTFileClick() {
  ShowChoice(Owner(),
             {QStringLiteral("GXT ver1 (Vask 3)"), QStringLiteral("GXT ver2 (Vask VC)"),
              QStringLiteral("GXT ver3 (Vask SA)")},
             &TChoiceForm::GXTChoiceOKbtnClick);
}

void TNewFileForm::NewAnimClick() {
  ShowChoice(Owner(), {QStringLiteral("IFP ver1 (Vask III\\VC)"), QStringLiteral("IFP ver2 (Vask SA)")},
             &TChoiceForm::IFPChoiceOKbtnClick);
}

void TNewFileForm::NewTXDarClick() {
  ShowChoice(Owner(), {QStringLiteral("TXD (Vask 3\\VC)"), QStringLiteral("TXD (Vask SA)")},
             &TChoiceForm::ChoiceTXDbtnClick);
}

void TNewFileForm::NewSFXarClick() {
  CreateNewDocument(Owner(), this,
                    {QStringLiteral("*.raw|*.raw"), [](const std::string& P) { return SdtPathOf(P); },
                     [](const std::string& P) { TSoundArchive New(P, true); }});
}

void TNewFileForm::NewColArClick() {
  CreateNewDocument(Owner(), this, {QStringLiteral("*.col|*.col"), nullptr, [](const std::string& P) {
                                      // No companion and no Beside file for a collision archive.
                                      SaveFileWhole(P, nullptr, 0);  // an empty file of 0 bytes
                                    }});
}

// ---- the create step

void CloseNewFileWindows(TAppForm* Owner) {
  // Closes both windows; the create step calls it on every exit except when it throws.
  ChoiceFormOf(Owner)->close();
  NewFileFormOf(Owner)->close();
}

void RefuseVersion(TAppForm* Owner, QWidget* Asker) {
  // The refusal message is shown, then both windows close.
  Prompts().MessageBox(Asker, QStringLiteral("Delvane"), QStringLiteral("Not work this version"), mtInformation, mbOK);
  CloseNewFileWindows(Owner);
}

void CreateNewDocument(TAppForm* Owner, QWidget* Asker, const TNewDocument& Kind) {
  TFileDialog Dlg(Asker, true);
  Dlg.Filter = Kind.Filter;
  Dlg.FileName = LastNewFile;
  Dlg.ConfirmOverwrite = false;  // asked below, with the companion file named
  // Cancelling closes both windows and creates nothing.
  if (!Dlg.Execute()) return CloseNewFileWindows(Owner);
  const QString Path = Dlg.FileName;
  // Remembered even if the creation is later refused or declined.
  LastNewFile = Path;
  const std::string P8 = PathBytes(Path);
  const std::string Companion = Kind.Companion ? Kind.Companion(P8) : std::string();

  // Creating empties the file: never one that an open document reads.
  const std::vector<TFileIdentity> Held = Owner->OpenDocumentFiles();
  for (const std::string& F : {P8, Companion}) {
    if (F.empty()) continue;
    const TFileIdentity Id = FileIdentityOf(F);
    for (const TFileIdentity& H : Held)
      if (Id == H)
        throw Exception("Not created: \"" + F + "\" is open in Delvane. Close its tab first, or choose another name.");
  }

  const bool Exists = FileExists(P8);
  const bool CompanionExists = !Companion.empty() && FileExists(Companion);
  // A file the new one does not use, such as the .dir of an older archive
  // of that name beside a new version-2 archive.
  std::string Beside = Kind.Beside ? Kind.Beside(P8) : std::string();
  // Beside counts only when it exists and differs from both the new file and its companion.
  if (Beside == P8 || Beside == Companion || !FileExists(Beside)) Beside.clear();
  if (Exists || CompanionExists || !Beside.empty()) {
    const QString N = FileNameOf(Path), C = FileNameOf(PathText(Companion)), B = FileNameOf(PathText(Beside));
    QString Text;
    // For instance, with the file and its companion both present: "X already exists. Replace it
    // with a new, empty file? Y beside it is emptied too." With only the companion and Beside
    // present: "Creating X empties Y beside it and leaves Z beside it as it is (...). Go on?"
    if (Exists) {
      Text = QStringLiteral("\"%1\" already exists. Replace it with a new, empty file?").arg(N);
      if (CompanionExists) Text += QStringLiteral(" \"%1\" beside it is emptied too.").arg(C);
      if (!Beside.empty()) Text += QStringLiteral(" \"%1\" beside it stays as it is; the new file does not use it.").arg(B);
    } else {
      Text = QStringLiteral("Creating \"%1\"").arg(N);
      if (CompanionExists) Text += QStringLiteral(" empties \"%1\" beside it").arg(C);
      if (CompanionExists && !Beside.empty()) Text += QStringLiteral(" and");
      if (!Beside.empty()) Text += QStringLiteral(" leaves \"%1\" beside it as it is (the new file does not use it)").arg(B);
      Text += QStringLiteral(". Go on?");
    }
    // Any answer but Yes closes both windows and creates nothing.
    if (Prompts().MessageBox(Asker, QStringLiteral("Delvane"), Text, mtConfirmation, mbYes | mbNo) != mrYes)
      return CloseNewFileWindows(Owner);
  }

  // The lambda holds references to Kind and P8, both alive until this function returns, and writes
  // the new file from the path's bytes.
  Owner->OpenInNewTab(Path, [&Kind, &P8] { Kind.Write(P8); });
  CloseNewFileWindows(Owner);
}

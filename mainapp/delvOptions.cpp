/*
 * The options dialog has six pages, chosen from a list on the left. One group box holds the
 * widgets of every page, and OptBoxClick makes only the current page's widgets visible. The
 * constructor builds everything, restores the saved colours and temp folder from setting.ini in
 * the application folder, and fixes the size to fit the largest page. Showing the dialog disables
 * the owner, fills the shortcut, tool and language lists, and loads the state in force. Blending
 * and language changes reach the owner at once. Filling_ silences the handlers while the code sets
 * values itself. Closing registers file types, writes the settings to the ini, re-enables the
 * owner and reports all failures together.
 */
#include "delvOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "delvfiletypes.h"
#include "delvunit.h"
#include "inifile.h"
#include "prompts.h"
#include "vclcolors.h"

TOptionsForm* OptionsForm = nullptr;

TOptionsForm* OptionsFormOf(TAppForm* Owner) { return FormOf(OptionsForm, Owner); }

namespace {

// The order must match the Shown table in OptBoxClick, where the row index is the page index.
const char* const Pages[] = {"Blending", "Language", "Colors", "File types", "Shortcuts", "Tools"};
// The three letters after the dot, taken with mid(1, 3), are the type name passed to the owner;
// ".COL" gives "COL".
const char* const FileTypes[] = {".COL", ".DFF", ".GXT", ".IFP", ".IMG", ".RAW", ".TXD"};

// Marks the custom-colour item, which SelectColor skips when it matches identifiers.
constexpr int CustomRole = Qt::UserRole + 1;

// Local 8-bit conversions for ini strings; the two undo each other for text the local encoding can
// hold.
std::string Bytes(const QString& S) { return S.toLocal8Bit().toStdString(); }
QString Text8(const std::string& S) { return QString::fromLocal8Bit(S.data(), static_cast<qsizetype>(S.size())); }

// A 16 x 12 swatch filled with the colour. drawRect(0, 0, 15, 11) draws the border on the
// outermost pixel row and column.
QIcon Swatch(TColor C) {
  QPixmap Pm(16, 12);
  Pm.fill(ColorToQColor(C));
  QPainter P(&Pm);
  P.setPen(Qt::black);
  P.drawRect(0, 0, 15, 11);
  return QIcon(Pm);
}

// The standard, extended and system colours, each shown with its identifier.
QComboBox* ColorCombo(QWidget* Parent, const char* Name, bool WithCustom) {
  auto* B = new QComboBox(Parent);
  B->setObjectName(QString::fromLatin1(Name));
  B->setMaxVisibleItems(16);
  for (const QString& Ident : ColorIdents()) {
    if (Ident == QLatin1String("clNone") || Ident == QLatin1String("clDefault")) continue;
    TColor C = clBlack;
    // An identifier that IdentToColor cannot resolve keeps the black swatch.
    IdentToColor(Ident, C);
    // The item data holds the identifier; ColorText reads it back and the ini stores it.
    B->addItem(Swatch(C), Ident, Ident);
  }
  if (WithCustom) {
    // The custom item sits at index 0, the slot SelectColor checks and reuses.
    B->insertItem(0, Swatch(clBlack), QStringLiteral("Custom ($00000000)"), QStringLiteral("$00000000"));
    B->setItemData(0, true, CustomRole);
  }
  // As wide as its longest entry, also a custom one of any colour.
  B->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Measures a temporary item made of eight copies of the widest hex digit, keeps its width as the
  // minimum, then removes it. For example, if 'D' is widest, the item is "Custom ($DDDDDDDD)".
  QChar Widest = QLatin1Char('0');
  for (QChar C : QStringLiteral("0123456789ABCDEF"))
    if (B->fontMetrics().horizontalAdvance(C) > B->fontMetrics().horizontalAdvance(Widest)) Widest = C;
  B->addItem(Swatch(clBlack), QStringLiteral("Custom ($%1)").arg(QString(8, Widest)));
  B->setMinimumWidth(B->sizeHint().width());
  B->removeItem(B->count() - 1);
  return B;
}

// Eight digits, zero-padded, upper case: 0xFF8000 gives "$00FF8000".
QString HexColor(TColor C) { return QStringLiteral("$%1").arg(static_cast<uint32_t>(C), 8, 16, QLatin1Char('0')).toUpper(); }

QTableWidget* ReportView(QWidget* Parent, const char* Name, const QString& A, const QString& B) {
  auto* V = new QTableWidget(0, 2, Parent);
  V->setObjectName(QString::fromLatin1(Name));
  V->setHorizontalHeaderLabels({A, B});
  V->verticalHeader()->hide();
  V->setEditTriggers(QAbstractItemView::NoEditTriggers);
  V->setSelectionBehavior(QAbstractItemView::SelectRows);
  V->setSelectionMode(QAbstractItemView::SingleSelection);
  V->setShowGrid(true);
  // Both columns can be widened, the last reaches at least the right edge; a
  // text cut short keeps both its ends.
  V->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  V->horizontalHeader()->setStretchLastSection(true);
  // Captions at the left, as the texts below them: one over a column wider
  // than the view stays in sight.
  V->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  V->setTextElideMode(Qt::ElideMiddle);
  V->setColumnWidth(0, 120);
  // Rows are the font height plus 6 pixels tall.
  V->verticalHeader()->setDefaultSectionSize(V->fontMetrics().height() + 6);
  return V;
}

// Each text is also its cell's tooltip.
void AddRow(QTableWidget* V, const QString& A, const QString& B) {
  int R = V->rowCount();
  V->insertRow(R);
  V->setItem(R, 0, new QTableWidgetItem(A));
  V->setItem(R, 1, new QTableWidgetItem(B));
  V->item(R, 0)->setToolTip(A);
  V->item(R, 1)->setToolTip(B);
}

}  // namespace

// Dialog window with a title, system menu and close button only.
TOptionsForm::TOptionsForm(TAppForm* Owner)
    : TOwnedForm(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("OptionsForm"));
  setWindowTitle(QStringLiteral("Options"));
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(2);
  auto* Row = new QHBoxLayout;
  Row->setSpacing(4);
  Outer->addLayout(Row, 1);

  OptBox = new QListWidget(this);
  OptBox->setObjectName(QStringLiteral("OptBox"));
  OptBox->setFixedWidth(121);
  for (const char* P : Pages) OptBox->addItem(QString::fromLatin1(P));
  // Page switches the code makes while Filling_ is set do not call OptBoxClick.
  connect(OptBox, &QListWidget::currentRowChanged, this, [this] {
    if (!Filling_) Guard([this] { OptBoxClick(); });
  });
  Row->addWidget(OptBox);

  GroupBox = new QGroupBox(this);
  GroupBox->setObjectName(QStringLiteral("GroupBox"));
  auto* G = new QVBoxLayout(GroupBox);
  Row->addWidget(GroupBox, 1);

  BlendBox = new QCheckBox(QStringLiteral("Enable"), GroupBox);
  BlendBox->setObjectName(QStringLiteral("BlendBox"));
  connect(BlendBox, &QCheckBox::clicked, this, [this] { Guard([this] { BlendBoxClick(); }); });
  G->addWidget(BlendBox);
  BlendSB = new QScrollBar(Qt::Horizontal, GroupBox);
  BlendSB->setObjectName(QStringLiteral("BlendSB"));
  BlendSB->setRange(0, 255);
  BlendSB->setValue(0);
  // Values the code sets while filling do not change the owner's blending.
  connect(BlendSB, &QScrollBar::valueChanged, this, [this] {
    if (!Filling_) Guard([this] { BlendSBChange(); });
  });
  G->addWidget(BlendSB);

  langBox = new QListWidget(GroupBox);
  langBox->setObjectName(QStringLiteral("langBox"));
  // A selection change that leaves no current item, such as clearSelection, loads nothing.
  connect(langBox, &QListWidget::itemSelectionChanged, this, [this] {
    if (!Filling_ && langBox->currentItem()) Guard([this] { langBoxClick(); });
  });
  G->addWidget(langBox);

  auto ColorGroup = [this, G](QGroupBox*& Box, const char* Name, const char* Caption, QComboBox*& Combo,
                              const char* ComboName, bool Custom, QLabel*& Font, const char* FontName) {
    Box = new QGroupBox(QString::fromLatin1(Caption), GroupBox);
    Box->setObjectName(QString::fromLatin1(Name));
    auto* L = new QHBoxLayout(Box);
    Combo = ColorCombo(Box, ComboName, Custom);
    L->addWidget(Combo, 1);
    Font = new QLabel(QStringLiteral("Font (click)"), Box);
    Font->setObjectName(QString::fromLatin1(FontName));
    L->addWidget(Font);
    G->addWidget(Box);
  };
  // "&&" shows a literal ampersand in the group caption.
  ColorGroup(AppFormBox, "AppFormBox", "Form Color&&Font", ColorBox, "ColorBox", false, FontLabel, "FontLabel");
  ColorGroup(FLVGroupBox, "FLVGroupBox", "File view Color&&Font", FLVColorBox, "FLVColorBox", true, FLVFontLbl,
             "FLVFontLbl");
  ColorGroup(TextMemoGB, "TextMemoGB", "Text Memo Color&&Font", TMColorBox, "TMColorBox", false, TMFont, "TMFont");
  QFont Bold = TMFont->font();
  Bold.setBold(true);
  TMFont->setFont(Bold);
  // Defaults, in place before the saved values below can replace them.
  SelectColor(ColorBox, QStringLiteral("clBtnFace"));
  SelectColor(FLVColorBox, QStringLiteral("clSkyBlue"));
  SelectColor(TMColorBox, QStringLiteral("clMoneyGreen"));

  FTListBox = new QListWidget(GroupBox);
  FTListBox->setObjectName(QStringLiteral("FTListBox"));
  for (const char* T : FileTypes) {
    auto* I = new QListWidgetItem(QString::fromLatin1(T), FTListBox);
    I->setFlags(I->flags() | Qt::ItemIsUserCheckable);
    I->setCheckState(Qt::Unchecked);
  }
  G->addWidget(FTListBox);

  ShortcutLV = ReportView(GroupBox, "ShortcutLV", QStringLiteral("Action"), QStringLiteral("Shortcut"));
  G->addWidget(ShortcutLV);
  ToolsLV = ReportView(GroupBox, "ToolsLV", QStringLiteral("Name"), QStringLiteral("File"));
  G->addWidget(ToolsLV);
  G->addStretch(1);

  OKBox = new QGroupBox(GroupBox);
  OKBox->setObjectName(QStringLiteral("OKBox"));
  auto* OkRow = new QHBoxLayout(OKBox);
  OkRow->setContentsMargins(4, 4, 4, 4);
  OkRow->addStretch(1);
  OptOKbtn = new QPushButton(QStringLiteral("OK"), OKBox);
  OptOKbtn->setObjectName(QStringLiteral("OptOKbtn"));
  OptOKbtn->setDefault(true);
  connect(OptOKbtn, &QPushButton::clicked, this, [this] { Guard([this] { OptOKbtnClick(); }); });
  OkRow->addWidget(OptOKbtn);
  G->addWidget(OKBox);

  TempEdit = new QLineEdit(this);
  TempEdit->setObjectName(QStringLiteral("TempEdit"));
  TempEdit->setToolTip(QStringLiteral("TEMPDIR"));
  Outer->addWidget(TempEdit);

  // The colours and the folder the user saved: the dialog goes on from them.
  TIniFile Ini(PathBytes(IniPath()));
  // A missing key reads as empty. Colours are applied only when their key exists, so the defaults
  // above stay otherwise.
  auto Saved = [&Ini](const char* Key) { return Text8(Ini.ReadString("SETTING", Key, "")); };
  if (Ini.ValueExists("SETTING", "FLVCOLOR")) SelectColor(FLVColorBox, Saved("FLVCOLOR"));
  if (Ini.ValueExists("SETTING", "TMCOLOR")) SelectColor(TMColorBox, Saved("TMCOLOR"));
  TempEdit->setText(Saved("TEMPDIR"));

  // A fixed size that holds the largest page.
  QSize Size(406, 256);
  // Goes from the last page to the first, so page 0 is current when the loop ends. Each pass shows
  // one page and grows Size to fit it.
  for (int P = OptBox->count() - 1; P >= 0; --P) {
    OptBox->setCurrentRow(P);
    OptBoxClick();
    // The page's size, not the one the layouts kept from the page before.
    GroupBox->updateGeometry();
    Row->invalidate();
    Size = Size.expandedTo(sizeHint());
  }
  setFixedSize(Size);
}

// Clears the global only while it still points at this instance.
TOptionsForm::~TOptionsForm() {
  if (OptionsForm == this) OptionsForm = nullptr;
}

QString TOptionsForm::IniPath() const { return TAppForm::AppDir() + QStringLiteral("/setting.ini"); }

// An identifier such as "clSkyBlue", or "$" with eight hex digits for the custom item.
QString TOptionsForm::ColorText(const QComboBox* Box) { return Box->currentData().toString(); }

// First tries a case-insensitive match against identifiers. Otherwise it parses the text as a
// colour and retries with that colour's identifier, if it has one. Failing that, the colour goes
// into the custom item at index 0: "$00123456" with no identifier becomes "Custom ($00123456)".
// Text that does not parse leaves the choice unchanged.
void TOptionsForm::SelectColor(QComboBox* Box, const QString& Text) {
  for (int I = 0; I < Box->count(); ++I)
    if (!Box->itemData(I, CustomRole).toBool() && Box->itemData(I).toString().compare(Text, Qt::CaseInsensitive) == 0) {
      Box->setCurrentIndex(I);
      return;
    }
  TColor C;
  try {
    C = StringToColor(Text);
  } catch (const std::exception&) {
    return;  // no colour: the box keeps its choice
  }
  QString Ident;
  if (ColorToIdent(C, Ident)) return SelectColor(Box, Ident);
  // A box built without a custom item gets one the first time it is needed, which moves every
  // other item down by one.
  if (!Box->itemData(0, CustomRole).toBool()) {
    Box->insertItem(0, QString());
    Box->setItemData(0, true, CustomRole);
  }
  const QString Hex = HexColor(C);
  Box->setItemText(0, QStringLiteral("Custom (%1)").arg(Hex));
  Box->setItemIcon(0, Swatch(C));
  Box->setItemData(0, Hex);
  Box->setCurrentIndex(0);
}

void TAppForm::actOptionsExecute() {
  OptionsFormOf(this)->Present();
}

// ---- what later list views and memos take from the dialog

QString TAppForm::FileListColorName() const {
  // const_cast is needed because OptionsFormOf takes a non-const owner.
  return TOptionsForm::ColorText(OptionsFormOf(const_cast<TAppForm*>(this))->FLVColorBox);
}
QFont TAppForm::FileListFont() const { return OptionsFormOf(const_cast<TAppForm*>(this))->FLVFontLbl->font(); }
QString TAppForm::GxtMemoColorName() const {
  return TOptionsForm::ColorText(OptionsFormOf(const_cast<TAppForm*>(this))->TMColorBox);
}
QFont TAppForm::GxtMemoFont() const { return OptionsFormOf(const_cast<TAppForm*>(this))->TMFont->font(); }

// ---- show

void TOptionsForm::showEvent(QShowEvent* E) {
  TOwnedForm::showEvent(E);
  // Only non-spontaneous shows reload the state, so a show the window system starts does not reset
  // what the user has changed.
  if (!E->spontaneous()) Guard([this] { FormShow(); });
}

void TOptionsForm::FormShow() {
  CentreOnScreen();
  TAppForm* F = Owner();
  // The owner stays disabled until FormClose calls EnableOwner.
  DisableOwner();
  // Page 0 is selected silently, then OptBoxClick is called once directly to show that page.
  Filling_ = true;
  OptBox->setCurrentRow(0);
  Filling_ = false;
  OptBoxClick();
  // Shortcuts come from the owner's actions, so they are listed only when there is an owner. Tools
  // and languages come from files.
  if (F) FillShortcutList(ShortcutLV);
  FillToolList(ToolsLV);
  // The paths whole, in a row wider than the view where they must be.
  ToolsLV->resizeColumnToContents(1);
  FillLanguageList(langBox);
  if (!F) return;
  // The dialog starts from what is in force, so closing it changes nothing
  // the user did not change here.
  Filling_ = true;
  langBox->clearSelection();
  langBox->setCurrentItem(nullptr);
  const auto Current = langBox->findItems(F->LanguageName, Qt::MatchExactly);
  // An empty LanguageName, or one not in the list, leaves nothing selected.
  if (!F->LanguageName.isEmpty() && !Current.isEmpty()) langBox->setCurrentItem(Current.first());
  BlendBox->setChecked(F->AlphaBlend);
  // Set while Filling_ is true, so BlendSBChange does not reapply the value.
  BlendSB->setValue(F->AlphaBlendValue);
  // The window's colour changes at the next start; the box shows the one saved.
  SelectColor(ColorBox, ColorToString(F->FormColor));
  TIniFile Ini(PathBytes(IniPath()));
  // When FORMCOLOR is saved, it replaces the live colour selected just above.
  if (Ini.ValueExists("SETTING", "FORMCOLOR")) SelectColor(ColorBox, Text8(Ini.ReadString("SETTING", "FORMCOLOR", "")));
  for (int R = 0; R < FTListBox->count(); ++R) {
    QListWidgetItem* I = FTListBox->item(R);
    // ".TXD" is checked when the owner reports "TXD" as registered.
    I->setCheckState(F->FileTypeRegistered(I->text().mid(1, 3)) ? Qt::Checked : Qt::Unchecked);
  }
  Filling_ = false;
}

void TOptionsForm::FillShortcutList(QTableWidget* List) {
  List->setRowCount(0);
  for (QAction* A : Owner()->Actions)
    AddRow(List, A->objectName(), A->shortcut().toString(QKeySequence::PortableText));
}

void TOptionsForm::FillToolList(QTableWidget* List) {
  List->setRowCount(0);
  TIniFile Ini(PathBytes(IniPath()));
  // One row per line of the TOOLS section: the key as the name, the value as the file.
  for (const auto& [Name, Value] : Ini.ReadSectionValues("TOOLS")) AddRow(List, Text8(Name), Text8(Value));
}

void TOptionsForm::FillLanguageList(QListWidget* List) {
  const QFileInfoList Files =
      QDir(TAppForm::AppDir() + QStringLiteral("/language"))
          .entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  // With no .lng files, the current selection is left as it is.
  if (Files.isEmpty()) return;  // the list keeps what it held
  Filling_ = true;
  List->clear();
  // chopped(4) strips ".lng", so "English.lng" lists as "English".
  for (const QFileInfo& Fi : Files) List->addItem(Fi.fileName().chopped(4));
  // Row 0 is selected while Filling_ blocks langBoxClick, so no language is loaded here.
  List->setCurrentRow(0);
  Filling_ = false;
}

// ---- pages and live effects

void TOptionsForm::OptBoxClick() {
  // currentRow is -1 when nothing is selected, and max turns that into page 0.
  const int Page = std::max(0, OptBox->currentRow());
  GroupBox->setTitle(OptBox->item(Page)->text());
  const std::vector<std::vector<QWidget*>> Shown = {
      {BlendBox, BlendSB}, {langBox}, {AppFormBox, FLVGroupBox, TextMemoGB}, {FTListBox}, {ShortcutLV}, {ToolsLV}};
  for (size_t P = 0; P < Shown.size(); ++P)
    for (QWidget* W : Shown[P]) W->setVisible(static_cast<int>(P) == Page);
}

namespace {

// The value 0..255 becomes an opacity: 128 gives about 0.50, and unchecked means fully opaque.
void ApplyBlend(TAppForm* F) { F->setWindowOpacity(F->AlphaBlend ? F->AlphaBlendValue / 255.0 : 1.0); }

}  // namespace

// Takes effect on the owner at once, not only when the dialog closes.
void TOptionsForm::BlendBoxClick() {
  if (!Owner()) return;
  Owner()->AlphaBlend = BlendBox->isChecked();
  ApplyBlend(Owner());
}

void TOptionsForm::BlendSBChange() {
  if (!Owner()) return;
  Owner()->AlphaBlendValue = BlendSB->value();
  ApplyBlend(Owner());
}

void TOptionsForm::langBoxClick() {
  if (Owner() && langBox->currentItem()) Owner()->LoadLanguage(langBox->currentItem()->text());
}

// Saving happens in FormClose, which closeEvent reaches.
void TOptionsForm::OptOKbtnClick() { close(); }

// ---- close

void TOptionsForm::closeEvent(QCloseEvent* E) {
  // Closing is always accepted, even when saving failed.
  Guard([this] { FormClose(); });
  E->accept();
}

void TOptionsForm::FormClose() {
  TAppForm* F = Owner();
  if (!F) return;
  // Each step runs even when one before it failed; the problems are told once.
  QStringList Problems;
  auto Step = [&Problems](const std::function<void()>& Fn) {
    try {
      Fn();
    } catch (const std::exception& Ex) {
      Problems << QString::fromLocal8Bit(Ex.what());
    }
  };
  {
    // The batch spans every registration. Batch.Finish runs as a step of its own, so a failure
    // there is collected like any other.
    TFileTypeBatch Batch;
    for (int R = 0; R < FTListBox->count(); ++R) {
      QListWidgetItem* I = FTListBox->item(R);
      Step([&] { F->RegisterFileType(I->text().mid(1, 3), I->checkState() == Qt::Checked); });
    }
    Step([&] { Batch.Finish(); });
  }
  Step([&] {
    TIniFile Ini(PathBytes(IniPath()));
    // With no language selected, the one in force is saved.
    const QString Language = langBox->currentItem() ? langBox->currentItem()->text() : F->LanguageName;
    Ini.WriteString("SETTING", "FORMCOLOR", Bytes(ColorText(ColorBox)));
    Ini.WriteString("SETTING", "FLVCOLOR", Bytes(ColorText(FLVColorBox)));
    Ini.WriteString("SETTING", "TMCOLOR", Bytes(ColorText(TMColorBox)));
    // Blending is stored as "True"/"False", and its value as decimal text.
    Ini.WriteString("SETTING", "BLEND", BlendBox->isChecked() ? "True" : "False");
    Ini.WriteString("SETTING", "BLENDING", std::to_string(BlendSB->value()));
    Ini.WriteString("SETTING", "LANGUAGE", Bytes(Language));
    Ini.WriteString("SETTING", "TEMPDIR", Bytes(TempEdit->text()));
    // One line per action, keyed by the action's object name.
    for (int R = 0; R < ShortcutLV->rowCount(); ++R)
      Ini.WriteString("SHORTCUTS", Bytes(ShortcutLV->item(R, 0)->text()), Bytes(ShortcutLV->item(R, 1)->text()));
    // The tools are shown, not edited: their lines stay as the user wrote them.
  });
  // Runs after every step, since Step catches their exceptions.
  EnableOwner();
  F->SetStatusText(Problems.isEmpty() ? QStringLiteral("Options saved to ") + IniPath()
                                      : QStringLiteral("Not every option could be saved"));
  // All the failures are listed in one message box, one per line.
  if (!Problems.isEmpty())
    Prompts().MessageBox(F, QStringLiteral("Delvane"),
                         QStringLiteral("Not every option could be saved:\n") + Problems.join(QLatin1Char('\n')),
                         mtError, mbOK);
}

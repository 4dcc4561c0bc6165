// The main window: its controls, actions, menus and tool bar, start-up and end.
#include "delvunit.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QShortcutEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "catchpoint.h"
#include "delvres.h"
#include "inifile.h"
#include "prompts.h"

namespace {

// Directory set by SetAppDir. AppDir checks it first, before the DELV_APPDIR environment variable
// and then the executable's directory. An empty value means no override.
QString AppDirOverride;

// One row per action. CreateActions turns each row into a QAction, stores it in the form member
// the row names, and adds it to Actions in the table's order.
struct TActionDef {
  // Pointer to the TAppForm field that receives the new action. The rest of the form reaches the
  // action through that field (actNew, actSave and so on).
  QAction* TAppForm::*Member;
  const char* Name;
  const char* Category;
  const char* Caption;
  // Parsed with QKeySequence::fromString. An empty text gives the action no shortcut.
  const char* ShortCut;
  const char* State;  // "hidden", "checked", "disabled" or ""
  bool Checkable;
};

// Expands to both the member pointer and its name as a string, so every action's objectName equals
// its member's name. FindAction relies on that match.
#define A(N) &TAppForm::N, #N
// The row order is the order of Actions. eventFilter walks Actions in that order when a shortcut
// is ambiguous, so an earlier row wins over a later one with the same key.
const TActionDef ActionDefs[] = {
    {A(actNew), "File", "&New", "Ctrl+N", "", false},
    {A(actOpen), "File", "&Open", "Ctrl+O", "", false},
    {A(actAdd), "Edit", "&Add", "Ins", "", false},
    {A(actAbout), "Help", "&About...", "", "", false},
    {A(actExtract), "Edit", "&Extract", "Ctrl+E", "", false},
    {A(actRename), "Edit", "Rename", "F2", "", false},
    {A(actDuplicate), "Edit", "&Duplicate", "Ctrl+D", "", false},
    {A(actDelete), "Edit", "Delete", "Del", "", false},
    {A(actReplace), "Edit", "&Replace", "Ctrl+R", "", false},
    {A(actSave), "File", "&Save", "Ctrl+S", "", false},
    {A(actClose), "File", "&Close", "Ctrl+B", "", false},
    {A(actExit), "File", "&Exit", "Alt+X", "", false},
    {A(actSelAll), "Edit", "Select all", "Ctrl+A", "", false},
    {A(actPlay), "Edit", "&Play", "Ctrl+P", "", false},
    {A(actRebuild), "Edit", "Rebuild", "", "", false},
    {A(actSaveText), "Report", "Save to text", "", "", false},
    {A(actSaveHtml), "Report", "Save to html", "", "", false},
    {A(actTexAdd), "Texture", "Add", "Alt+A", "", false},
    {A(actTexReplace), "Texture", "Replace", "Alt+R", "", false},
    {A(actTexRename), "Texture", "Rename", "F3", "", false},
    {A(actTexDelete), "Texture", "Delete", "Alt+D", "", false},
    {A(actTexExportTGA), "Texture", "to TGA", "", "", false},
    {A(actTexExportBMP), "Texture", "to BMP", "", "", false},
    {A(actAutoplay), "Edit", "Autoplay", "", "hidden", true},
    {A(actGoto), "Edit", "Goto", "Ctrl+G", "", false},
    {A(actOptions), "Options", "&Options", "Ctrl+Alt+O", "", false},
    {A(actTexExportJPEG), "Texture", "to JPEG", "", "", false},
    {A(actFoldmap), "Texture", "Fold map", "", "", false},
    {A(actViewIcon), "View", "Icon", "", "", true},
    {A(actViewSmallicon), "View", "Small icon", "", "", true},
    {A(actViewList), "View", "List", "", "", true},
    {A(actViewReport), "View", "Report", "", "checked", true},
    {A(actCompressDXT1), "Texture", "to DXT1", "", "", false},
    {A(actPreview), "Edit", "Preview", "", "checked", true},
    {A(actAnimRename), "Animation", "Rename", "", "", false},
    {A(actAnimAdd), "Animation", "Add", "", "", false},
    {A(actAnimDelete), "Animation", "Delete", "", "", false},
    {A(actAnimPartAdd), "Parts", "Add", "", "", false},
    {A(actAnimPartRename), "Parts", "Rename", "", "", false},
    {A(actAnimPartDelete), "Parts", "Delete", "", "", false},
    {A(actAnimFrameAdd), "Frames", "Add", "", "", false},
    {A(actAnimFrameDelete), "Frames", "Delete", "", "", false},
    {A(actAnimFrameApply), "Frames", "Apply", "", "", false},
    {A(actViewInfoPanel), "View", "Info Panel", "", "", true},
    {A(actTableAdd), "GXT", "Add", "", "", false},
    {A(actTableRename), "GXT", "Rename", "", "", false},
    {A(actTableDelete), "GXT", "Delete", "", "disabled", false},
    {A(actCompressDXT3), "Texture", "to DXT3", "", "disabled", false},
    {A(actTexSelAll), "Texture", "Select All", "", "", false},
    {A(actTexAddwithA), "Texture", "Add with alpha", "", "", false},
    {A(ActFileOpen), "Edit", "Open", "", "", false},
    {A(actTableApply), "GXT", "Apply", "", "", false},
    {A(actCopy), "Edit", "&Copy", "Ctrl+C", "", false},
    {A(actPaste), "Edit", "&Paste", "Ctrl+V", "", false},
};
#undef A

// A page with a coloured band: the kind images of the list views.
QIcon KindIcon(const QColor& Band, const QString& Label) {
  // Both sizes go into one QIcon, so a small-icon view draws the 16 pixmap and a large-icon view
  // draws the 32 pixmap of the same kind.
  QIcon Icon;
  for (int S : {16, 32}) {
    QPixmap Pm(S, S);
    Pm.fill(Qt::transparent);
    QPainter P(&Pm);
    P.setRenderHint(QPainter::Antialiasing);
    // Side margin of one eighth of the size. At 16 the page starts at x 2 and is 12 wide; at 32 it
    // starts at x 4 and is 24 wide.
    qreal M = S / 8.0;
    // The half-pixel inset and the height of S - 1 keep the 1-pixel antialiased border inside the
    // pixmap at top and bottom.
    QRectF Page(M, 0.5, S - 2 * M, S - 1.0);
    P.setPen(QPen(QColor(90, 90, 90), 1));
    P.setBrush(Qt::white);
    P.drawRect(Page);
    // An invalid colour, used for kind 8 ("any other"), leaves a plain white page with no band.
    if (Band.isValid()) {
      // The band runs from 55% to 95% of the height. At 32 that is y 17.6, 12.8 high.
      QRectF B(M, S * 0.55, S - 2 * M, S * 0.4);
      P.fillRect(B, Band);
      // The label is drawn only at 32, in an 8-pixel bold font (S / 4). At 16 it would be 4 pixels
      // and unreadable.
      if (S >= 32 && !Label.isEmpty()) {
        QFont F;
        F.setPixelSize(S / 4);
        F.setBold(true);
        P.setFont(F);
        P.setPen(Qt::white);
        P.drawText(B, Qt::AlignCenter, Label);
      }
    }
    // Painting is finished before the pixmap is handed to the icon.
    P.end();
    Icon.addPixmap(Pm);
  }
  return Icon;
}

// A tool bar button at least 66 wide, never narrower than its caption: one
// that does not fit goes whole into the bar's extension menu.
class TToolBarButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  // The style's own hint is kept when it is wider, so a long caption widens the button. A short
  // one is raised to 66.
  QSize sizeHint() const override {
    QSize S = QToolButton::sizeHint();
    S.setWidth(std::max(66, S.width()));
    return S;
  }
  // Returning the full hint as the minimum stops the layout from squeezing the button below its
  // caption's width.
  QSize minimumSizeHint() const override { return sizeHint(); }
};

// The status text, cut with "..." where the bar is too narrow for it: a
// text cut off at a letter could show a wrong count ("total files: 1" of 12).
// The tooltip holds the whole text.
class TStatusLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // The text is cut at paint time from the current width, so the stored text stays whole and a
  // wider window shows more of it again.
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    const QRect R = contentsRect();
    // A text that fits is returned unchanged. A longer one keeps its start and ends in "...".
    const QString Shown = fontMetrics().elidedText(text(), Qt::ElideRight, R.width());
    style()->drawItemText(&P, R, int(alignment()), palette(), isEnabled(), Shown, foregroundRole());
  }
};

// Magnifying glass: an 8-pixel ring at (2,2) and a 2-pixel handle from (9,9) to (14,14).
// CreateImages keeps it at ImageList[23] and the tool bar's SearchImg shows it.
QIcon SearchIcon() {
  QPixmap Pm(16, 16);
  Pm.fill(Qt::transparent);
  QPainter P(&Pm);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(QColor(40, 40, 40), 2));
  P.drawEllipse(QRectF(2, 2, 8, 8));
  P.drawLine(QPointF(9, 9), QPointF(14, 14));
  P.end();
  return QIcon(Pm);
}

}  // namespace

// ---- TTabSheet

TTabSheet::TTabSheet(QWidget* Parent) : QWidget(Parent) {
  // No margins and no spacing, so a placed widget fills the whole sheet.
  Layout_ = new QVBoxLayout(this);
  Layout_->setContentsMargins(0, 0, 0, 0);
  Layout_->setSpacing(0);
}

// The first widget placed is remembered in First_. Later widgets are stacked below it in the same
// column.
void TTabSheet::Place(QWidget* W) {
  if (!First_) First_ = W;
  W->setParent(this);
  Layout_->addWidget(W);
}

// The widget leaves the layout but stays a child of this sheet; it is neither deleted nor
// reparented here. When it was First_, no other widget takes that role.
void TTabSheet::TakeOut(QWidget* W) {
  Layout_->removeWidget(W);
  if (First_ == W) First_ = nullptr;
}

// ---- TAppForm: creation

QString TAppForm::AppDir() {
  // Order of precedence: the SetAppDir value, then DELV_APPDIR, then the directory of the running
  // executable. The first non-empty one wins.
  QString D = AppDirOverride;
  if (D.isEmpty()) D = qEnvironmentVariable("DELV_APPDIR");
  if (D.isEmpty()) D = QCoreApplication::applicationDirPath();
  D = D.trimmed();
  while (D.size() > 1 && D.endsWith(QLatin1Char('/'))) D.chop(1);
  return D;
}

// FormShow builds the path of setting.ini from AppDir, so the override must be set before the
// window is first shown.
void TAppForm::SetAppDir(const QString& Dir) { AppDirOverride = Dir; }

// The creation steps depend on their order. Actions take their icons from ImageList, menus and
// tool bar buttons hold the actions, CreateMenus sets a property on ItemBox made by
// CreateControls, and the tool bar uses ImageList[23].
TAppForm::TAppForm(QWidget* Parent) : QMainWindow(Parent), OpenDlg(this, false), SaveDlg(this, true) {
  setObjectName(QStringLiteral("AppForm"));
  setWindowTitle(QStringLiteral("Delvane"));
  // The arguments without the program's own path. FormShow opens the first one when it names a
  // file.
  ParamStrings = QCoreApplication::arguments().mid(1);
  OpenDlg.MultiSelect = true;
  CreateImages();
  CreateActions();
  CreateControls();
  CreateMenus();
  CreateToolBar();
  // Client area of 482 x 314 below the menu bar, widened when the platform's
  // font needs more room for the tool bar and the menu headings, and higher
  // when it needs more for the bars and a list of 119 above the picture. The
  // window can be resized: fonts and themes differ, and big archives want
  // more rows.
  int Width = std::max({482, ToolBar->sizeHint().width() + 8, MainMenu->sizeHint().width()});
  // Example: a tool bar 30 high, the 129 picture, a tab bar of 25 and a status bar of 20 give 30 +
  // 2 + 119 + 129 + 25 + 20 = 325, which is above 314, so the client is 325 high.
  const int Client = std::max(314, ToolBar->sizeHint().height() + 2 + 119 + Image->height() +
                                       DrawControl->sizeHint().height() + StatBar->sizeHint().height());
  // The menu bar's height is added because resize sets the whole window, menu bar included.
  resize(Width, Client + MainMenu->sizeHint().height());
  // One minimum height for every kind of document: opening one never makes
  // the window grow by itself.
  setMinimumHeight(minimumSizeHint().height());
  // Centred in the primary screen's available area, without the task bar. With no primary screen
  // the window keeps its default position.
  if (QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - QPoint(Width / 2, height() / 2));
  // A single-shot timer with interval 0 fires once the pending events have been handled.
  // ScheduleUpdate starts it only when idle, so a burst of clicks and keys yields one
  // updateActions.
  IdleTimer_ = new QTimer(this);
  IdleTimer_->setSingleShot(true);
  IdleTimer_->setInterval(0);
  connect(IdleTimer_, &QTimer::timeout, this, [this] { RunGuarded([this] { updateActions(); }); });
  // The filter sees events of every object in the application, so any key, click or focus change
  // in any widget can schedule an update. The destructor removes it.
  qApp->installEventFilter(this);
}

TAppForm::~TAppForm() {
  // Removed first, so no event reaches the filter while the form is half destroyed.
  qApp->removeEventFilter(this);
  // The tabs and their widgets go before the documents they show.
  QuietTabs_ = true;
  // Tabs are taken from index 0 until none are left. QuietTabs_ keeps PageCtrl's currentChanged
  // from running PageCtrlChange on each removal.
  while (PageCtrl->count() > 0) {
    QWidget* W = PageCtrl->widget(0);
    PageCtrl->removeTab(0);
    // Deleting a widget deletes its children. AnimBox is checked against each sheet, and
    // ParkAnimBox is called before the delete when the box is a direct child of that sheet.
    if (AnimBox->parentWidget() == W) ParkAnimBox();
    delete W;
  }
}

// ImageList has 24 small entries; LargeList has 9, one for each kind index 0 to 8. Indices 2, 4
// and 5 of LargeList stay empty icons.
void TAppForm::CreateImages() {
  // Kind images at 0 (.col), 1 (.dff), 3 (.ifp), 6 (.txd), 7 (.wav), 8 (any other).
  ImageList.assign(24, QIcon());
  LargeList.assign(9, QIcon());
  struct {
    int Index;
    QColor Band;
    const char* Label;
  } Kinds[] = {{0, QColor(150, 90, 30), "COL"}, {1, QColor(30, 110, 190), "DFF"},
               {3, QColor(140, 50, 160), "IFP"}, {6, QColor(40, 150, 60), "TXD"},
               {7, QColor(200, 120, 0), "WAV"}, {8, QColor(), ""}};
  // The small and large lists share each kind's QIcon, which holds both the 16 and 32 pixmaps.
  for (auto& K : Kinds) {
    ImageList[K.Index] = KindIcon(K.Band, QString::fromLatin1(K.Label));
    LargeList[K.Index] = ImageList[K.Index];
  }
  // Slots 2, 4, 5 and 17 to 22 come from the current style, so they follow the platform's theme.
  // Slots 9 to 21 serve as action icons in CreateActions.
  QStyle* S = style();
  ImageList[2] = S->standardIcon(QStyle::SP_FileIcon);
  ImageList[4] = S->standardIcon(QStyle::SP_DirIcon);
  ImageList[5] = S->standardIcon(QStyle::SP_DriveHDIcon);
  ImageList[9] = S->standardIcon(QStyle::SP_FileDialogNewFolder);   // new
  ImageList[10] = S->standardIcon(QStyle::SP_DialogOpenButton);     // open
  ImageList[11] = S->standardIcon(QStyle::SP_ArrowDown);            // extract
  ImageList[12] = S->standardIcon(QStyle::SP_ArrowUp);              // add
  ImageList[13] = S->standardIcon(QStyle::SP_DialogCloseButton);    // exit
  ImageList[14] = S->standardIcon(QStyle::SP_TrashIcon);            // delete
  ImageList[15] = S->standardIcon(QStyle::SP_BrowserReload);        // rebuild
  ImageList[16] = S->standardIcon(QStyle::SP_MediaPlay);            // play
  ImageList[17] = S->standardIcon(QStyle::SP_FileDialogDetailedView);
  ImageList[18] = S->standardIcon(QStyle::SP_FileDialogListView);
  ImageList[19] = S->standardIcon(QStyle::SP_MessageBoxInformation);
  ImageList[20] = S->standardIcon(QStyle::SP_DialogDiscardButton);  // close
  ImageList[21] = S->standardIcon(QStyle::SP_DialogSaveButton);     // save
  ImageList[22] = S->standardIcon(QStyle::SP_ComputerIcon);
  ImageList[23] = SearchIcon();
}

// Builds every action from ActionDefs. It then gives some of them icons, binds each action to its
// Execute handler, and registers the Update handlers that updateActions runs.
void TAppForm::CreateActions() {
  for (const auto& D : ActionDefs) {
    auto* Act = new QAction(QString::fromLatin1(D.Caption), this);
    Act->setObjectName(QString::fromLatin1(D.Name));
    Act->setProperty("category", QString::fromLatin1(D.Category));
    // The test of the first character skips an empty shortcut.
    if (*D.ShortCut) Act->setShortcut(QKeySequence::fromString(QString::fromLatin1(D.ShortCut)));
    Act->setCheckable(D.Checkable);
    QString State = QString::fromLatin1(D.State);
    if (State == QLatin1String("hidden")) Act->setVisible(false);
    if (State == QLatin1String("checked")) Act->setChecked(true);
    if (State == QLatin1String("disabled")) Act->setEnabled(false);
    this->*D.Member = Act;
    Actions.push_back(Act);
    addAction(Act);  // shortcuts work wherever the window has focus
  }
  // The icon indices follow CreateImages. Actions not given an icon here show text only on the
  // tool bar and in menus.
  actNew->setIcon(ImageList[9]);
  actOpen->setIcon(ImageList[10]);
  actExtract->setIcon(ImageList[11]);
  actAdd->setIcon(ImageList[12]);
  actExit->setIcon(ImageList[13]);
  actDelete->setIcon(ImageList[14]);
  actRebuild->setIcon(ImageList[15]);
  actPlay->setIcon(ImageList[16]);
  actViewReport->setIcon(ImageList[17]);
  actViewList->setIcon(ImageList[18]);
  actAbout->setIcon(ImageList[19]);
  actClose->setIcon(ImageList[20]);
  actSave->setIcon(ImageList[21]);

  // Every action runs its handler through the same wrapper in BindAction.
  BindAction(actNew, &TAppForm::actNewExecute);
  BindAction(actOpen, &TAppForm::actOpenExecute);
  BindAction(actAdd, &TAppForm::actAddExecute);
  BindAction(actAbout, &TAppForm::actAboutExecute);
  BindAction(actExtract, &TAppForm::actExtractExecute);
  BindAction(actRename, &TAppForm::actRenameExecute);
  BindAction(actDuplicate, &TAppForm::actDuplicateExecute);
  BindAction(actDelete, &TAppForm::actDeleteExecute);
  BindAction(actReplace, &TAppForm::actReplaceExecute);
  BindAction(actSave, &TAppForm::actSaveExecute);
  BindAction(actClose, &TAppForm::actCloseExecute);
  BindAction(actExit, &TAppForm::actExitExecute);
  BindAction(actSelAll, &TAppForm::actSelAllExecute);
  BindAction(actPlay, &TAppForm::actPlayExecute);
  BindAction(actRebuild, &TAppForm::actRebuildExecute);
  BindAction(actSaveText, &TAppForm::actSaveTextExecute);
  BindAction(actSaveHtml, &TAppForm::actSaveHtmlExecute);
  BindAction(actTexAdd, &TAppForm::actTexAddExecute);
  BindAction(actTexReplace, &TAppForm::actTexReplaceExecute);
  BindAction(actTexRename, &TAppForm::actTexRenameExecute);
  BindAction(actTexDelete, &TAppForm::actTexDeleteExecute);
  BindAction(actTexExportTGA, &TAppForm::actTexExportTGAExecute);
  BindAction(actTexExportBMP, &TAppForm::actTexExportBMPExecute);
  BindAction(actAutoplay, &TAppForm::actAutoplayExecute);
  BindAction(actGoto, &TAppForm::actGotoExecute);
  BindAction(actOptions, &TAppForm::actOptionsExecute);
  BindAction(actTexExportJPEG, &TAppForm::actTexExportJPEGExecute);
  BindAction(actFoldmap, &TAppForm::actFoldmapExecute);
  BindAction(actViewIcon, &TAppForm::actViewIconExecute);
  BindAction(actViewSmallicon, &TAppForm::actViewSmalliconExecute);
  BindAction(actViewList, &TAppForm::actViewListExecute);
  BindAction(actViewReport, &TAppForm::actViewReportExecute);
  BindAction(actCompressDXT1, &TAppForm::actCompressDXT1Execute);
  BindAction(actPreview, &TAppForm::actPreviewExecute);
  BindAction(actAnimRename, &TAppForm::actAnimRenameExecute);
  BindAction(actAnimAdd, &TAppForm::actAnimAddExecute);
  BindAction(actAnimDelete, &TAppForm::actAnimDeleteExecute);
  BindAction(actAnimPartAdd, &TAppForm::actAnimPartAddExecute);
  BindAction(actAnimPartRename, &TAppForm::actAnimPartRenameExecute);
  BindAction(actAnimPartDelete, &TAppForm::actAnimPartDeleteExecute);
  BindAction(actAnimFrameAdd, &TAppForm::actAnimFrameAddExecute);
  BindAction(actAnimFrameDelete, &TAppForm::actAnimFrameDeleteExecute);
  BindAction(actAnimFrameApply, &TAppForm::actAnimFrameApplyExecute);
  BindAction(actViewInfoPanel, &TAppForm::actViewInfoPanelExecute);
  BindAction(actTableAdd, &TAppForm::actTableAddExecute);
  BindAction(actTableRename, &TAppForm::actTableRenameExecute);
  BindAction(actTableDelete, &TAppForm::actTableDeleteExecute);
  BindAction(actCompressDXT3, &TAppForm::actCompressDXT3Execute);
  BindAction(actTexSelAll, &TAppForm::actTexSelAllExecute);
  BindAction(actTexAddwithA, &TAppForm::actTexAddwithAExecute);
  BindAction(ActFileOpen, &TAppForm::ActFileOpenExecute);
  BindAction(actTableApply, &TAppForm::actTableApplyExecute);
  BindAction(actCopy, &TAppForm::actCopyExecute);
  BindAction(actPaste, &TAppForm::actPasteExecute);

  // Several actions share one handler, so they are switched on and off by one rule; for example
  // actDuplicate follows actRenameUpdate. Actions not listed, such as actNew, actOpen, actExit and
  // actAbout, are never touched by updateActions.
  BindUpdate(actSave, &TAppForm::actSaveUpdate);
  BindUpdate(actClose, &TAppForm::actCloseUpdate);
  BindUpdate(actAdd, &TAppForm::actAddUpdate);
  BindUpdate(actExtract, &TAppForm::actExtractUpdate);
  BindUpdate(actRename, &TAppForm::actRenameUpdate);
  BindUpdate(actDuplicate, &TAppForm::actRenameUpdate);
  BindUpdate(actDelete, &TAppForm::actDeleteUpdate);
  BindUpdate(actReplace, &TAppForm::actReplaceUpdate);
  BindUpdate(actRebuild, &TAppForm::actRebuildUpdate);
  BindUpdate(actSelAll, &TAppForm::actSelAllUpdate);
  BindUpdate(actGoto, &TAppForm::actSelAllUpdate);
  BindUpdate(actPlay, &TAppForm::actPlayUpdate);
  BindUpdate(actAutoplay, &TAppForm::actPlayUpdate);
  BindUpdate(actCopy, &TAppForm::actCopyUpdate);
  BindUpdate(actPaste, &TAppForm::actPasteUpdate);
  BindUpdate(actPreview, &TAppForm::actPreviewUpdate);
  BindUpdate(actSaveText, &TAppForm::actSelAllUpdate);
  BindUpdate(actSaveHtml, &TAppForm::actSelAllUpdate);
  BindUpdate(actTexAdd, &TAppForm::actTexAddUpdate);
  BindUpdate(actTexAddwithA, &TAppForm::actTexAddUpdate);
  BindUpdate(actTexReplace, &TAppForm::actTexReplaceUpdate);
  BindUpdate(actTexRename, &TAppForm::actTexReplaceUpdate);
  BindUpdate(actTexDelete, &TAppForm::actTexReplaceUpdate);
  BindUpdate(actTexExportBMP, &TAppForm::actTexExportTGAUpdate);
  BindUpdate(actTexExportTGA, &TAppForm::actTexExportTGAUpdate);
  BindUpdate(actTexExportJPEG, &TAppForm::actTexExportTGAUpdate);
  BindUpdate(actFoldmap, &TAppForm::actFoldmapUpdate);
  BindUpdate(actCompressDXT1, &TAppForm::actCompressDXT1Update);
  BindUpdate(actViewIcon, &TAppForm::actViewIconUpdate);
  BindUpdate(actViewSmallicon, &TAppForm::actViewIconUpdate);
  BindUpdate(actViewList, &TAppForm::actViewIconUpdate);
  BindUpdate(actViewReport, &TAppForm::actViewIconUpdate);
  BindUpdate(actAnimAdd, &TAppForm::actAnimAddUpdate);
  BindUpdate(actAnimRename, &TAppForm::actAnimRenameUpdate);
  BindUpdate(actAnimDelete, &TAppForm::actAnimRenameUpdate);
  BindUpdate(actAnimPartAdd, &TAppForm::actAnimRenameUpdate);
  BindUpdate(actAnimPartRename, &TAppForm::actAnimPartRenameUpdate);
  BindUpdate(actAnimPartDelete, &TAppForm::actAnimPartRenameUpdate);
  BindUpdate(actAnimFrameAdd, &TAppForm::actAnimPartRenameUpdate);
  BindUpdate(actAnimFrameDelete, &TAppForm::actAnimFrameDeleteUpdate);
  BindUpdate(actTableAdd, &TAppForm::actTableRenameUpdate);
  BindUpdate(actTableRename, &TAppForm::actTableRenameUpdate);
  BindUpdate(actTableApply, &TAppForm::actTableRenameUpdate);
}

// Each trigger runs the handler, then EndProgress to reset and hide a bar the handler left partly
// filled. It then runs updateActions directly, so states change at once rather than on the idle
// timer.
void TAppForm::BindAction(QAction* A, void (TAppForm::*Execute)()) {
  connect(A, &QAction::triggered, this, [this, Execute] {
    RunGuarded([this, Execute] { (this->*Execute)(); });
    EndProgress();
    RunGuarded([this] { updateActions(); });
  });
}

// Pairs are kept in the order of registration and updateActions calls them in that order. An
// action bound twice gets both handlers.
void TAppForm::BindUpdate(QAction* A, void (TAppForm::*Update)(QAction*)) { Updates_.emplace_back(A, Update); }

// A linear search by objectName, which ActionDefs sets to the member's name. It returns the first
// match, or nullptr when none matches.
QAction* TAppForm::FindAction(const QString& Name) const {
  for (QAction* A : Actions)
    if (A->objectName() == Name) return A;
  return nullptr;
}

// Looks up the names given in CreateMenus, which are not the action names: "Copy1" is actDuplicate
// and "Copy3" is actCopy. An action in several menus has one entry per name; the first match is
// returned.
QAction* TAppForm::MenuItem(const QString& Name) const {
  for (const auto& [N, A] : MenuItems)
    if (N == Name) return A;
  return nullptr;
}

// Builds the client row and the status bar. The row is the left strip (list, picture,
// Texture/Alpha tabs), the document tabs and the info panel, which starts hidden.
void TAppForm::CreateControls() {
  auto* Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("Client"));
  auto* Row = new QHBoxLayout(Client);
  Row->setContentsMargins(0, 2, 0, 0);
  Row->setSpacing(0);

  // The left strip takes the window's height: the list grows, the picture and
  // its Texture/Alpha tabs stay at the foot.
  LeftStrip = new QWidget(Client);
  LeftStrip->setObjectName(QStringLiteral("LeftStrip"));
  // 129 is also the width of the list, the picture and the tab bar below it, so the strip shows no
  // gap.
  LeftStrip->setFixedWidth(129);
  auto* Strip = new QVBoxLayout(LeftStrip);
  Strip->setContentsMargins(0, 0, 0, 0);
  Strip->setSpacing(0);

  ItemBox = new QListWidget(LeftStrip);
  ItemBox->setObjectName(QStringLiteral("ItemBox"));
  // Extended selection allows Shift and Ctrl ranges, which the multi-item actions such as Select
  // all work on.
  ItemBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ItemBox->setUniformItemSizes(true);
  ItemBox->setFixedWidth(129);
  // The menu is read from the "popup" property at each request, so other code can change it by
  // setting the property. CreateMenus sets it to TextureMenu, which is also the fallback when the
  // property holds no menu.
  ItemBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ItemBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
    QMenu* M = ItemBox->property("popup").value<QMenu*>();
    if (!M) M = TextureMenu;
    // States are brought up to date synchronously so the menu opens with correct items.
    RunGuarded([this] { updateActions(); });
    M->popup(ItemBox->viewport()->mapToGlobal(P));
  });
  // A click runs ItemBoxClick and resets the progress bar. Only after that is the state update
  // queued, so it sees the click's result.
  connect(ItemBox, &QListWidget::itemClicked, this, [this] {
    RunGuarded([this] { ItemBoxClick(); });
    EndProgress();
    ScheduleUpdate();
  });
  // Row and selection changes only schedule. The several signals of one click end in one
  // updateActions.
  connect(ItemBox, &QListWidget::currentRowChanged, this, [this] { ScheduleUpdate(); });
  connect(ItemBox, &QListWidget::itemSelectionChanged, this, [this] { ScheduleUpdate(); });
  WatchItemBoxKeys();
  // Stretch 1: the list takes all the spare height of the strip.
  Strip->addWidget(ItemBox, 1);

  Image = new QLabel(LeftStrip);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setFixedSize(129, 129);
  Image->setAlignment(Qt::AlignCenter);
  Image->setToolTip(QStringLiteral("Not selected"));
  // A stretch of its own: the layout then keeps its fixed height, whatever
  // size policy the texture pane gives it.
  Strip->addWidget(Image, 1);

  // Tabs drawn below the picture. The Texture/Alpha choice goes to DrawControlChange.
  DrawControl = new QTabBar(LeftStrip);
  DrawControl->setObjectName(QStringLiteral("DrawControl"));
  DrawControl->setShape(QTabBar::RoundedSouth);
  DrawControl->addTab(QStringLiteral("Texture"));
  DrawControl->addTab(QStringLiteral("Alpha"));
  DrawControl->setFixedWidth(129);
  DrawControl->setDrawBase(false);
  // QuietTabs_, set by the destructor, silences this tab bar as well.
  connect(DrawControl, &QTabBar::currentChanged, this, [this] {
    if (!QuietTabs_) RunGuarded([this] { DrawControlChange(); });
  });
  Strip->addWidget(DrawControl);
  // The room of its tallest kind whatever it shows, so that a change of tab
  // never makes the window grow.
  LeftStrip->setMinimumHeight(ItemBox->minimumSizeHint().height() + Image->height() + DrawControl->sizeHint().height());
  Row->addWidget(LeftStrip);

  PageCtrl = new QTabWidget(Client);
  PageCtrl->setObjectName(QStringLiteral("PageCtrl"));
  PageCtrl->setDocumentMode(false);
  // Captions are never cut; when tabs do not fit, the tab bar scrolls.
  PageCtrl->setUsesScrollButtons(true);
  PageCtrl->setElideMode(Qt::ElideNone);
  PageCtrl->setMinimumSize(200, 150);
  // A tab change runs PageCtrlChange and then updateActions at once, without waiting for the
  // timer.
  connect(PageCtrl, &QTabWidget::currentChanged, this, [this] {
    if (QuietTabs_) return;
    RunGuarded([this] { PageCtrlChange(); });
    RunGuarded([this] { updateActions(); });
  });
  // Stretch 1: the document tabs take all the width the strip and info panel leave.
  Row->addWidget(PageCtrl, 1);

  InfoBox = new QGroupBox(QStringLiteral("Info Panel"), Client);
  InfoBox->setObjectName(QStringLiteral("InfoBox"));
  auto* InfoLay = new QVBoxLayout(InfoBox);
  InfoLay->setContentsMargins(2, 2, 2, 2);
  ItemView = new QTreeWidget(InfoBox);
  ItemView->setObjectName(QStringLiteral("ItemView"));
  ItemView->setColumnCount(2);
  ItemView->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Value")});
  ItemView->setRootIsDecorated(false);
  ItemView->setSelectionBehavior(QAbstractItemView::SelectRows);
  InfoLay->addWidget(ItemView);
  {
    // Columns of 70 pixels, wider where the platform's font needs more room
    // for the longest caption and the longest number or format shown.
    const QFontMetrics M(ItemView->font());
    // Widest of the captions and values the panel can show, measured in the tree's own font.
    int Caption = 0, Value = 0;
    for (const char* C : {"Sample Rate", "Play start", "Compressed", "AlphaName", "FileSize", "DataSize", "Frame999"})
      Caption = std::max(Caption, M.horizontalAdvance(QString::fromLatin1(C)));
    // "-2147483648" and "4294967295" are the widest 32-bit signed and unsigned numbers in decimal.
    for (const char* V : {"Uncompressed", "-2147483648", "4294967295"})
      Value = std::max(Value, M.horizontalAdvance(QString::fromLatin1(V)));
    // Room for the focus frame on both sides plus 8 pixels. Example: a margin of 2 gives a Pad of
    // 12, so a 66-pixel caption makes a column of 78, which is above 70.
    const int Pad = 2 * ItemView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ItemView) + 8;
    ItemView->setColumnWidth(0, std::max(70, Caption + Pad));
    ItemView->setColumnWidth(1, std::max(70, Value + Pad));
    // The style sets the group box's contents margins when it is polished, so they are read only
    // after that.
    InfoBox->ensurePolished();
    const QMargins Frame = InfoBox->contentsMargins(), Inner = InfoLay->contentsMargins();
    // The panel width is the two columns plus the tree's frame and the box's and layout's margins.
    // That keeps both columns visible without a horizontal scroll bar.
    const int Need = ItemView->columnWidth(0) + ItemView->columnWidth(1) + 2 * ItemView->frameWidth() +
                     Frame.left() + Frame.right() + Inner.left() + Inner.right();
    InfoBox->setFixedWidth(std::max(153, Need));
  }
  InfoBox->hide();  // outside the client area until the panel is switched on
  Row->addWidget(InfoBox);
  setCentralWidget(Client);

  CreateAnimBox();

  StatBar = statusBar();
  StatBar->setObjectName(QStringLiteral("StatBar"));
  StatBar->setSizeGripEnabled(false);
  // Stretch 1: the status text takes all the width left of the permanent widgets.
  StatusPanel_ = new TStatusLabel(StatBar);
  StatusPanel_->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel_->setTextFormat(Qt::PlainText);
  // A minimum width of 10 lets the label shrink with the window; TStatusLabel then cuts the text.
  StatusPanel_->setMinimumWidth(10);
  StatBar->addWidget(StatusPanel_, 1);
  ProgressBar = new QProgressBar(StatBar);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setFixedSize(150, 13);
  ProgressBar->setTextVisible(false);
  // Range 0 to 100. StepProgress moves it by one, so the 101st step and later leave it at 100.
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  StatBar->addPermanentWidget(ProgressBar);
  // Shown only while work runs, so that the status text has the whole width.
  ProgressBar->hide();
  // Permanent, so it stays at the right of the bar. It is hidden until ShowTabStatus finds a
  // read-only sheet.
  ReadOnlyPanel_ = new QLabel(StatBar);
  ReadOnlyPanel_->setObjectName(QStringLiteral("ReadOnlyPanel"));
  ReadOnlyPanel_->setTextFormat(Qt::PlainText);
  StatBar->addPermanentWidget(ReadOnlyPanel_);
  ReadOnlyPanel_->hide();
  // Any value above the minimum shows the bar, so the first StepProgress makes it appear.
  // EndProgress hides it again.
  connect(ProgressBar, &QProgressBar::valueChanged, this, [this](int V) {
    if (V > ProgressBar->minimum()) ProgressBar->show();
  });
}

// AnimBox is made once, parented to the form and hidden. The sheets then take it in and hand it
// back.
void TAppForm::CreateAnimBox() {
  AnimBox = new QGroupBox(QStringLiteral("Animation:"), this);
  AnimBox->setObjectName(QStringLiteral("AnimBox"));
  // The editors keep their height; where the tab is lower they scroll.
  auto* Scroll = new QScrollArea(AnimBox);
  Scroll->setObjectName(QStringLiteral("AnimScroll"));
  Scroll->setFrameShape(QFrame::NoFrame);
  Scroll->setWidgetResizable(true);
  auto* Editors = new QWidget(Scroll);
  auto* Grid = new QGridLayout(Editors);
  Scroll->setWidget(Editors);
  auto* Outer = new QVBoxLayout(AnimBox);
  Outer->setContentsMargins(2, 2, 2, 2);
  Outer->addWidget(Scroll);
  // Each call builds a captioned group with one label and line edit per row. It writes each new
  // edit into the member its pointer names and puts the group in the grid at row R, column C.
  auto Box = [Editors, Grid](const char* Name, const char* Caption, std::initializer_list<std::pair<QLineEdit**, const char*>> Edits,
                             int R, int C) {
    auto* G = new QGroupBox(QString::fromLatin1(Caption), Editors);
    G->setObjectName(QString::fromLatin1(Name));
    auto* L = new QGridLayout(G);
    L->setContentsMargins(4, 4, 4, 4);
    int I = 0;
    for (auto& [Edit, Label] : Edits) {
      L->addWidget(new QLabel(QString::fromLatin1(Label), G), I, 0);
      *Edit = new QLineEdit(G);
      L->addWidget(*Edit, I, 1);
      ++I;
    }
    Grid->addWidget(G, R, C);
  };
  // Translation and scaling fill the first grid row, the two rotations the second, and time sits
  // alone in the first column of the third.
  Box("AnimTransBox", "Translation:", {{&xTransEdit, "X:"}, {&yTransEdit, "Y:"}, {&zTransEdit, "Z:"}}, 0, 0);
  Box("AnimScaleBox", "Scaling:", {{&xScaleEdit, "X:"}, {&yScaleEdit, "Y:"}, {&zScaleEdit, "Z:"}}, 0, 1);
  Box("AnimYPRBox", "Rotation Pitch-Yaw-Roll:", {{&PitchEdit, "Pitch:"}, {&YawEdit, "Yaw:"}, {&RollEdit, "Roll:"}}, 1, 0);
  Box("AnimRotBox", "Rotation Quaternion:",
      {{&xRotEdit, "X:"}, {&yRotEdit, "Y:"}, {&zRotEdit, "Z:"}, {&wRotEdit, "W:"}}, 1, 1);
  // The time edit has an empty label; the group's caption names it.
  Box("AnimTimeBox", "Time:", {{&TimeEdit, ""}}, 2, 0);
  // Box does not name its edits, so the names are set here, after all the members exist.
  xTransEdit->setObjectName("xTransEdit"); yTransEdit->setObjectName("yTransEdit"); zTransEdit->setObjectName("zTransEdit");
  xScaleEdit->setObjectName("xScaleEdit"); yScaleEdit->setObjectName("yScaleEdit"); zScaleEdit->setObjectName("zScaleEdit");
  PitchEdit->setObjectName("PitchEdit"); YawEdit->setObjectName("YawEdit"); RollEdit->setObjectName("RollEdit");
  xRotEdit->setObjectName("xRotEdit"); yRotEdit->setObjectName("yRotEdit"); zRotEdit->setObjectName("zRotEdit");
  wRotEdit->setObjectName("wRotEdit"); TimeEdit->setObjectName("TimeEdit");
  AnimBox->hide();
}

// Builds the main menu, the three popup menus and the MenuItems name list. It hooks every menu
// that exists at the end so it updates the actions before it opens.
void TAppForm::CreateMenus() {
  MainMenu = menuBar();
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  // Item adds an action to a menu and records it under a name. Heading and Sub do the same for a
  // top-level or nested menu's own action.
  auto Item = [this](QMenu* M, const char* Name, QAction* A) {
    M->addAction(A);
    MenuItems.emplace_back(QString::fromLatin1(Name), A);
  };
  auto Heading = [this](const char* Name, const char* Caption) {
    QMenu* M = MainMenu->addMenu(QString::fromLatin1(Caption));
    M->setObjectName(QString::fromLatin1(Name));
    MenuItems.emplace_back(QString::fromLatin1(Name), M->menuAction());
    return M;
  };
  auto Sub = [this](QMenu* Parent, const char* Name, const char* Caption) {
    QMenu* M = Parent->addMenu(QString::fromLatin1(Caption));
    M->setObjectName(QString::fromLatin1(Name));
    MenuItems.emplace_back(QString::fromLatin1(Name), M->menuAction());
    return M;
  };

  File1 = Heading("File1", "&File");
  Item(File1, "New1", actNew);
  Item(File1, "Open1", actOpen);
  Item(File1, "Save1", actSave);
  Item(File1, "Close1", actClose);
  // Reopen starts empty here.
  Restore1 = Sub(File1, "Restore1", "Reopen");
  Item(File1, "Exit1", actExit);

  Edit1 = Heading("Edit1", "Edit");
  Item(Edit1, "Add1", actAdd);
  Item(Edit1, "Extract1", actExtract);
  Item(Edit1, "Copy1", actDuplicate);
  Item(Edit1, "Delete1", actDelete);
  Item(Edit1, "Goto1", actGoto);
  Item(Edit1, "Rename1", actRename);
  Item(Edit1, "Replace1", actReplace);
  Item(Edit1, "Rebuild1", actRebuild);
  Edit1->addSeparator();
  Item(Edit1, "Copy3", actCopy);
  Item(Edit1, "Paste1", actPaste);
  Edit1->addSeparator();
  Item(Edit1, "Selectall1", actSelAll);
  Item(Edit1, "Autoplay1", actAutoplay);
  Item(Edit1, "Preview1", actPreview);

  Options1 = Heading("Options1", "&Options");
  Item(Options1, "Options2", actOptions);
  Language1 = Sub(Options1, "Language1", "Language");

  Report1 = Heading("Report1", "&Report");
  Item(Report1, "Savetotext1", actSaveText);
  Item(Report1, "Savetohtml1", actSaveHtml);

  // Empty here. LoadTools adds one entry for each key of the [TOOLS] section of setting.ini.
  Tools1 = Heading("Tools1", "Tools");

  Texture1 = Heading("Texture1", "Texture");
  Item(Texture1, "Add3", actTexAdd);
  Item(Texture1, "Addwithalpha1", actTexAddwithA);
  Item(Texture1, "Replace3", actTexReplace);
  Item(Texture1, "Rename3", actTexRename);
  Item(Texture1, "Delete3", actTexDelete);
  Export2 = Sub(Texture1, "Export2", "Export");
  Item(Export2, "toBMP2", actTexExportBMP);
  Item(Export2, "toTGA2", actTexExportTGA);
  Item(Export2, "toJPEG1", actTexExportJPEG);
  Compression1 = Sub(Texture1, "Compression1", "Compress");
  Item(Compression1, "to32bit1", actCompressDXT1);
  Item(Compression1, "to8bit1", actCompressDXT3);
  Item(Texture1, "Map1", actFoldmap);
  Texture1->addSeparator();
  Item(Texture1, "SelectAll2", actTexSelAll);

  Animation1 = Heading("Animation1", "Animation");
  Animation2 = Sub(Animation1, "Animation2", "Animation");
  Item(Animation2, "Add5", actAnimAdd);
  Item(Animation2, "Rename5", actAnimRename);
  Item(Animation2, "Delete5", actAnimDelete);
  Parts1 = Sub(Animation1, "Parts1", "Parts");
  Item(Parts1, "Add6", actAnimPartAdd);
  Item(Parts1, "Rename6", actAnimPartRename);
  Item(Parts1, "Delete6", actAnimPartDelete);
  Frames1 = Sub(Animation1, "Frames1", "Frames");
  Item(Frames1, "Add7", actAnimFrameAdd);
  Item(Frames1, "Delete7", actAnimFrameDelete);
  Item(Frames1, "Apply1", actAnimFrameApply);

  View1 = Heading("View1", "&View");
  Item(View1, "Icon1", actViewIcon);
  Item(View1, "List1", actViewList);
  Item(View1, "Smallicon1", actViewSmallicon);
  Item(View1, "Report2", actViewReport);
  Item(View1, "InfoPanel1", actViewInfoPanel);
  // Made here rather than in ActionDefs, so it is not in Actions. It has no update handler,
  // FindAction cannot find it, and it starts hidden.
  Sort1 = new QAction(QStringLiteral("Sort"), this);
  Sort1->setObjectName(QStringLiteral("Sort1"));
  Sort1->setVisible(false);
  connect(Sort1, &QAction::triggered, this, [this] { RunGuarded([this] { Sort1Click(); }); });
  Item(View1, "Sort1", Sort1);

  Help1 = Heading("Help1", "&Help");
  Help2 = Sub(Help1, "Help2", "Help->");
  Item(Help1, "About1", actAbout);
  // The default action is drawn as the menu's highlighted item.
  Help1->setDefaultAction(actAbout);

  // Popup menus, not in the menu bar. They share actions with it, so an action's state shows the
  // same in both places.
  EditPMenu = new QMenu(this);
  EditPMenu->setObjectName(QStringLiteral("EditPMenu"));
  Item(EditPMenu, "Add2", actAdd);
  Item(EditPMenu, "Extract2", actExtract);
  Item(EditPMenu, "Copy2", actDuplicate);
  Item(EditPMenu, "Delete2", actDelete);
  Item(EditPMenu, "Play1", actPlay);
  Item(EditPMenu, "Rename2", actRename);
  Item(EditPMenu, "Replace2", actReplace);
  Item(EditPMenu, "Open2", ActFileOpen);

  TextureMenu = new QMenu(this);
  TextureMenu->setObjectName(QStringLiteral("TextureMenu"));
  Item(TextureMenu, "Add4", actTexAdd);
  Item(TextureMenu, "Replace4", actTexReplace);
  Item(TextureMenu, "Rename4", actTexRename);
  Item(TextureMenu, "Delete4", actTexDelete);
  Export1 = Sub(TextureMenu, "Export1", "&Export");
  Item(Export1, "toTGA1", actTexExportTGA);
  Item(Export1, "toBMP1", actTexExportBMP);
  Item(Export1, "toJPEG2", actTexExportJPEG);

  GXTPopupMenu = new QMenu(this);
  GXTPopupMenu->setObjectName(QStringLiteral("GXTPopupMenu"));
  Item(GXTPopupMenu, "ables1", actTableAdd);
  Item(GXTPopupMenu, "Renametable1", actTableRename);
  Item(GXTPopupMenu, "Delete8", actTableDelete);
  Item(GXTPopupMenu, "Apply2", actTableApply);

  // The list's context menu starts as the texture menu; the ItemBox context-menu handler reads
  // this property.
  ItemBox->setProperty("popup", QVariant::fromValue(TextureMenu));

  // The top-level menus and the submenus, in the order they were built.
  Headings = {File1, Restore1, Edit1, Options1, Language1, Report1, Tools1, Texture1, Export2,
              Compression1, Animation1, Animation2, Parts1, Frames1, View1, Help1, Help2};
  // The states are brought up to date before a menu opens.
  for (QMenu* M : findChildren<QMenu*>())
    connect(M, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { updateActions(); }); });
}

// Builds a fixed tool bar of action buttons, then the search icon and the search field.
void TAppForm::CreateToolBar() {
  ToolBar = new QToolBar(QStringLiteral("ToolBar"), this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  ToolBar->setIconSize(QSize(16, 16));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // With the toggle action hidden and no window context menu, the user has no way to hide the tool
  // bar.
  ToolBar->toggleViewAction()->setVisible(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  // Each button takes its caption, icon, tooltip and enabled state from its action through
  // setDefaultAction, so updateActions switches the button too.
  auto Button = [this](const char* Name, QAction* A) {
    auto* B = new TToolBarButton(ToolBar);
    B->setObjectName(QString::fromLatin1(Name));
    B->setDefaultAction(A);
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B->setAutoRaise(true);
    ToolBar->addWidget(B);
    return B;
  };
  OpenBtn = Button("OpenBtn", actNew);
  PlayBtn = Button("PlayBtn", actOpen);
  ExtractBtn = Button("ExtractBtn", actExtract);
  AddBtn = Button("AddBtn", actAdd);
  ExitBtn = Button("ExitBtn", actExit);
  ToolBar->addSeparator();
  SearchImg = new QLabel(ToolBar);
  SearchImg->setObjectName(QStringLiteral("SearchImg"));
  SearchImg->setPixmap(ImageList[23].pixmap(16, 16));
  SearchImg->setContentsMargins(4, 0, 2, 0);
  ToolBar->addWidget(SearchImg);
  SearchText = new QLineEdit(ToolBar);
  SearchText->setObjectName(QStringLiteral("SearchText"));
  // Fixed at 114 so the field does not grow with its text and push buttons into the extension
  // menu.
  SearchText->setFixedWidth(114);
  QFont F = SearchText->font();
  F.setBold(true);
  SearchText->setFont(F);
  // The text is set before the signal is connected, so the starting text does not run
  // SearchChange.
  SearchText->setText(QStringLiteral("search"));
  // Each edit runs SearchChange at once; the action states follow on the idle timer.
  connect(SearchText, &QLineEdit::textChanged, this, [this] {
    RunGuarded([this] { SearchChange(); });
    ScheduleUpdate();
  });
  ToolBar->addWidget(SearchText);
  addToolBar(Qt::TopToolBarArea, ToolBar);
}

// ---- start-up and end

void TAppForm::showEvent(QShowEvent* E) {
  // Shown_ limits the start-up work to the first show. A later show, after a minimise for example,
  // only passes to the base class.
  QMainWindow::showEvent(E);
  if (Shown_) return;
  Shown_ = true;
  RunGuarded([this] { FormShow(); });
  RunGuarded([this] { updateActions(); });
}

void TAppForm::SetAppCursor(const QString& Name) {
  // The program's own cursor is the platform's arrow, on the window, its bars,
  // the drawing panel and the tabs.
  Q_UNUSED(Name);
  // Name is not used: the same arrow goes on each listed widget.
  QCursor C(Qt::ArrowCursor);
  for (QWidget* W : std::initializer_list<QWidget*>{this, ProgressBar, StatBar, ToolBar, DrawControl, PageCtrl})
    W->setCursor(C);
}

// setting.ini is opened first because LoadTools and ApplySettings read it. CopyBuffer's stream
// exists before a file given on the command line is opened. ApplySettings runs last, so its
// conversion error skips no other step.
void TAppForm::FormShow() {
  SetAppCursor(QStringLiteral("APPCURSOR"));
  SettingsIni = std::make_unique<TIniFile>(PathBytes(AppDir() + QStringLiteral("/setting.ini")));
  LoadRecentFiles();
  LoadLanguageMenu();
  LoadHelpMenu();
  // A path on the clipboard that names an existing file is shown as it is.
  QString Clip = QGuiApplication::clipboard()->text();
  // Only an existing regular file's path is shown; any other clipboard text is ignored.
  if (!Clip.isEmpty() && QFileInfo(Clip).isFile())
    Prompts().MessageBox(this, QStringLiteral("Delvane"), Clip, mtInformation, mbOK);
  CopyBuffer.Data = std::make_unique<TMemoryStream>();
  LoadTools();
  // Only the first argument is used, and only when it names an existing regular file. Other
  // arguments are ignored here.
  if (!ParamStrings.isEmpty() && QFileInfo(ParamStrings.first()).isFile()) OpenInNewTab(ParamStrings.first());
  setWindowIcon(ExtractIcon(APPICON));
  QApplication::setWindowIcon(ExtractIcon(APPICON));
  ApplySettings();
}

// One Tools menu entry per key of [TOOLS]. The caption goes through EscapeHotKeys and the
// unchanged key is kept as the action's data for ExecuteToolClick. The value is not read here.
void TAppForm::LoadTools() {
  for (const auto& [Name, Value] : SettingsIni->ReadSectionValues("TOOLS")) {
    QAction* Item = Tools1->addAction(EscapeHotKeys(QString::fromLocal8Bit(Name.c_str())));
    Item->setData(QString::fromLocal8Bit(Name.c_str()));
    connect(Item, &QAction::triggered, this, [this, Item] {
      RunGuarded([this, Item] { ExecuteToolClick(Item); });
      ScheduleUpdate();
    });
  }
}

namespace {

// "True" and "False" match in any case. Any other text must be an integer, where non-zero is true:
// "2" gives true and "0" gives false. "yes" throws EConvertError.
bool StrToBool(const QString& S) {
  if (S.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (S.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  int V;
  if (ini::TryStrToInt(S.toLatin1().toStdString(), V)) return V != 0;
  throw EConvertError("'" + S.toLocal8Bit().toStdString() + "' is not a valid boolean value");
}

}  // namespace

// Reads the [SETTING] section: the language, the window colour, and whether and how far the window
// is see-through. A key that is present but cannot be converted throws, which leaves the later
// keys unapplied.
void TAppForm::ApplySettings() {
  TIniFile& Ini = *SettingsIni;
  // A missing key reads as an empty string.
  auto Read = [&Ini](const char* Key) { return QString::fromLocal8Bit(Ini.ReadString("SETTING", Key, "").c_str()); };
  // A conversion error says where the value is: "<file>, [SETTING] <key>: ".
  auto Convert = [&Ini](const char* Key, const std::function<void()>& Fn) {
    try {
      Fn();
    } catch (const EConvertError& E) {
      throw EConvertError(Ini.FileName() + ", [SETTING] " + Key + ": " + E.what());
    }
  };
  // A missing LANGUAGE key passes an empty name.
  LoadLanguage(Read("LANGUAGE"));
  // A key that is missing keeps the designed value; one that is there but
  // cannot be converted is an error, which ends the start-up steps.
  if (Ini.ValueExists("SETTING", "FORMCOLOR")) {
    Convert("FORMCOLOR", [&] { FormColor = StringToColor(Read("FORMCOLOR")); });
    QPalette P = palette();
    // The colour goes into the window's own palette. The application palette serves ColorToQColor
    // for colours that depend on it.
    P.setColor(QPalette::Window, ColorToQColor(FormColor, QApplication::palette()));
    setPalette(P);
  }
  if (Ini.ValueExists("SETTING", "BLEND")) Convert("BLEND", [&] { AlphaBlend = StrToBool(Read("BLEND")); });
  if (Ini.ValueExists("SETTING", "BLENDING")) {
    Convert("BLENDING", [&] {
      int V;
      QString S = Read("BLENDING");
      std::string T = S.toLocal8Bit().toStdString();
      // Only digits, signs and spaces pass, so forms such as "0x10" or "$FF" are refused here
      // whatever TryStrToInt would make of them.
      bool Decimal = !T.empty() && T.find_first_not_of("+-0123456789 ") == std::string::npos;
      if (!Decimal || !ini::TryStrToInt(T, V)) throw EConvertError("'" + T + "' is not a valid integer value");
      // Clamped to a byte: 300 gives 255 and -5 gives 0.
      AlphaBlendValue = std::clamp(V, 0, 255);
    });
  }
  // With BLEND on, 128 gives an opacity of about 0.502. With BLEND off the window is fully opaque
  // whatever BLENDING holds.
  setWindowOpacity(AlphaBlend ? AlphaBlendValue / 255.0 : 1.0);
}

// A close from the title bar or the system asks FormCloseQuery first. A refusal ignores the event,
// so the window stays open.
void TAppForm::closeEvent(QCloseEvent* E) {
  // After Exit the questions have had their answers.
  bool Go = TerminateRequested;
  if (!Go) RunGuarded([this, &Go] { Go = FormCloseQuery(); });  // an error keeps the window
  if (!Go) {
    E->ignore();
    return;
  }
  // The document is freed and the ini file dropped only once the close is certain.
  RunGuarded([this] { FormClose(); });
  E->accept();
}

void TAppForm::FormClose() {
  // The document is freed before the ini file is let go.
  FreeDocument();
  SettingsIni.reset();
}

// The question comes first; a refusal returns and nothing is freed. TerminateRequested then makes
// any later closeEvent skip FormCloseQuery, so the questions are not asked twice.
void TAppForm::actExitExecute() {
  if (!FormCloseQuery()) return;
  FreeDocument();
  TerminateRequested = true;
  QCoreApplication::quit();
}

// ---- action states

void TAppForm::updateActions() {
  // Every registered handler runs, in registration order, each given its own action.
  for (auto& [A, Handler] : Updates_) (this->*Handler)(A);
}

// IdleTimer_ is created near the end of the constructor, after the controls whose signals call
// here, so the test skips calls made before it exists. While a run is pending, further calls add
// nothing.
void TAppForm::ScheduleUpdate() {
  if (IdleTimer_ && !IdleTimer_->isActive()) IdleTimer_->start();
}

bool TAppForm::eventFilter(QObject* O, QEvent* E) {
  if (E->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(E)->isAmbiguous()) {
    // An action's shortcut that is also a menu heading's mnemonic (Alt+R of
    // "&Report") belongs to the action.
    const QKeySequence Key = static_cast<QShortcutEvent*>(E)->key();
    // The first enabled, visible action in table order with that key wins. It runs only while this
    // window is active, and the event is consumed so the menu mnemonic does not also fire.
    for (QAction* A : Actions)
      if (A->shortcut() == Key && A->isEnabled() && A->isVisible() && isActiveWindow()) {
        A->trigger();
        return true;
      }
  }
  // These events can change the selection, focus or what is allowed, so each schedules one state
  // update.
  switch (E->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
      ScheduleUpdate();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(O, E);
}

// The value rises by one and stops at the maximum: at 100 further steps leave it at 100.
void TAppForm::StepProgress() { ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum())); }

void TAppForm::EndProgress() {
  // Setting the minimum does not show the bar again, because the valueChanged hook shows it only
  // above the minimum.
  ProgressBar->setValue(ProgressBar->minimum());
  ProgressBar->hide();
}

QString TAppForm::StatusText() const { return StatusPanel_->text(); }

// With no tab open the text goes straight to the panel and is stored nowhere.
void TAppForm::SetStatusText(const QString& S) { SetStatusTextOf(TabCount() > 0 ? ActiveSheet() : nullptr, S); }

// The text is stored on its sheet but shown only when that sheet is the current one, or when both
// are null. A sheet in the background keeps its text until ShowTabStatus runs for it.
void TAppForm::SetStatusTextOf(TTabSheet* Sheet, const QString& S) {
  if (Sheet) Sheet->StatusText = S;
  if (Sheet != (TabCount() > 0 ? ActiveSheet() : nullptr)) return;  // shown when its tab is
  StatusPanel_->setText(S);
  StatusPanel_->setToolTip(S);  // the whole text where the narrow window cuts it off
}

// Shows the current sheet's stored status and its read-only state; with no tab the status is empty
// and the read-only panel hidden.
void TAppForm::ShowTabStatus() {
  TTabSheet* Sheet = TabCount() > 0 ? ActiveSheet() : nullptr;
  const QString S = Sheet ? Sheet->StatusText : QString();
  StatusPanel_->setText(S);
  StatusPanel_->setToolTip(S);
  const bool ReadOnly = Sheet && Sheet->ReadOnly;
  ReadOnlyPanel_->setVisible(ReadOnly);
  if (!ReadOnly) return;
  // Short enough for the bar at the start size; the tooltip says it whole.
  const QString Why = !Sheet->CutShort.isEmpty() ? QStringLiteral("the file is cut short: ") + Sheet->CutShort
                                                 : QString::fromStdString(ReadOnlyText(Sheet->ReadOnlyWhy));
  // A file cut short takes precedence. Otherwise roLocked gives the locked text and every other
  // reason gives "no permission to write".
  ReadOnlyPanel_->setText(!Sheet->CutShort.isEmpty()            ? QStringLiteral("read-only: the file is cut short")
                          : Sheet->ReadOnlyWhy == roLocked ? QStringLiteral("read-only: locked by another program")
                                                           : QStringLiteral("read-only: no permission to write"));
  // The current tab's tooltip is quoted as the file's name. Example: "<tooltip>" is open for
  // reading only: the file is cut short: <CutShort>. The commands that would change it are off.
  ReadOnlyPanel_->setToolTip(QLatin1Char('"') + PageCtrl->tabToolTip(PageCtrl->currentIndex()) +
                             QStringLiteral("\" is open for reading only: ") + Why +
                             QStringLiteral(". The commands that would change it are off."));
}

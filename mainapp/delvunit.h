// The main window of delv: actions, menus, tool bar, document tabs with their
// slot tables, the open routine and the archive list views.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doctypes.h"
#include "filedialog.h"
#include "filelistview.h"
#include "stream.h"
#include "vclcolors.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TIniFile;
class TVaskDff;

// Releases the previewed model in the view's context, where its textures live.
struct TModelDeleter {
  void operator()(TVaskDff* M) const;
};

constexpr int MaxDocuments = 1000;

// A document tab. Its tag is the document slot; what the tab owns is freed
// with it. The first component added is the tab's list view on archive tabs.
class TTabSheet : public QWidget {
 public:
  explicit TTabSheet(QWidget* Parent = nullptr);
  int Tag = 0;
  QString Caption;                      // the file name, as it is (the tab shows it escaped)
  TFileListView* ListView = nullptr;    // archive tabs
  QLabel* TxdPicture = nullptr;         // texture dictionary tabs
  QPointer<QPlainTextEdit> GxtMemo;     // text table tabs
  QString PreviewedTxd;                 // archive tabs: the entry whose dictionary the slot holds a copy of
  bool ReadOnly = false;                // its files may not be written: write commands stay off
  TReadOnlyReason ReadOnlyWhy = roWritable;
  QString CutShort;                     // where its file is cut short (then read-only too); empty when whole
  QString StatusText;                   // its last status text, shown again when it is made active
  QWidget* FirstComponent() const { return First_.data(); }
  // Places W on the tab, filling it.
  void Place(QWidget* W);
  void TakeOut(QWidget* W);

 private:
  QVBoxLayout* Layout_;
  QPointer<QWidget> First_;  // a freed memo leaves no dangling pointer
};

struct TCopyBuffer {
  std::string Name;
  std::unique_ptr<TMemoryStream> Data;
};

template <class T>
using TDocTable = std::array<std::unique_ptr<T>, MaxDocuments>;

// The actions in the order of the action manager.
#define DELV_ACTIONS(X)                                                                          \
  X(actNew) X(actOpen) X(actAdd) X(actAbout) X(actExtract) X(actRename) X(actDuplicate)          \
  X(actDelete) X(actReplace) X(actSave) X(actClose) X(actExit) X(actSelAll) X(actPlay)           \
  X(actRebuild) X(actSaveText) X(actSaveHtml) X(actTexAdd) X(actTexReplace) X(actTexRename)      \
  X(actTexDelete) X(actTexExportTGA) X(actTexExportBMP) X(actAutoplay) X(actGoto) X(actOptions)  \
  X(actTexExportJPEG) X(actFoldmap) X(actViewIcon) X(actViewSmallicon) X(actViewList)            \
  X(actViewReport) X(actCompressDXT1) X(actPreview) X(actAnimRename) X(actAnimAdd)               \
  X(actAnimDelete) X(actAnimPartAdd) X(actAnimPartRename) X(actAnimPartDelete)                   \
  X(actAnimFrameAdd) X(actAnimFrameDelete) X(actAnimFrameApply) X(actViewInfoPanel)              \
  X(actTableAdd) X(actTableRename) X(actTableDelete) X(actCompressDXT3) X(actTexSelAll)          \
  X(actTexAddwithA) X(ActFileOpen) X(actTableApply) X(actCopy) X(actPaste)

class TAppForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TAppForm(QWidget* Parent = nullptr);
  ~TAppForm() override;

  // ---- program folder and command line
  // The folder of the program file, without a trailing separator. Tests point
  // it elsewhere with SetAppDir or the environment variable DELV_APPDIR.
  static QString AppDir();
  static void SetAppDir(const QString& Dir);
  // The arguments after the program name; the first names a file to open.
  QStringList ParamStrings;

  // ---- controls
  QMenuBar* MainMenu = nullptr;
  QToolBar* ToolBar = nullptr;
  QToolButton *OpenBtn = nullptr, *PlayBtn = nullptr, *ExtractBtn = nullptr, *AddBtn = nullptr,
              *ExitBtn = nullptr;
  QLabel* SearchImg = nullptr;
  QLineEdit* SearchText = nullptr;
  QWidget* LeftStrip = nullptr;
  QListWidget* ItemBox = nullptr;
  QLabel* Image = nullptr;
  QTabBar* DrawControl = nullptr;
  QTabWidget* PageCtrl = nullptr;
  QGroupBox* AnimBox = nullptr;
  QGroupBox* InfoBox = nullptr;
  QTreeWidget* ItemView = nullptr;
  QStatusBar* StatBar = nullptr;
  QProgressBar* ProgressBar = nullptr;
  std::vector<QIcon> ImageList;  // 16 x 16
  std::vector<QIcon> LargeList;  // 32 x 32
  TFileDialog OpenDlg;
  TFileDialog SaveDlg;
  QMenu *EditPMenu = nullptr, *TextureMenu = nullptr, *GXTPopupMenu = nullptr;
  QMenu *File1 = nullptr, *Restore1 = nullptr, *Edit1 = nullptr, *Options1 = nullptr,
        *Language1 = nullptr, *Report1 = nullptr, *Tools1 = nullptr, *Texture1 = nullptr,
        *Export2 = nullptr, *Compression1 = nullptr, *Animation1 = nullptr, *Animation2 = nullptr,
        *Parts1 = nullptr, *Frames1 = nullptr, *View1 = nullptr, *Help1 = nullptr, *Help2 = nullptr,
        *Export1 = nullptr;
  QAction* Sort1 = nullptr;
  // The seventeen headings a language file renames, by position.
  std::vector<QMenu*> Headings;
  // Menu items by name (an item bound to an action is that action).
  std::vector<std::pair<QString, QAction*>> MenuItems;
  QAction* MenuItem(const QString& Name) const;
  // The key-frame editors on AnimBox.
  QLineEdit *xTransEdit = nullptr, *yTransEdit = nullptr, *zTransEdit = nullptr, *xScaleEdit = nullptr,
            *yScaleEdit = nullptr, *zScaleEdit = nullptr, *PitchEdit = nullptr, *YawEdit = nullptr,
            *RollEdit = nullptr, *xRotEdit = nullptr, *yRotEdit = nullptr, *zRotEdit = nullptr,
            *wRotEdit = nullptr, *TimeEdit = nullptr;
  // Made on first use and kept for the run.
  QPlainTextEdit* SfxMemo = nullptr;
  QTreeWidget* AnimView = nullptr;

  // ---- actions
#define DELV_DECLARE_ACTION(A) QAction* A = nullptr;
  DELV_ACTIONS(DELV_DECLARE_ACTION)
#undef DELV_DECLARE_ACTION
  std::vector<QAction*> Actions;  // manager order
  QAction* FindAction(const QString& Name) const;

  // ---- documents
  int NextSlot = 0;
  int ViewCounter = 0;
  TDocTable<TIMGV2Archive> ImgV2Docs;
  TDocTable<TIMGArchive> ImgDocs;
  TDocTable<TSoundArchive> SfxDocs;
  TDocTable<TCollArchive> ColDocs;
  TDocTable<TTXDArchive> TxdDocs;
  TDocTable<TGXT> Gxt1Docs;
  TDocTable<TGXT2> Gxt2Docs;
  TDocTable<TGXT3> Gxt3Docs;
  TDocTable<TAnimPack> AnimDocs;
  std::array<QPointer<QPlainTextEdit>, MaxDocuments> GxtMemos;

  std::unique_ptr<TIniFile> SettingsIni;
  TCopyBuffer CopyBuffer;
  QString OpenEntryFolder;
  bool PreviewEnabled = true;
  bool InfoPanelVisible = false;
  TColor FormColor = clBtnFace;
  bool AlphaBlend = false;
  int AlphaBlendValue = 255;
  bool TerminateRequested = false;  // actExit was run

  // The active tab; callers test the tab count first.
  int ActiveSlot() const;
  QString ActiveDocExt() const;
  TTabSheet* ActiveSheet() const;
  int TabCount() const;
  // The active tab's list view (its first component), or nullptr.
  TFileListView* ActiveListView() const;
  // The picture of the active texture dictionary tab, nullptr on other tabs.
  QLabel* TxdImage() const;

  // ProgressBar moves by its step of 1 (and shows while work runs).
  void StepProgress();
  // Empties and hides ProgressBar; run after every command.
  void EndProgress();

  // The status text is the active tab's: each tab keeps its last one.
  QString StatusText() const;
  void SetStatusText(const QString& S);
  // The status text of Sheet (nullptr: no tab), shown when Sheet is active.
  void SetStatusTextOf(TTabSheet* Sheet, const QString& S);
  // The read-only note of the status bar, shown while the active tab is read-only.
  QLabel* ReadOnlyPanel() const { return ReadOnlyPanel_; }

  // ---- start-up and end
  void FormShow();
  void FormClose();
  void SetAppCursor(const QString& Name);
  void LoadRecentFiles();
  void LoadTools();
  void ApplySettings();

  // ---- tabs, open and close
  // The tab procedure: a new tab with the next slot, the document opened into
  // it, and the counters advanced (also when the open fails).
  // BeforeOpen runs once the tab exists (the new-file dialogs write the file).
  void OpenInNewTab(const QString& Path, const std::function<void()>& BeforeOpen = {});
  void OpenDocument(const QString& Path);
  void AddRecentFile(const QString& Path);
  void RestoreItemClick(QAction* Item);
  void FreeDocument();
  void PageCtrlChange();
  void CreateFileListView(int N);
  void FileListViewData(TFileListView* Sender, int Row, TListItem& Item);
  void FileListViewSelectItem(TFileListView* Sender, int Row, bool Selected);

  // ---- commands of this window
  void actOpenExecute();
  void actCloseExecute();
  void actExitExecute();

  // ---- unsaved work
  // True when the document at Slot holds changes no file has (archives and
  // dictionary files write every change at once).
  bool DocumentChanged(int Slot) const;
  // Before the active tab's document goes: when it holds unsaved changes,
  // asks "Save changes to NAME?"; Yes runs Save. False on Cancel and when the
  // save did not happen (the document stays).
  bool SaveQuery();
  // SaveQuery for every tab whose document holds unsaved changes, each made
  // the active tab for its question; false when one answer keeps the program.
  bool FormCloseQuery();

  // ---- action states: run on idle, after each command, on tab and selection change
  void updateActions();
  void ScheduleUpdate();

  // Update handlers (Sender: the action to set).
  void actSaveUpdate(QAction* Sender);
  void actCloseUpdate(QAction* Sender);
  void actAddUpdate(QAction* Sender);
  void actExtractUpdate(QAction* Sender);
  void actRenameUpdate(QAction* Sender);
  void actDeleteUpdate(QAction* Sender);
  void actRebuildUpdate(QAction* Sender);
  void actReplaceUpdate(QAction* Sender);
  void actSelAllUpdate(QAction* Sender);
  void actPlayUpdate(QAction* Sender);
  void actCopyUpdate(QAction* Sender);
  void actPasteUpdate(QAction* Sender);
  void actPreviewUpdate(QAction* Sender);
  void actTexAddUpdate(QAction* Sender);
  void actTexReplaceUpdate(QAction* Sender);
  void actTexExportTGAUpdate(QAction* Sender);
  void actFoldmapUpdate(QAction* Sender);
  void actViewIconUpdate(QAction* Sender);
  void actAnimAddUpdate(QAction* Sender);
  void actAnimRenameUpdate(QAction* Sender);
  void actAnimPartRenameUpdate(QAction* Sender);
  void actAnimFrameDeleteUpdate(QAction* Sender);
  void actTableRenameUpdate(QAction* Sender);
  void actCompressDXT1Update(QAction* Sender);

  // ---- handlers filled by the other commands' modules
  void actNewExecute();
  void actSaveExecute();
  // The Save command's flow. TakeTyped: lines typed into a table's memo go
  // into their table unasked (the user has said Yes to saving them).
  void SaveDocument(bool TakeTyped);
  void actAddExecute();
  void actExtractExecute();
  void actRenameExecute();
  void actDuplicateExecute();
  void actDeleteExecute();
  void actReplaceExecute();
  void actRebuildExecute();
  void actSelAllExecute();
  void actGotoExecute();
  void actPlayExecute();
  void actAutoplayExecute();
  // Plays the sound (Play and Autoplay); when the sound output cannot play
  // it, the status text says why.
  void PlaySound(TSoundArchive& Bank, int Index);
  void actCopyExecute();
  void actPasteExecute();
  void ActFileOpenExecute();
  void actPreviewExecute();
  void actSaveTextExecute();
  void actSaveHtmlExecute();
  void actTexAddExecute();
  void actTexAddwithAExecute();
  void actTexReplaceExecute();
  void actTexRenameExecute();
  void actTexDeleteExecute();
  void actTexExportBMPExecute();
  void actTexExportTGAExecute();
  void actTexExportJPEGExecute();
  void actCompressDXT1Execute();
  void actCompressDXT3Execute();
  void actTexSelAllExecute();
  void actFoldmapExecute();
  void actViewIconExecute();
  void actViewSmalliconExecute();
  void actViewListExecute();
  void actViewReportExecute();
  void actViewInfoPanelExecute();
  void actOptionsExecute();
  void actAboutExecute();
  void actAnimAddExecute();
  void actAnimRenameExecute();
  void actAnimDeleteExecute();
  void actAnimPartAddExecute();
  void actAnimPartRenameExecute();
  void actAnimPartDeleteExecute();
  void actAnimFrameAddExecute();
  void actAnimFrameDeleteExecute();
  void actAnimFrameApplyExecute();
  void actTableAddExecute();
  void actTableRenameExecute();
  void actTableDeleteExecute();
  void actTableApplyExecute();
  void SearchChange();
  void ItemBoxClick();
  void DrawControlChange();
  void AnimViewChange();
  void Sort1Click();
  void LoadLanguageMenu();
  void LoadHelpMenu();
  void LoadLanguage(const QString& Name);
  void LanguageItemClick(QAction* Item);
  void helpitemClick(QAction* Item);
  void ExecuteToolClick(QAction* Item);
  QString LanguageName;  // the language last applied
  // ---- file-type associations on the desktop; Ext "COL", "DFF", ... "TXD"
  void RegisterFileType(const QString& Ext, bool Register);
  bool FileTypeRegistered(const QString& Ext) const;
  // ---- archive entry commands
  // Adds each file as a new entry of the active archive.
  void AddFiles(const QStringList& Files);
  // Writes every selected entry of the active archive into Folder.
  void ExtractSelected(const QString& Folder);
  void DeleteSelected();
  // The folder picker; empty when cancelled.
  QString BrowseForFolder();
  // The files that open documents hold, by device and inode.
  std::vector<TFileIdentity> OpenDocumentFiles() const;
  // Open branches of the formats that are added by their own modules.
  void OpenColDocument(const QString& Path);
  void OpenAnimDocument(const QString& Path);
  void PreviewModelFile(const QString& Path);
  void OpenSoundDocument(const QString& Path);
  void OpenGxtDocument(const QString& Path);
  void OpenTxdDocument(const QString& Path);
  void ShowAnimTree();
  void FillAnimNode(QTreeWidgetItem* Node);
  // Rebuilds every filled part node's frames (a save sorts them by time).
  void RefillFrameNodes();
  void CreateGxtMemo();
  QString GxtMemoColorName() const;
  QFont GxtMemoFont() const;
  void FillColRow(int Slot, int Row, TListItem& Item);
  void FillSoundRow(int Slot, int Row, TListItem& Item);
  // The colour name and font of new list views (the options dialog's choice).
  QString FileListColorName() const;
  QFont FileListFont() const;
  void ShowGxtTables();
  // The text-table part of ItemBoxClick: shows the focused row's table, first
  // offering the memo's pending edits; false when the user chose Cancel.
  bool GxtTableClick();
  // The memo read back into the layout-1 document, or into table Table.
  void ApplyGxtText();
  void ApplyGxt2Text(int Table);
  void ApplyGxt3Text(int Table);
  // Offers the pending memo edits of a layout-2 or layout-3 tab to the table
  // the memo shows (Ask false: applies them unasked); false when the user
  // chose Cancel.
  bool OfferGxtEdits(bool Ask = true);
  // True when the text table at Slot holds changes no file has: applied ones,
  // or lines typed into its memo.
  bool GxtChanged(int Slot) const;
  void ListTextures();
  // ---- texture pane
  // The dictionary of the active slot (a .txd file or a previewed entry), or nullptr.
  TTXDArchive* ActiveTxd() const;
  // True when the active tab is a .txd tab whose dictionary may be changed.
  bool TexturesEditable() const;
  // True when "to DXT1" may change the active slot's dictionary: a copy in
  // memory (a previewed entry, also of a read-only archive) or a file the tab may write.
  bool TexturesConvertible() const;
  // The row the one-texture commands act on: the selected row when exactly
  // one is selected, else the current row; -1 when there is none.
  int TextureRow() const;
  // Writes the selected textures into Dir as files of the extension Ext.
  void ExportTextures(const QString& Dir, const QString& Ext);
  // Runs an edit of the active slot's dictionary. When it fails, the status
  // text becomes Failed with the cause, and an error of the dictionary or
  // its stream goes on naming the dictionary's file.
  void EditTxd(const QString& Failed, const std::function<void()>& Edit);
  // Empties the info rows and both pictures of the texture pane.
  void EmptyTexturePane();
  // Raises the create error when Path names a file that an open document holds.
  void CheckNotHeld(const std::string& Path) const;
  // ---- model preview: the one previewed model and its set-ups
  std::unique_ptr<TVaskDff, TModelDeleter> Model;
  bool ModelTextured = false;
  void PreviewModelEntry(int Row);
  void SetUpModelFile(const QString& Path);
  void BuildModelList();

 protected:
  void showEvent(QShowEvent* E) override;
  void closeEvent(QCloseEvent* E) override;
  bool eventFilter(QObject* O, QEvent* E) override;

 private:
  void CreateControls();
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateImages();
  void CreateAnimBox();
  void WatchItemBoxKeys();
  void BindAction(QAction* A, void (TAppForm::*Execute)());
  void BindUpdate(QAction* A, void (TAppForm::*Update)(QAction*));
  void SetCurrentTabQuietly(int Index);
  void EnsureSfxMemo();
  void EnsureAnimView();
  void ParkAnimBox();
  // Kind tests of the active slot (false with no tab open).
  bool HasImg() const;
  bool HasImgOrCol() const;
  bool HasArchive() const;
  int SelectedRowCount() const;
  // The bar shows the active tab's status text and read-only state; empty with no tab.
  void ShowTabStatus();

  QLabel* StatusPanel_ = nullptr;
  QLabel* ReadOnlyPanel_ = nullptr;
  QTimer* IdleTimer_ = nullptr;
  bool Shown_ = false;
  bool QuietTabs_ = false;
  std::vector<std::pair<QAction*, void (TAppForm::*)(QAction*)>> Updates_;
};

// Hot-key marks removed from a menu caption: each "&" dropped, of two in a
// row one kept.
QString StripHotKeys(const QString& Caption);
// Each "&" doubled, so the caption shows the text as it is.
QString EscapeHotKeys(const QString& Text);
// The extension of a file name with its dot ("" when none), as stored.
QString ExtractFileExt(const QString& Name);
std::string ExtractFileExt8(const std::string& Name);
// Path conversions between the widgets' text and the file system's bytes.
std::string PathBytes(const QString& Path);
QString PathText(const std::string& Path);
// 8-bit names (entries, textures, keys) as Latin-1 text and back.
QString Latin1(const std::string& S);
std::string Bytes8(const QString& S);
// Typed text as 8-bit characters; false when Latin-1 cannot hold one of
// them, the first of which goes to Bad.
bool TryBytes8(const QString& S, std::string& Out, QString& Bad);
// The error refusing such a character: "<Refused>: <What> holds "<Bad>", a
// character <Holder> cannot hold (...)."; Refused says that nothing changed.
Exception RefusedCharacter(const QString& Refused, const QString& What, const QString& Bad, const QString& Holder);
// A typed name (Kind: "name", "table name") as 8-bit characters, or that
// error about "the <Kind> "<Name>"".
std::string TypedName8(const QString& Name, const char* Refused, const char* Kind, const char* Holder);
// The part after the last "/" (a backslash is part of a Linux file name).
QString FileNameOf(const QString& Path);
// ASCII letters only.
QString LowerAscii(const QString& S);
// "1 entry", "3 entries".
QString Count(int64_t N, const char* One, const char* Many);
// Runs a command step; when it fails the status text says so ("<Failed>:
// <the error's first line>", or that line alone when it begins so) before
// the error goes on to its message box, so no earlier success stays shown.
void Reporting(TAppForm& F, const QString& Failed, const std::function<void()>& Fn);
// Lines appended to a closing message under Head, the first few of them.
void AddLines(QString& Text, const QString& Head, const QStringList& Lines);
// The first entry whose name, without surrounding blanks, is Name in any
// case of its ASCII letters; -1 when there is none.
int FindEntryNamed(const std::vector<TIMGEntry>& Entries, const std::string& Name);

// Document tabs: the slot model, the open routine, the recent-files list,
// closing, the tab change and the archive list views.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

#include "catchpoint.h"
#include "companion.h"
#include "delvunit.h"
#include "entryname.h"
#include "inifile.h"
#include "prompts.h"
#include "reports.h"

// ---- helpers

QString StripHotKeys(const QString& Caption) {
  // Builds the caption as it reads on screen: a doubled "&&" becomes one "&" and a lone "&" is
  // dropped. For example, "Re&open && go" gives "Reopen & go", and a trailing lone "&" disappears.
  QString R;
  R.reserve(Caption.size());
  for (int I = 0; I < Caption.size(); ++I) {
    if (Caption[I] == QLatin1Char('&')) {
      if (I + 1 < Caption.size() && Caption[I + 1] == QLatin1Char('&')) {
        R += QLatin1Char('&');
        ++I;
      }
      continue;
    }
    R += Caption[I];
  }
  return R;
}

// Doubles every "&" so a menu or tab caption shows it literally instead of taking it as a hot key.
// "a&b" becomes "a&&b", which StripHotKeys turns back into "a&b".
QString EscapeHotKeys(const QString& Text) {
  QString R = Text;
  R.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return R;
}

std::string ExtractFileExt8(const std::string& Name) {
  // The last of dot, backslash, slash or colon decides the result. Only a dot counts, so
  // "dir.v/file" has no extension, "a.b.dff" gives ".dff", and a name ending in "." gives ".".
  size_t P = Name.find_last_of(".\\/:");
  if (P == std::string::npos || Name[P] != '.') return std::string();
  return Name.substr(P);
}

QString ExtractFileExt(const QString& Name) {
  int P = -1;
  // Scans backwards for the same four characters that ExtractFileExt8 uses, so both give the same
  // answer for the same name.
  for (int I = Name.size() - 1; I >= 0; --I) {
    QChar C = Name[I];
    if (C == QLatin1Char('.') || C == QLatin1Char('/') || C == QLatin1Char('\\') || C == QLatin1Char(':')) {
      P = I;
      break;
    }
  }
  if (P < 0 || Name[P] != QLatin1Char('.')) return QString();
  return Name.mid(P);
}

// The bytes the file system expects for the path, as QFile encodes them; PathText below is the
// reverse step.
std::string PathBytes(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

QString PathText(const std::string& Path) { return QFile::decodeName(QByteArray::fromStdString(Path)); }

// One character per byte, and the length is passed, so bytes above 127 map to Latin-1 letters and
// zero bytes are kept.
QString Latin1(const std::string& S) { return QString::fromLatin1(S.data(), static_cast<qsizetype>(S.size())); }

// Characters outside Latin-1 do not survive this conversion; TryBytes8 is the checked form that
// reports them.
std::string Bytes8(const QString& S) { return S.toLatin1().toStdString(); }

bool TryBytes8(const QString& S, std::string& Out, QString& Bad) {
  // Goes through UTF-8 so Utf8ToLatin1 decides what fits in one byte each. On failure, the text
  // from offset At on is decoded again to name the first character that was refused.
  const std::string Utf8 = S.toUtf8().toStdString();
  size_t At = 0;
  if (Utf8ToLatin1(Utf8, Out, &At)) return true;
  const QString Rest = QString::fromUtf8(Utf8.data() + At, static_cast<qsizetype>(Utf8.size() - At));
  // A character outside the Basic Multilingual Plane takes two UTF-16 units (a surrogate pair), so
  // both are kept and the message shows it whole.
  Bad = Rest.left(!Rest.isEmpty() && Rest.front().isHighSurrogate() ? 2 : 1);
  return false;
}

Exception RefusedCharacter(const QString& Refused, const QString& What, const QString& Bad, const QString& Holder) {
  // Produces, for example, `Cannot rename: the entry "x" holds "€", a character IMG names cannot
  // hold (...)`. The message is converted to local 8-bit because Exception takes a std::string.
  return Exception((Refused + QStringLiteral(": ") + What + QStringLiteral(" holds \"") + Bad +
                    QStringLiteral("\", a character ") + Holder +
                    QStringLiteral(" cannot hold (letters with accents such as \"\u00E9\" are fine; \"\u20AC\" or "
                                   "Cyrillic letters are not)."))
                       .toLocal8Bit()
                       .toStdString());
}

std::string TypedName8(const QString& Name, const char* Refused, const char* Kind, const char* Holder) {
  // Returns the Latin-1 bytes of Name, or throws with What phrased as `the <Kind> "<Name>"` and
  // the first refused character.
  std::string Out;
  QString Bad;
  if (!TryBytes8(Name, Out, Bad))
    throw RefusedCharacter(QLatin1String(Refused),
                           QStringLiteral("the ") + QLatin1String(Kind) + QStringLiteral(" \"") + Name + QLatin1Char('"'),
                           Bad, QLatin1String(Holder));
  return Out;
}

// Text after the last '/'. With no slash, lastIndexOf gives -1, so the whole path comes back;
// backslashes are not treated as separators.
QString FileNameOf(const QString& Path) { return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1); }

QString LowerAscii(const QString& S) {
  // Only A to Z are lowered, by adding 32, so extension tests do not depend on the locale and
  // accented letters stay as they are.
  QString R = S;
  for (QChar& C : R)
    if (C >= QLatin1Char('A') && C <= QLatin1Char('Z')) C = QChar(C.unicode() + 32);
  return R;
}

namespace {

// The byte form of LowerAscii, used for the case-blind comparison of entry names.
char LowerChar(char C) { return C >= 'A' && C <= 'Z' ? char(C + 32) : C; }

// Compared in place: the radar map looks up each of its tiles among tens of
// thousands of entries.
bool NameIs(const TIMGEntry& E, const std::string& Name) {
  // The name field may fill all IMG_NAME_LEN bytes with no terminating zero, so strnlen caps the
  // length. Blanks are trimmed before the lengths are compared, and the comparison ignores ASCII
  // case only.
  const std::string_view Own = ini::TrimView(std::string_view(E.Name, strnlen(E.Name, IMG_NAME_LEN)));
  if (Own.size() != Name.size()) return false;
  for (size_t I = 0; I < Name.size(); ++I)
    if (LowerChar(Own[I]) != LowerChar(Name[I])) return false;
  return true;
}

}  // namespace

int FindEntryNamed(const std::vector<TIMGEntry>& Entries, const std::string& Name) {
  // Linear search; with duplicate names, the first match is returned, and -1 means no entry has
  // that name.
  for (size_t I = 0; I < Entries.size(); ++I)
    if (NameIs(Entries[I], Name)) return static_cast<int>(I);
  return -1;
}

namespace {

bool IsRegularFile(const std::string& Path) { return QFileInfo(PathText(Path)).isFile(); }

// A colour identifier, or the number of a custom colour ("$00BBGGRR").
TColor ColorOrBlack(const QString& Text) {
  try {
    // A setting that does not parse as a colour gives black instead of stopping the open.
    return StringToColor(Text);
  } catch (const std::exception&) {
    return clBlack;
  }
}

// The file an open document holds for writing straight through (archives and
// texture dictionaries), by slot; invalid for any other slot.
TFileIdentity HeldFile(const TAppForm& F, int Slot) {
  // The slot tables are checked in a fixed order and the first filled one wins. A dictionary
  // counts only when its stream is a TFileStream; otherwise the result is an invalid identity,
  // which matches no tab.
  if (F.ImgV2Docs[Slot]) return F.ImgV2Docs[Slot]->Stream->Identity();
  if (F.ImgDocs[Slot]) return F.ImgDocs[Slot]->ImgStream->Identity();
  if (F.SfxDocs[Slot]) return F.SfxDocs[Slot]->RawStream->Identity();
  if (F.ColDocs[Slot]) return F.ColDocs[Slot]->Stream->Identity();
  if (F.TxdDocs[Slot]) {
    if (auto* S = dynamic_cast<const TFileStream*>(F.TxdDocs[Slot]->Stream.get())) return S->Identity();
  }
  return TFileIdentity();
}

// The tab whose document holds the file at Path (through any name or link), or -1.
int TabHolding(const TAppForm& F, const QString& Path) {
  // Compares file identities, not path text, so a second spelling of the path or a link to the
  // same file still finds the tab. A path with no valid identity, such as a missing file, matches
  // nothing.
  const TFileIdentity Id = FileIdentityOf(PathBytes(Path));
  if (!Id.Valid) return -1;
  for (int I = 0; I < F.PageCtrl->count(); ++I) {
    auto* Sheet = static_cast<TTabSheet*>(F.PageCtrl->widget(I));
    if (HeldFile(F, Sheet->Tag) == Id) return I;
  }
  return -1;
}

// Notes on the tab whether its files may be written; the status bar shows it.
void MarkReadOnly(TTabSheet* Sheet, bool ReadOnly, TReadOnlyReason Why) {
  // The reason is reset to roWritable when the tab is writable, so an earlier reason cannot
  // linger.
  Sheet->ReadOnly = ReadOnly;
  Sheet->ReadOnlyWhy = ReadOnly ? Why : roWritable;
}

// A .dir is the directory of a version-1 archive, never a document itself.
[[noreturn]] void RefuseDirectoryFile(const std::string& DirPath) {
  // Throws in every case. Which of the two messages is used depends on whether the .img that
  // FindCompanionFile names exists as a regular file.
  const std::string Img = FindCompanionFile(DirPath, ".img");
  // If the path has no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // used as the name.
  const std::string ImgName = Img.substr(Img.find_last_of('/') + 1);
  if (!IsRegularFile(Img))
    throw EInvalidIMG("Cannot open \"" + DirPath + "\": it is the directory file of a version-1 IMG archive, and " +
                      "its data file was not found beside it (looked for \"" + ImgName +
                      "\" in any letter case). Put the .img file next to the .dir file and open the .img file.");
  throw EInvalidIMG("Cannot open \"" + DirPath + "\" on its own: it is the directory file of the version-1 IMG " +
                    "archive \"" + Img + "\". Open \"" + ImgName + "\" to see its entries.");
}

int KindImage(const QString& Type) {
  // Maps the lowered extension to an image index in the list view's image lists; any other
  // extension gets 8.
  QString T = LowerAscii(Type);
  if (T == QLatin1String(".col")) return 0;
  if (T == QLatin1String(".dff")) return 1;
  if (T == QLatin1String(".ifp")) return 3;
  if (T == QLatin1String(".txd")) return 6;
  if (T == QLatin1String(".wav")) return 7;
  return 8;
}

// A template so both archive versions (ImgDocs and ImgV2Docs) fill rows the same way; each must
// offer GetEntry(Row, TIMGEntry&). The sub-items are, in order, extension, size and index.
template <class TArchive>
void FillImgRow(TArchive& Arch, int Row, TListItem& Item) {
  TIMGEntry E;
  Arch.GetEntry(Row, E);
  std::string Name = TrimBlanks(E.NameStr());
  Item.Caption = Latin1(Name);
  Item.SubItems[0] = Latin1(ExtractFileExt8(Name));
  // Size is widened to 64 bits before doubling so the product cannot overflow its own type. A Size
  // of 3 shows as "6 kB".
  Item.SubItems[1] = QString::number(static_cast<uint64_t>(E.Size) * 2) + QStringLiteral(" kB");
  Item.SubItems[2] = QString::number(E.Index);
  Item.ImageIndex = KindImage(Item.SubItems[0]);
}

}  // namespace

// ---- the active tab

int TAppForm::TabCount() const { return PageCtrl->count(); }

// Null when no tab is open.
TTabSheet* TAppForm::ActiveSheet() const { return static_cast<TTabSheet*>(PageCtrl->currentWidget()); }

int TAppForm::ActiveSlot() const {
  TTabSheet* S = ActiveSheet();
  // Gives slot 0 when no tab is open, so callers that index the tables with it touch slot 0.
  return S ? S->Tag : 0;
}

QString TAppForm::ActiveDocExt() const {
  TTabSheet* S = ActiveSheet();
  // Taken from the tab caption, which is the file name, and lowered. PageCtrlChange switches on
  // it.
  return S ? LowerAscii(ExtractFileExt(S->Caption)) : QString();
}

TFileListView* TAppForm::ActiveListView() const {
  TTabSheet* S = ActiveSheet();
  // Null when no tab is open, or when the tab's first component is not a file list view, as on GXT
  // and IFP tabs.
  return S ? qobject_cast<TFileListView*>(S->FirstComponent()) : nullptr;
}

QLabel* TAppForm::TxdImage() const {
  TTabSheet* S = ActiveSheet();
  return S ? S->TxdPicture : nullptr;
}

void TAppForm::SetCurrentTabQuietly(int Index) {
  // QuietTabs_ is raised only for the length of the change, so code that tests it can tell this
  // switch from one made by the user.
  QuietTabs_ = true;
  PageCtrl->setCurrentIndex(Index);
  QuietTabs_ = false;
}

// ---- the tab procedure and the open routine

void TAppForm::OpenInNewTab(const QString& Path, const std::function<void()>& BeforeOpen) {
  // One tab per file held open: a second tab with its own copy of the
  // directory would undo the first one's changes.
  const int Holding = TabHolding(*this, Path);
  if (Holding >= 0) {
    // The existing tab is shown and nothing new is opened, so the slot counter does not move.
    PageCtrl->setCurrentIndex(Holding);
    SetStatusText(QStringLiteral("Already open: ") + FileNameOf(Path) + QStringLiteral(" - its tab is shown"));
    return;
  }
  // Every slot table has MaxDocuments places and slots are never reused.
  if (NextSlot >= MaxDocuments)
    throw Exception("No more documents can be opened in this run: Delvane opens at most " +
                    std::to_string(MaxDocuments) + " files between starts. Please restart the program.");
  auto* Sheet = new TTabSheet;
  // The tag is the slot number: the index into every document table for as long as the tab lives.
  Sheet->Tag = NextSlot;
  Sheet->Caption = FileNameOf(Path);
  // The tab is added and made current under QuietTabs_. The open that follows then runs with
  // ActiveSheet and ActiveSlot already pointing at the new tab.
  QuietTabs_ = true;
  int Index = PageCtrl->addTab(Sheet, EscapeHotKeys(Sheet->Caption));
  PageCtrl->setTabToolTip(Index, Path);
  PageCtrl->setCurrentIndex(Index);
  QuietTabs_ = false;
  ShowTabStatus();  // the new tab's own, empty until its document says more
  // The destructor runs on a normal return and when an exception leaves, so a failed open still
  // uses up its slot, and the next list view name "flv<N>" stays unique. The failed tab stays
  // open, showing its error.
  struct TAdvance {
    TAppForm* F;
    ~TAdvance() {
      ++F->NextSlot;
      ++F->ViewCounter;
    }
  } Advance{this};
  // Runs once the new tab is current but outside the try, so its errors pass on without the file
  // name added.
  if (BeforeOpen) BeforeOpen();
  try {
    OpenDocument(Path);
  } catch (const std::exception& E) {
    // Every error says which file it is about, in the bar of its tab too.
    const std::string P8 = PathBytes(Path), M = E.what();
    // A message that already holds the path is passed on as it is. Otherwise "bad header" becomes
    // `Cannot open "/x/a.img": bad header`. Only the first line goes to the tab's status bar.
    const bool Named = M.find(P8) != std::string::npos;
    const std::string Said = Named ? M : "Cannot open \"" + P8 + "\": " + M;
    SetStatusTextOf(Sheet, QString::fromLocal8Bit(Said.c_str()).section(QLatin1Char('\n'), 0, 0));
    if (Named) throw;
    throw Exception(Said);
  }
}

void TAppForm::OpenDocument(const QString& Path) {
  // Needs the new tab to be current already: Slot is read from the active tab. The extension tests
  // are exclusive, so at most one document kind is built. An unknown extension builds nothing, but
  // the controls are still rearranged at the end.
  const QString Ext = LowerAscii(ExtractFileExt(Path));
  const QString Name = FileNameOf(Path);
  const int Slot = ActiveSlot();
  const std::string P8 = PathBytes(Path);
  const bool IsImg = Ext == QLatin1String(".img");
  // An .img that begins with "VER2" is version 2 whatever lies beside it.
  const bool HasDir = IsImg && !IsImgV2File(P8) && IsRegularFile(FindImgDirPath(P8));

  // Checked before any view is made, and RefuseDirectoryFile always throws, so a .dir tab gets no
  // content.
  if (Ext == QLatin1String(".dir")) RefuseDirectoryFile(P8);
  if (Ext == QLatin1String(".col")) OpenColDocument(Path);
  if (Ext == QLatin1String(".ifp")) OpenAnimDocument(Path);
  if (IsImg && HasDir) {
    // The view is created before the archive, so if the archive constructor throws, the tab is
    // left with an empty list.
    CreateFileListView(ViewCounter);
    ImgDocs[Slot] = std::make_unique<TIMGArchive>(P8, false);
    int Count = ImgDocs[Slot]->GetCount();
    // Only the count is set; rows are filled on demand through OnData and FileListViewData.
    ActiveListView()->SetRowCount(Count);
    MarkReadOnly(ActiveSheet(), ImgDocs[Slot]->ReadOnly(), ImgDocs[Slot]->ReadOnlyReason());
    SetStatusText(QStringLiteral("Opened: ") + Name + QStringLiteral(" - version: VER1") +
                  QStringLiteral(" - total files: ") + QString::number(Count));
  }
  if (Ext == QLatin1String(".dff")) PreviewModelFile(Path);
  if (IsImg && !HasDir) {
    CreateFileListView(ViewCounter);
    // Refuses an .img that does not begin with "VER2", naming the .dir it lacks.
    ImgV2Docs[Slot] = std::make_unique<TIMGV2Archive>(P8, false);
    // The version shown comes from the archive itself, not a fixed text as for version 1.
    ActiveListView()->SetRowCount(ImgV2Docs[Slot]->GetCount());
    MarkReadOnly(ActiveSheet(), ImgV2Docs[Slot]->ReadOnly(), ImgV2Docs[Slot]->ReadOnlyReason());
    SetStatusText(QStringLiteral("Opened: ") + Name + QStringLiteral(" - version: ") +
                  Latin1(ImgV2Docs[Slot]->Version) + QStringLiteral(" - total files: ") +
                  QString::number(ImgV2Docs[Slot]->Count));
  }
  if (Ext == QLatin1String(".raw")) OpenSoundDocument(Path);
  if (Ext == QLatin1String(".gxt")) OpenGxtDocument(Path);
  if (Ext == QLatin1String(".txd")) OpenTxdDocument(Path);
  // Shows and hides the shared controls to suit the new tab's kind.
  PageCtrlChange();
}

void TAppForm::OpenColDocument(const QString& Path) {
  // Same order as the archive branches of OpenDocument: view, document, row count, read-only
  // state, status.
  CreateFileListView(ViewCounter);
  const int Slot = ActiveSlot();
  ColDocs[Slot] = std::make_unique<TCollArchive>(PathBytes(Path));
  int Count = ColDocs[Slot]->GetCount();
  ActiveListView()->SetRowCount(Count);
  MarkReadOnly(ActiveSheet(), ColDocs[Slot]->ReadOnly(), ColDocs[Slot]->ReadOnlyReason());
  SetStatusText(QStringLiteral("Opened: ") + FileNameOf(Path) + QStringLiteral(" - version: ") +
                Latin1(ColDocs[Slot]->Version) + QStringLiteral(" - total files: ") + QString::number(Count));
}

void TAppForm::OpenSoundDocument(const QString& Path) {
  CreateFileListView(ViewCounter);
  // The left-strip controls are hidden; the sound list shares the strip with SfxMemo, which is
  // created once and reused by every sound tab.
  ItemBox->hide();
  DrawControl->hide();
  Image->hide();
  const int Slot = ActiveSlot();
  SfxDocs[Slot] = std::make_unique<TSoundArchive>(PathBytes(Path), false);
  int Count = SfxDocs[Slot]->GetCount();
  ActiveListView()->SetRowCount(Count);
  MarkReadOnly(ActiveSheet(), SfxDocs[Slot]->ReadOnly(), SfxDocs[Slot]->ReadOnlyReason());
  SetStatusText(QStringLiteral("Opened: ") + FileNameOf(Path) + QStringLiteral(" - total files: ") +
                QString::number(Count));
  EnsureSfxMemo();
}

void TAppForm::OpenAnimDocument(const QString& Path) {
  // AnimBox is one box shared by all animation tabs. ParkAnimBox takes it from the tab that held
  // it, so Place can put it in this one.
  ItemBox->hide();
  Image->hide();
  DrawControl->hide();
  EnsureAnimView();
  TTabSheet* Sheet = ActiveSheet();
  ParkAnimBox();
  Sheet->Place(AnimBox);
  AnimBox->show();
  const int Slot = ActiveSlot();
  AnimDocs[Slot] = std::make_unique<TAnimPack>(false, std::string());
  AnimDocs[Slot]->LoadFromFile(PathBytes(Path));
  ShowAnimTree();
  SetStatusText(QStringLiteral("Anim count: ") + QString::number(AnimDocs[Slot]->Count) + QStringLiteral(" Version: ") +
                Latin1(AnimDocs[Slot]->Tag));
}

void TAppForm::ShowAnimTree() {
  // Does nothing without the view. The tree is emptied even when the active tab has no pack, so no
  // other tab's tree stays visible.
  if (!AnimView) return;
  AnimView->clear();
  TAnimPack* Pack = TabCount() > 0 ? AnimDocs[ActiveSlot()].get() : nullptr;
  if (!Pack) return;
  auto* Root = new QTreeWidgetItem(AnimView, QStringList{Latin1(Pack->Name)});
  // The root keeps a pointer to the pack under Qt::UserRole, and FillAnimNode then gets the pack
  // from the root.
  Root->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(Pack)));
  FillAnimNode(Root);
}

void TAppForm::OpenGxtDocument(const QString& Path) {
  const int Slot = ActiveSlot();
  const std::string P8 = PathBytes(Path);
  // DetectGxtVersion picks one of three classes. For any other result, no document object is made,
  // yet the memo and the "Opened" status still appear.
  switch (DetectGxtVersion(P8)) {
    case 1:
      Gxt1Docs[Slot] = std::make_unique<TGXT>();
      Gxt1Docs[Slot]->LoadFromFile(P8);
      break;
    case 2:
      Gxt2Docs[Slot] = std::make_unique<TGXT2>();
      Gxt2Docs[Slot]->LoadFromFile(P8);
      break;
    case 3:
      Gxt3Docs[Slot] = std::make_unique<TGXT3>();
      Gxt3Docs[Slot]->LoadFromFile(P8);
      break;
    default:
      break;  // not a layout the program knows: no document object
  }
  CreateGxtMemo();
  ShowGxtTables();
  SetStatusText(QStringLiteral("Opened: ") + FileNameOf(Path));
}

void TAppForm::CreateGxtMemo() {
  // One memo per tab, named by slot. It is kept on the sheet and in GxtMemos, so FreeDocument can
  // delete it and PageCtrlChange can show it.
  TTabSheet* Sheet = ActiveSheet();
  auto* Memo = new QPlainTextEdit(Sheet);
  Memo->setObjectName(QStringLiteral("GxtMemo") + QString::number(Sheet->Tag));
  // The background comes from a setting and falls back to black if the setting does not parse.
  const TColor C = ColorOrBlack(GxtMemoColorName());
  QPalette P = Memo->palette();
  P.setColor(QPalette::Base, ColorToQColor(C, palette()));
  Memo->setPalette(P);
  Memo->setFont(GxtMemoFont());
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Lines typed before a table is shown would have no table to go into.
  Memo->setReadOnly(!Gxt1Docs[Sheet->Tag]);
  Sheet->GxtMemo = Memo;
  Sheet->Place(Memo);
  GxtMemos[Sheet->Tag] = Memo;
}

void TAppForm::OpenTxdDocument(const QString& Path) {
  const int Slot = ActiveSlot();
  const std::string P8 = PathBytes(Path);
  // A dictionary the user may not write opens for viewing; its tab says so.
  auto WorkStream = std::make_unique<TFileStream>(P8, fmOpenReadWrite | fmShareDenyNone | fmLocked);
  // The read-only state and its reason are read before the move on the next line; after it,
  // WorkStream no longer holds the stream.
  const bool ReadOnly = WorkStream->ReadOnly();
  const TReadOnlyReason Why = WorkStream->ReadOnlyReason();
  TxdDocs[Slot] = std::make_unique<TTXDArchive>(std::move(WorkStream), false, 0x1003FFFF);
  TxdDocs[Slot]->FileName = P8;
  // Cleared before ListTextures refills it from this dictionary.
  ItemBox->clear();
  // The tab's own picture: the texture pane draws into the active tab's.
  TTabSheet* Sheet = ActiveSheet();
  auto* Picture = new QLabel(Sheet);
  Picture->setObjectName(QStringLiteral("TxdImage") + QString::number(Sheet->Tag));
  Picture->setAlignment(Qt::AlignCenter);
  Picture->setMinimumSize(1, 1);
  Sheet->TxdPicture = Picture;
  Sheet->Place(Picture);
  ListTextures();
  MarkReadOnly(Sheet, ReadOnly, Why);
  QString Note;
  // A dictionary cut short shows the textures before the cut and changes nothing.
  if (const std::string& Cut = TxdDocs[Slot]->CutShort; !Cut.empty()) {
    Sheet->ReadOnly = true;
    Sheet->CutShort = Latin1(Cut);
    Note = QStringLiteral(" - the file is cut short: ") + Sheet->CutShort;
  }
  SetStatusText(QStringLiteral("Opened: ") + FileNameOf(Path) + QStringLiteral(" - total textures: ") +
                QString::number(TxdDocs[Slot]->GetCount()) + Note);
}

void TAppForm::actOpenExecute() {
  // The filter lists every extension OpenDocument handles.
  OpenDlg.Filter = QStringLiteral("*.col;*.dff;*.ifp;*.gxt;*.img;*.raw;*.txd|*.raw;*.img;*.gxt;*.txd;*.col;*.dff;*.ifp");
  if (!OpenDlg.Execute()) return;
  QString Path = OpenDlg.FileName;
  OpenInNewTab(Path);  // an error here leaves the recent files alone
  // Reached only when OpenInNewTab returns normally, which includes the case where the file was
  // already open in a tab.
  AddRecentFile(Path);
}

void TAppForm::AddRecentFile(const QString& Path) {
  // Keeps at most ten paths under keys "1" to "10", newest first. A path already listed is added
  // again, not moved. With ten listed, the last is dropped before inserting: [A..J] plus K writes
  // K, A..I. If the section holds more than ten, nothing is inserted and the existing values are
  // rewritten.
  if (!SettingsIni) return;
  std::string P8 = PathBytes(Path);
  if (P8.find_first_of("\r\n") != std::string::npos) return;  // no line of its own in the file
  std::vector<std::string> Values;
  for (auto& [Key, Value] : SettingsIni->ReadSectionValues("LASTFILES")) Values.push_back(Value);
  if (Values.size() == 10) Values.pop_back();
  if (Values.size() < 10) Values.insert(Values.begin(), P8);
  try {
    for (size_t I = 0; I < Values.size(); ++I) SettingsIni->WriteString("LASTFILES", std::to_string(I + 1), Values[I]);
  } catch (const std::exception& E) {
    // Said once per run: the document itself is open.
    if (property("recentFilesReported").toBool()) return;
    setProperty("recentFilesReported", true);
    ShowError(QStringLiteral("The list of recent files cannot be saved: ") + QString::fromLocal8Bit(E.what()) +
              QStringLiteral("\nThe files open as usual; the Reopen menu will not list them."));
  }
}

void TAppForm::LoadRecentFiles() {
  // One menu action per stored path, in section order. The captions are escaped so a "&" in a path
  // shows literally.
  for (auto& [Key, Value] : SettingsIni->ReadSectionValues("LASTFILES")) {
    QAction* Item = Restore1->addAction(EscapeHotKeys(PathText(Value)));
    connect(Item, &QAction::triggered, this, [this, Item] {
      // The two steps are guarded separately, so the actions are still updated when the reopen
      // fails.
      RunGuarded([this, Item] { RestoreItemClick(Item); });
      RunGuarded([this] { updateActions(); });
    });
  }
}

void TAppForm::RestoreItemClick(QAction* Item) {
  // Blanks (bytes up to 0x20) trimmed, as the menu captions are.
  QString Path = PathText(ini::Trim(PathBytes(StripHotKeys(Item->text()))));
  // A path that is no longer a regular file is ignored without a message. A reopen does not
  // reorder the recent list.
  if (QFileInfo(Path).isFile()) OpenInNewTab(Path);
}

// ---- closing

void TAppForm::FreeDocument() {
  // Releases every document object of the active slot. The tab itself stays; actCloseExecute
  // removes it afterwards.
  if (TabCount() == 0) return;
  int Slot = ActiveSlot();
  ImgV2Docs[Slot].reset();
  ImgDocs[Slot].reset();
  ColDocs[Slot].reset();
  SfxDocs[Slot].reset();
  if (Gxt1Docs[Slot] || Gxt2Docs[Slot] || Gxt3Docs[Slot]) {
    Gxt1Docs[Slot].reset();
    Gxt2Docs[Slot].reset();
    Gxt3Docs[Slot].reset();
    // The memo is deleted only for a slot that held a GXT document.
    delete GxtMemos[Slot].data();
    GxtMemos[Slot] = nullptr;
  }
  TxdDocs[Slot].reset();
  // The animation package stays until the program ends.
}

void TAppForm::ParkAnimBox() {
  // Takes the box out of whichever tab holds it and gives it to the form, so deleting that tab
  // does not destroy the shared box.
  if (auto* Sheet = dynamic_cast<TTabSheet*>(AnimBox->parentWidget())) Sheet->TakeOut(AnimBox);
  AnimBox->hide();
  AnimBox->setParent(this);
}

void TAppForm::actCloseExecute() {
  // The user may cancel in SaveQuery; in that case nothing is freed or closed.
  if (!SaveQuery()) return;
  FreeDocument();
  if (TabCount() == 0) return;
  int Index = PageCtrl->currentIndex();
  TTabSheet* Sheet = ActiveSheet();
  // Must happen before delete Sheet: the box would otherwise be destroyed along with the tab it
  // sits in.
  if (AnimBox->parentWidget() == Sheet) ParkAnimBox();
  QuietTabs_ = true;
  PageCtrl->removeTab(Index);
  QuietTabs_ = false;
  // removeTab only detaches the page from the tab widget, so the sheet is deleted here.
  delete Sheet;
  if (TabCount() > 0) {
    // The tab that moved into the closed tab's index is shown, or tab 0 when the last tab was
    // closed. With three tabs, closing index 2 selects index 0.
    SetCurrentTabQuietly(Index < TabCount() ? Index : 0);
    // Called directly because the quiet switch above did not trigger the tab-change handling.
    PageCtrlChange();
  } else {
    // No document is left to show rows or pictures of.
    ItemBox->clear();
    EmptyTexturePane();
    ShowTabStatus();  // nothing about a closed tab stays
  }
}

// ---- the tab change

void TAppForm::PageCtrlChange() {
  // Runs even with no tabs, so the status bar clears. Show and Hide accept null because SfxMemo
  // and AnimView exist only after first use. The chosen menu is stored as the "popup" property of
  // ItemBox. Extensions not listed below leave the controls as they are.
  ShowTabStatus();
  if (TabCount() == 0) return;
  const QString Ext = ActiveDocExt();
  const int Slot = ActiveSlot();
  auto Show = [](QWidget* W) { if (W) W->show(); };
  auto Hide = [](QWidget* W) { if (W) W->hide(); };
  auto SetPopup = [this](QMenu* M) { ItemBox->setProperty("popup", QVariant::fromValue(M)); };
  if (Ext == QLatin1String(".img")) {
    ItemBox->setFixedWidth(129);
    Show(ItemBox), Show(Image), Show(DrawControl);
    Hide(AnimView), Hide(SfxMemo);
    ItemBox->clear();
    SetPopup(TextureMenu);
  } else if (Ext == QLatin1String(".raw")) {
    Show(SfxMemo);
    Hide(ItemBox), Hide(Image), Hide(DrawControl), Hide(AnimView);
  } else if (Ext == QLatin1String(".ifp")) {
    Show(AnimView);
    TTabSheet* Sheet = ActiveSheet();
    // The shared box moves only when another tab holds it, so switching back and forth does not
    // rebuild it.
    if (AnimBox->parentWidget() != Sheet) {
      ParkAnimBox();
      Sheet->Place(AnimBox);
    }
    AnimBox->show();
    Hide(ItemBox), Hide(Image), Hide(DrawControl), Hide(SfxMemo);
    ShowAnimTree();
  } else if (Ext == QLatin1String(".col")) {
    Hide(ItemBox), Hide(Image), Hide(DrawControl), Hide(AnimView), Hide(SfxMemo);
  } else if (Ext == QLatin1String(".gxt")) {
    // Each GXT tab shows its own memo, looked up by slot.
    Show(GxtMemos[Slot].data());
    ItemBox->setFixedWidth(119);
    Show(ItemBox);
    Hide(Image), Hide(DrawControl), Hide(SfxMemo), Hide(AnimView);
    SetPopup(GXTPopupMenu);
    ShowGxtTables();
  } else if (Ext == QLatin1String(".txd")) {
    ItemBox->setFixedWidth(129);
    Show(ItemBox), Show(Image), Show(DrawControl);
    Hide(SfxMemo), Hide(AnimView);
    ItemBox->clear();
    // A .txd tab whose dictionary was not created leaves the list empty.
    if (TxdDocs[Slot]) ListTextures();
    SetPopup(TextureMenu);
  } else if (Ext == QLatin1String(".dff")) {
    Hide(ItemBox), Hide(Image), Hide(DrawControl), Hide(AnimView), Hide(SfxMemo);
  }
}

// ---- shared controls made on first use

void TAppForm::EnsureSfxMemo() {
  // Created once and shared by every sound tab. Inserting at count() - 1 keeps the strip's last
  // layout item at the bottom, and the stretch factor of 1 gives the memo the spare height.
  if (SfxMemo) return;
  SfxMemo = new QPlainTextEdit(LeftStrip);
  SfxMemo->setObjectName(QStringLiteral("SfxMemo"));
  SfxMemo->setFixedWidth(128);
  SfxMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SfxMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SfxMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* L = static_cast<QVBoxLayout*>(LeftStrip->layout());
  L->insertWidget(L->count() - 1, SfxMemo, 1);
}

void TAppForm::EnsureAnimView() {
  // Created once and shared by all animation tabs, placed in the strip like SfxMemo.
  if (AnimView) return;
  AnimView = new QTreeWidget(LeftStrip);
  AnimView->setObjectName(QStringLiteral("AnimView"));
  AnimView->setFixedWidth(128);
  AnimView->setHeaderHidden(true);
  // Frame nodes lie three levels deep in a narrow strip: a small indent, and
  // a column as wide as its longest text with a scroll bar, so no time is cut.
  AnimView->setIndentation(12);
  AnimView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  AnimView->header()->setStretchLastSection(false);
  // A change of the current node loads that node, guarded, and then asks for an update.
  connect(AnimView, &QTreeWidget::currentItemChanged, this, [this] {
    RunGuarded([this] { AnimViewChange(); });
    ScheduleUpdate();
  });
  auto* L = static_cast<QVBoxLayout*>(LeftStrip->layout());
  L->insertWidget(L->count() - 1, AnimView, 1);
}

// ---- the archive list view

void TAppForm::CreateFileListView(int N) {
  // N only makes the object name unique. Tag ties the view to the sheet's slot, so
  // FileListViewData reads rows from that tab's document.
  TTabSheet* Sheet = ActiveSheet();
  auto* V = new TFileListView(Sheet, &ImageList, &LargeList);
  V->setObjectName(QStringLiteral("flv") + QString::number(N));
  V->Tag = Sheet->Tag;
  const TColor C = ColorOrBlack(FileListColorName());
  V->SetColors(ColorToQColor(C, palette()), FileListFont());
  V->OnData = [this](TFileListView* Sender, int Row, TListItem& Item) { FileListViewData(Sender, Row, Item); };
  V->OnSelectItem = [this](TFileListView* Sender, int Row, bool Selected) {
    RunGuarded([&] { FileListViewSelectItem(Sender, Row, Selected); });
  };
  V->OnSelectionChanged = [this] { ScheduleUpdate(); };
  V->SetPopupMenu(EditPMenu);
  Sheet->ListView = V;
  Sheet->Place(V);
}

void TAppForm::FillColRow(int Slot, int Row, TListItem& Item) {
  TCollEntry E;
  ColDocs[Slot]->GetEntry(Row, E);
  Item.Caption = Latin1(E.TrimmedName()) + QStringLiteral(".col");
  Item.SubItems[0] = QStringLiteral(".col");
  // The entry size plus 8 is shown in bytes: a Size() of 120 shows as "128 b".
  Item.SubItems[1] = QString::number(static_cast<uint64_t>(E.Size()) + 8) + QStringLiteral(" b");
  Item.SubItems[2] = QString::number(E.Index);
  Item.ImageIndex = KindImage(Item.SubItems[0]);
}

void TAppForm::FillSoundRow(int Slot, int Row, TListItem& Item) {
  TSoundEntry E;
  SfxDocs[Slot]->GetEntry(Row, E);
  Item.Caption = Latin1(E.Name);
  Item.SubItems[0] = Latin1(ExtractFileExt8(E.Name));
  // Integer division by 1024 rounds down: 1500 bytes shows as "1 kb", and anything under 1024
  // shows as "0 kb".
  Item.SubItems[1] = QString::number(E.Size / 1024) + QStringLiteral(" kb");
  Item.SubItems[2] = QString::number(E.Index);
  Item.ImageIndex = KindImage(Item.SubItems[0]);
}

void TAppForm::FileListViewData(TFileListView* Sender, int Row, TListItem& Item) {
  // The rows come from the view's own tab; that is the active tab whenever
  // the view is drawn.
  int Slot = Sender ? Sender->Tag : ActiveSlot();
  if (Slot < 0 || Slot >= MaxDocuments) return;
  if (ImgDocs[Slot]) FillImgRow(*ImgDocs[Slot], Row, Item);
  else if (ColDocs[Slot]) FillColRow(Slot, Row, Item);
  else if (ImgV2Docs[Slot]) FillImgRow(*ImgV2Docs[Slot], Row, Item);
  else if (SfxDocs[Slot]) FillSoundRow(Slot, Row, Item);
}

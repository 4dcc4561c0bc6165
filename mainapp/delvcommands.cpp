// The archive entry commands: search, add, extract, rename, duplicate,
// replace, delete, select all, rebuild, play, go to, open, copy and paste,
// the list view styles, and the two listing reports.
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

#include "delvunit.h"
#include "entryname.h"
#include "gotofrm.h"
#include "prompts.h"
#include "reports.h"
#include "savefile.h"
#include "shellopen.h"

namespace {

std::string Bytes8(const QString& S) { return S.toLatin1().toStdString(); }

QString Latin1(const std::string& S) { return QString::fromLatin1(S.data(), static_cast<qsizetype>(S.size())); }

// The archive of the active slot, by kind; at most one is set.
struct TActive {
  TIMGV2Archive* ImgV2 = nullptr;
  TIMGArchive* Img = nullptr;
  TSoundArchive* Sfx = nullptr;
  TCollArchive* Col = nullptr;
  TFileListView* View = nullptr;
  bool IsImg() const { return ImgV2 || Img; }
  bool Any() const { return ImgV2 || Img || Sfx || Col; }
  int Count() const {
    if (ImgV2) return ImgV2->GetCount();
    if (Img) return Img->GetCount();
    if (Sfx) return Sfx->GetCount();
    if (Col) return Col->GetCount();
    return 0;
  }
  int SelCount() const { return View ? View->SelCount() : 0; }
  // Sets the list's row count to the archive's.
  void Recount() const {
    if (View) View->SetRowCount(Count());
  }
  void Repaint() const {
    if (View) View->Repaint();
  }
};

TActive ActiveOf(const TAppForm& F) {
  TActive A;
  if (F.TabCount() == 0) return A;
  const int S = F.ActiveSlot();
  A.ImgV2 = F.ImgV2Docs[S].get();
  A.Img = F.ImgDocs[S].get();
  A.Sfx = F.SfxDocs[S].get();
  A.Col = F.ColDocs[S].get();
  A.View = F.ActiveListView();
  return A;
}

// Lets the window repaint (the progress bar above all) during a long copy,
// without taking user input, and keeps the window from being closed under it.
class TBusyWindow : public QObject {
 public:
  explicit TBusyWindow(QWidget* W) : W_(W) {
    W_->installEventFilter(this);
    Clock_.start();
  }
  ~TBusyWindow() override { W_->removeEventFilter(this); }
  void Tick() {
    if (Clock_.elapsed() < 40) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Clock_.restart();
  }
  bool eventFilter(QObject* O, QEvent* E) override {
    if (O == W_ && E->type() == QEvent::Close) {
      E->ignore();
      return true;
    }
    return false;
  }

 private:
  QWidget* W_;
  QElapsedTimer Clock_;
};

// Raises the create error for a path that names a file an open document holds.
void RefuseHeldFile(const std::string& Path, const std::vector<TFileIdentity>& Held) {
  const TFileIdentity Target = FileIdentityOf(Path);
  for (const TFileIdentity& H : Held)
    if (Target == H) throw EFCreateError(Path, "The file is open in Delvane.");
}

// Creates Path (not following a symbolic link there) and fills it; a file
// that could not be filled is removed again. A file that an open document
// holds is never emptied.
template <class TFill>
void WriteNewFile(const std::string& Path, const std::vector<TFileIdentity>& Held, TFill Fill) {
  RefuseHeldFile(Path, Held);
  TFileStream Out(Path, fmCreate | fmNoFollow);
  try {
    Fill(Out);
  } catch (...) {
    ::unlink(Path.c_str());
    throw;
  }
}

// The private folder into which Open writes the entries it opens; it lives
// for the run and is removed at its end.
QTemporaryDir& OpenFolder() {
  static QTemporaryDir Dir(QDir::tempPath() + QStringLiteral("/delv-open-XXXXXX"));
  if (!Dir.isValid()) throw EFCreateError(Bytes8(Dir.path()), "No temporary folder can be made for opened entries.");
  return Dir;
}

// The bar runs from 0 to Max. A range of 0 to 0 would show Qt's busy
// indicator, so a single step gets a range of 0 to 1.
void StartProgress(QProgressBar* Bar, int Max) {
  Bar->setRange(0, std::max(Max, 1));
  Bar->setValue(0);
}

void SetProgress(QProgressBar* Bar, int Value) { Bar->setValue(std::clamp(Value, 0, Bar->maximum())); }

void ScrollToAndSelect(TFileListView* V, int Row) {
  QPoint P = V->ItemPosition(Row);
  V->ScrollBy(P.x() - 40, P.y() - 40);
  V->SelectRow(Row);
}

}  // namespace

std::vector<TFileIdentity> TAppForm::OpenDocumentFiles() const {
  std::vector<TFileIdentity> Ids;
  auto Add = [&Ids](const TStream* S) {
    if (auto* F = dynamic_cast<const TFileStream*>(S)) Ids.push_back(F->Identity());
  };
  for (int S = 0; S < MaxDocuments; ++S) {
    if (ImgV2Docs[S]) Add(ImgV2Docs[S]->Stream.get());
    if (ImgDocs[S]) {
      Add(ImgDocs[S]->DirStream.get());
      Add(ImgDocs[S]->ImgStream.get());
    }
    if (SfxDocs[S]) {
      Add(SfxDocs[S]->SdtStream.get());
      Add(SfxDocs[S]->RawStream.get());
    }
    if (ColDocs[S]) Add(ColDocs[S]->Stream.get());
    if (TxdDocs[S]) Add(TxdDocs[S]->Stream.get());
    if (Gxt1Docs[S]) Add(Gxt1Docs[S]->Stream.get());
    if (Gxt2Docs[S]) Add(Gxt2Docs[S]->Stream.get());
    if (Gxt3Docs[S]) Add(Gxt3Docs[S]->Stream.get());
  }
  return Ids;
}

// ---- search

void TAppForm::SearchChange() {
  if (TabCount() == 0) return;
  TActive A = ActiveOf(*this);
  if (!A.View) return;
  const std::string Text = Bytes8(SearchText->text());
  // Each kind with names on its own; sound banks have no search.
  if (A.Col) {
    int I = A.Col->FindEntry(Text, true);
    if (I >= 0) ScrollToAndSelect(A.View, I);
  }
  if (A.ImgV2) {
    int I = A.ImgV2->FindEntry(Text, true);
    if (I >= 0) ScrollToAndSelect(A.View, I);
  }
  if (A.Img) {
    int I = A.Img->FindEntry(Text, true);
    if (I >= 0) ScrollToAndSelect(A.View, I);
  }
}

// ---- add

void TAppForm::actAddExecute() {
  TActive A = ActiveOf(*this);
  if (!A.Any()) return;
  const QString Ext = ActiveDocExt();
  if (A.Sfx && Ext == QLatin1String(".raw")) OpenDlg.Filter = QStringLiteral("*.wav|*.wav");
  else if (A.Col && Ext == QLatin1String(".col")) OpenDlg.Filter = QStringLiteral("*.col|*.col");
  else if (A.IsImg()) OpenDlg.Filter = QStringLiteral("*.*|*.*");
  else return;
  OpenDlg.FileName.clear();
  if (!OpenDlg.Execute()) return;
  AddFiles(OpenDlg.Files);
}

void TAppForm::AddFiles(const QStringList& Files) {
  TActive A = ActiveOf(*this);
  if (!A.Any() || Files.isEmpty()) return;
  const int Before = A.View ? A.View->RowCount() : 0;
  StartProgress(ProgressBar, static_cast<int>(Files.size()) - 1);
  TBusyWindow Busy(this);
  // The rows show what was added, also when a later file fails.
  struct TFinish {
    TAppForm* F;
    const TActive& A;
    int Before;
    ~TFinish() {
      A.Recount();
      // The rows added; a file that brings several stops the bar at its end.
      SetProgress(F->ProgressBar, A.View ? A.View->RowCount() - Before : 0);
      A.Repaint();
    }
  } Finish{this, A, Before};
  int Done = 0;
  for (const QString& Path : Files) {
    // Sources are only read.
    TFileStream Source(PathBytes(Path), fmOpenRead | fmShareDenyNone);
    if (A.IsImg()) {
      const std::string Name = PathBytes(QFileInfo(Path).fileName());
      if (A.ImgV2) A.ImgV2->AddFile(Name, Source);
      else A.Img->AddFile(Name, Source);
    } else if (A.Sfx) {
      A.Sfx->AddWave(Source);
    } else if (A.Col) {
      A.Col->AddChunk(Source);
    }
    SetProgress(ProgressBar, ++Done);
    Busy.Tick();
  }
}

// ---- extract

QString TAppForm::BrowseForFolder() {
  QString Dir = Prompts().BrowseFolder(this, QStringLiteral("Please specify a directory"), QString());
  if (Dir.isEmpty() || !QFileInfo(Dir).isDir()) return QString();
  return Dir;
}

void TAppForm::actExtractExecute() {
  TActive A = ActiveOf(*this);
  if (!A.Any() || A.SelCount() < 1) return;
  QString Folder = BrowseForFolder();
  if (Folder.isEmpty()) return;
  ExtractSelected(Folder);
}

void TAppForm::ExtractSelected(const QString& Folder) {
  TActive A = ActiveOf(*this);
  if (!A.Any() || !A.View) return;
  const std::string Dir = PathBytes(Folder);
  const std::vector<int> Rows = A.View->SelectedRows();
  if (Rows.empty()) return;
  StartProgress(ProgressBar, static_cast<int>(Rows.size()) - 1);
  TBusyWindow Busy(this);
  int Written = 0, Refused = 0;
  const std::vector<TFileIdentity> Held = OpenDocumentFiles();
  for (int Row : Rows) {
    std::string Name;
    if (A.ImgV2 || A.Img) {
      TIMGEntry E;
      if (A.ImgV2) A.ImgV2->GetEntry(Row, E);
      else A.Img->GetEntry(Row, E);
      Name = E.NameStr();
    } else if (A.Sfx) {
      TSoundEntry E;
      A.Sfx->GetEntry(Row, E);
      Name = E.Name;
    } else {
      TCollEntry E;
      A.Col->GetEntry(Row, E);
      Name = E.Name() + ".col";
    }
    // Only a plain name inside the chosen folder is written.
    const std::string Path = PathInFolder(Dir, Name);
    if (Path.empty()) {
      ++Refused;
      continue;
    }
    WriteNewFile(Path, Held, [&](TFileStream& Out) {
      if (A.ImgV2) A.ImgV2->ExtractToStream(Row, Out);
      else if (A.Img) A.Img->ExtractToStream(Row, Out);
      else if (A.Sfx) A.Sfx->ExportWave(Row, Out);
      else A.Col->ExtractToStream(Row, Out);
    });
    ++Written;
    SetProgress(ProgressBar, Written);
    Busy.Tick();
  }
  if (Refused > 0)
    SetStatusText(QStringLiteral("Extracted ") + QString::number(Written) + QStringLiteral(" of ") +
                  QString::number(Rows.size()) + QStringLiteral(" entries - ") + QString::number(Refused) +
                  QStringLiteral(" not written: their names cannot be used as file names"));
}

// ---- rename, duplicate, replace

void TAppForm::actRenameExecute() {
  TActive A = ActiveOf(*this);
  if (!(A.IsImg() || A.Col) || A.SelCount() != 1) return;
  const int Row = A.View->Selected();
  std::string Current;
  if (A.IsImg()) {
    TIMGEntry E;
    if (A.ImgV2) A.ImgV2->GetEntry(Row, E);
    else A.Img->GetEntry(Row, E);
    Current = E.NameStr();
  } else {
    TCollEntry E;
    A.Col->GetEntry(Row, E);
    Current = E.Name();
  }
  // Cancel gives the old name back, which is written unchanged.
  QString Answer = Prompts().InputBox(this, QStringLiteral("Rename"), QStringLiteral("Rename"), Latin1(Current));
  if (!Answer.isEmpty()) {
    if (A.ImgV2) A.ImgV2->Rename(Row, Bytes8(Answer));
    else if (A.Img) A.Img->Rename(Row, Bytes8(Answer));
    else A.Col->Rename(Row, Bytes8(Answer));
  }
  A.Repaint();
}

void TAppForm::actDuplicateExecute() {
  TActive A = ActiveOf(*this);
  if (!(A.IsImg() || A.Col) || A.SelCount() != 1) return;
  const int Row = A.View->Selected();
  if (A.ImgV2) A.ImgV2->Duplicate(Row);
  else if (A.Img) A.Img->Duplicate(Row);
  else A.Col->Duplicate(Row);
  A.Recount();
  A.Repaint();
}

void TAppForm::actReplaceExecute() {
  TActive A = ActiveOf(*this);
  if (!A.Any() || A.SelCount() != 1) return;
  const int Row = A.View->Selected();
  if (A.ImgV2)
    OpenDlg.Filter = QStringLiteral("*.ifp;*.col;*.dff,*.anm;*.dat*.txd|*.ifp;*.col;*.dff;*.anm;*.dat;*.txd");
  else if (A.Sfx)
    OpenDlg.Filter = QStringLiteral("*.wav|*.wav");
  // Version-1 archives and COL files keep the filter the dialog last had.
  if (OpenDlg.Execute()) {
    TFileStream Source(PathBytes(OpenDlg.FileName), fmOpenRead | fmShareDenyNone);
    if (A.IsImg()) {
      TIMGEntry E;
      if (A.ImgV2) A.ImgV2->GetEntry(Row, E);
      else A.Img->GetEntry(Row, E);
      const int64_t Room = int64_t(E.Size) * IMG_SECTOR;
      bool Replaced = false;
      if (Source.GetSize() < Room) {
        if (A.ImgV2) Replaced = A.ImgV2->ReplaceInPlace(Row, Source);
        else {
          A.Img->ReplaceInPlace(Row, Source);
          Replaced = true;
        }
      }
      if (!Replaced)
        SetStatusText(QStringLiteral("Not replaced: the file must be smaller than the ") + QString::number(Room) +
                      QStringLiteral(" bytes the entry ") + Latin1(E.NameStr()) + QStringLiteral(" holds"));
    } else if (A.Sfx) {
      A.Sfx->Replace(Row, Source);
    } else if (A.Col) {
      A.Col->Replace(Row, Source);
      if (A.Col->GetCount() != A.View->RowCount()) A.Recount();
    }
  }
  A.Repaint();
}

// ---- delete, select all, rebuild

void TAppForm::actDeleteExecute() {
  TActive A = ActiveOf(*this);
  if (!(A.IsImg() || A.Col)) return;
  if (Prompts().MessageBox(this, QStringLiteral("Warning !"), QStringLiteral("You seriusly want delete this files !"),
                           mtWarning, mbOK | mbCancel) != mrOk)
    return;
  DeleteSelected();
}

void TAppForm::DeleteSelected() {
  TActive A = ActiveOf(*this);
  if (!A.View || A.SelCount() == 0) return;
  const std::vector<int> Rows = A.View->SelectedRows();
  if (A.IsImg()) {
    for (int Row : Rows) {
      if (A.ImgV2) A.ImgV2->MarkDeleted(Row);
      else A.Img->MarkDeleted(Row);
    }
    if (A.ImgV2) A.ImgV2->CommitDeletions();
    else A.Img->CommitDeletions();
    A.Recount();
  } else if (A.Col) {
    // From the last row back, so the rows before stay where they are.
    for (auto It = Rows.rbegin(); It != Rows.rend(); ++It) A.Col->Delete(*It);
    A.Recount();
  }
  A.Repaint();
}

void TAppForm::actSelAllExecute() {
  TActive A = ActiveOf(*this);
  if (!A.View || A.View->RowCount() == 0) return;
  // Selecting every row must not preview every entry.
  actPreview->setChecked(false);
  PreviewEnabled = false;
  A.View->SelectAll();
}

void TAppForm::actRebuildExecute() {
  TActive A = ActiveOf(*this);
  if (!A.IsImg()) return;  // a COL archive has nothing to rebuild
  TIMGProgress& Hook = A.ImgV2 ? A.ImgV2->OnProgress : A.Img->OnProgress;
  StartProgress(ProgressBar, 1000);
  TBusyWindow Busy(this);
  Hook = [this, &Busy](int64_t Done, int64_t Total) {
    SetProgress(ProgressBar, Total > 0 ? static_cast<int>(Done * 1000 / Total) : 1000);
    Busy.Tick();
  };
  struct TUnhook {
    TIMGProgress& H;
    ~TUnhook() { H = nullptr; }
  } Unhook{Hook};
  if (A.ImgV2) A.ImgV2->Rebuild();
  else A.Img->Rebuild();
}

// ---- play

void TAppForm::actPlayExecute() {
  TActive A = ActiveOf(*this);
  if (!A.Sfx || A.SelCount() != 1) return;
  A.Sfx->Play(A.View->Selected());
}

void TAppForm::actAutoplayExecute() {
  // The action is checkable: triggering it has flipped its check mark, which
  // the selection handler reads.
}

// ---- go to

void TAppForm::actGotoExecute() {
  if (TabCount() == 0) return;
  auto* G = findChild<TGotoForm*>(QString(), Qt::FindDirectChildrenOnly);
  if (!G) G = new TGotoForm(this);
  G->show();
  G->raise();
  G->activateWindow();
}

// ---- open through the shell

void TAppForm::ActFileOpenExecute() {
  TActive A = ActiveOf(*this);
  if (!A.Img || !A.View) return;
  const int Row = A.View->Selected();
  if (Row < 0) return;
  TIMGEntry E;
  A.Img->GetEntry(Row, E);
  if (!IsPlainFileName(E.NameStr())) {
    SetStatusText(QStringLiteral("Not opened: the entry name cannot be used as a file name"));
    return;
  }
  if (OpenEntryFolder.isEmpty()) OpenEntryFolder = OpenFolder().path();
  const std::string Path = PathInFolder(PathBytes(OpenEntryFolder), E.NameStr());
  WriteNewFile(Path, OpenDocumentFiles(), [&](TFileStream& Out) { A.Img->ExtractToStream(Row, Out); });
  ShellOpenDocument(PathText(Path));
}

// ---- copy buffer

void TAppForm::actCopyExecute() {
  TActive A = ActiveOf(*this);
  if (!A.IsImg() || A.SelCount() != 1 || !CopyBuffer.Data) return;
  const int Row = A.View->Selected();
  TIMGEntry E;
  if (A.ImgV2) A.ImgV2->GetEntry(Row, E);
  else A.Img->GetEntry(Row, E);
  CopyBuffer.Data->Clear();
  CopyBuffer.Name = E.NameStr();
  // Whole sectors.
  if (A.ImgV2) A.ImgV2->ExtractToStream(Row, *CopyBuffer.Data);
  else A.Img->ExtractToStream(Row, *CopyBuffer.Data);
  CopyBuffer.Data->SetPosition(0);
}

void TAppForm::actPasteExecute() {
  TActive A = ActiveOf(*this);
  if (!A.IsImg() || !CopyBuffer.Data || CopyBuffer.Data->GetSize() == 0) return;
  CopyBuffer.Data->SetPosition(0);
  if (A.ImgV2) A.ImgV2->AddFile(CopyBuffer.Name, *CopyBuffer.Data);
  else A.Img->AddFile(CopyBuffer.Name, *CopyBuffer.Data);
  A.Recount();
}

// ---- view styles

namespace {

void SetStyle(TAppForm& F, TViewStyle Style, QAction* Own) {
  for (QAction* Act : {F.actViewIcon, F.actViewList, F.actViewSmallicon, F.actViewReport}) Act->setChecked(Act == Own);
  if (TFileListView* V = F.TabCount() > 0 ? F.ActiveListView() : nullptr) V->SetViewStyle(Style);
}

}  // namespace

void TAppForm::actViewIconExecute() { SetStyle(*this, vsIcon, actViewIcon); }
void TAppForm::actViewSmalliconExecute() { SetStyle(*this, vsSmallIcon, actViewSmallicon); }
void TAppForm::actViewListExecute() { SetStyle(*this, vsList, actViewList); }
void TAppForm::actViewReportExecute() { SetStyle(*this, vsReport, actViewReport); }

void TAppForm::Sort1Click() {}

// ---- listing reports

namespace {

std::vector<TReportRow> ListRows(TAppForm& F) {
  std::vector<TReportRow> Rows;
  TFileListView* V = F.TabCount() > 0 ? F.ActiveListView() : nullptr;
  if (!V) return Rows;
  Rows.reserve(static_cast<size_t>(V->RowCount()));
  for (int I = 0; I < V->RowCount(); ++I) {
    TListItem Item;
    F.FileListViewData(V, I, Item);
    Rows.push_back({Bytes8(Item.Caption), Bytes8(Item.SubItems[0]), Bytes8(Item.SubItems[1]), Bytes8(Item.SubItems[2])});
  }
  return Rows;
}

bool ReportTab(const TAppForm& F) {
  if (F.TabCount() == 0) return false;
  QString Ext = F.ActiveDocExt();
  return Ext == QLatin1String(".img") || Ext == QLatin1String(".raw");
}

void SaveReport(TAppForm& F, const QString& Filter, std::string (*Build)(const std::vector<TReportRow>&)) {
  if (!ReportTab(F)) return;
  TFileListView* V = F.ActiveListView();
  if (V && V->RowCount() > 0) F.SaveDlg.Filter = Filter;
  // A report replaces an existing file without a question.
  const bool Confirm = F.SaveDlg.ConfirmOverwrite;
  F.SaveDlg.ConfirmOverwrite = false;
  const bool Chosen = F.SaveDlg.Execute();
  F.SaveDlg.ConfirmOverwrite = Confirm;
  if (!Chosen) return;
  const std::string Path = PathBytes(F.SaveDlg.FileName);
  // Replacing a file that a tab reads from would cut that document off its file.
  RefuseHeldFile(Path, F.OpenDocumentFiles());
  // Built whole, then saved at once: a failure leaves no partial report.
  const std::string Out = Build(ListRows(F));
  SaveFileWhole(Path, Out.data(), static_cast<int64_t>(Out.size()));
}

}  // namespace

void TAppForm::actSaveTextExecute() { SaveReport(*this, QStringLiteral("*.txt|*.txt"), &BuildTextReport); }

void TAppForm::actSaveHtmlExecute() { SaveReport(*this, QStringLiteral("*.html|*.html"), &BuildHtmlReport); }

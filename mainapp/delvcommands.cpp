// The archive entry commands: search, add, extract, rename, duplicate,
// replace, delete, select all, rebuild, play, go to, open, copy and paste,
// the list view styles, and the two listing reports.
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <memory>
#include <set>
#include <unistd.h>

#include "catchpoint.h"
#include "delvunit.h"
#include "entryname.h"
#include "gotofrm.h"
#include "prompts.h"
#include "reports.h"
#include "savefile.h"
#include "shellopen.h"

namespace {

// An 8-bit entry name as messages give it: "(no name)" for an empty one.
QString NameLabel(const std::string& Name) { return Name.empty() ? QStringLiteral("(no name)") : Latin1(Name); }

// The archive of the active slot, by kind; at most one is set.
struct TActive {
  TIMGV2Archive* ImgV2 = nullptr;
  TIMGArchive* Img = nullptr;
  TSoundArchive* Sfx = nullptr;
  TCollArchive* Col = nullptr;
  TFileListView* View = nullptr;
  TTabSheet* Sheet = nullptr;
  bool IsImg() const { return ImgV2 || Img; }
  // The tab's files may not be written: the commands that write do nothing.
  bool ReadOnly() const { return Sheet && Sheet->ReadOnly; }
  std::string FileName() const {
    if (ImgV2) return ImgV2->FileName;
    if (Img) return Img->FileName;
    if (Sfx) return Sfx->FileName;
    return Col ? Col->FileName : std::string();
  }
  // The 8-bit name a row's entry is written under (Extract, Open).
  std::string EntryFileName(int Row) const {
    if (IsImg()) {
      TIMGEntry E;
      if (ImgV2) ImgV2->GetEntry(Row, E);
      else Img->GetEntry(Row, E);
      return E.NameStr();
    }
    if (Sfx) {
      TSoundEntry E;
      Sfx->GetEntry(Row, E);
      return E.Name;
    }
    TCollEntry E;
    Col->GetEntry(Row, E);
    return E.Name() + ".col";
  }
  // The entry's name as messages give it.
  QString Label(int Row) const {
    std::string N = EntryFileName(Row);
    if (Col) {
      TCollEntry E;
      Col->GetEntry(Row, E);
      if (E.Name().empty()) N.clear();
    }
    return NameLabel(N);
  }
  int64_t Length(int Row) const {
    return ImgV2 ? ImgV2->DataLength(Row) : Img ? Img->DataLength(Row) : Sfx ? Sfx->DataLength(Row) : Col->DataLength(Row);
  }
  int64_t Held(int Row) const {
    return ImgV2 ? ImgV2->DataHeld(Row) : Img ? Img->DataHeld(Row) : Sfx ? Sfx->DataHeld(Row) : Col->DataHeld(Row);
  }
  void Extract(int Row, TStream& Dest, bool Short) const {
    if (ImgV2) ImgV2->ExtractToStream(Row, Dest, Short);
    else if (Img) Img->ExtractToStream(Row, Dest, Short);
    else if (Sfx) Sfx->ExportWave(Row, Dest, Short);
    else Col->ExtractToStream(Row, Dest, Short);
  }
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
  A.Sheet = F.ActiveSheet();
  return A;
}

}  // namespace

QString Count(int64_t N, const char* One, const char* Many) {
  return QString::number(N) + QLatin1Char(' ') + QString::fromLatin1(N == 1 ? One : Many);
}

namespace {

// Sizes as the status texts give them: "24 kB", "937.6 MB".
QString SizeText(int64_t Bytes) {
  if (Bytes < (int64_t(1) << 20)) return QString::number((Bytes + 1023) / 1024) + QStringLiteral(" kB");
  return QString::number(double(Bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MB");
}

// The first line of an error, for the status text (the box shows the rest).
QString FirstLine(const std::exception& E) { return QString::fromLocal8Bit(E.what()).section(QLatin1Char('\n'), 0, 0); }

}  // namespace

void Reporting(TAppForm& F, const QString& Failed, const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const std::exception& E) {
    // A refusal that says what was not done stands as it is.
    const QString Line = FirstLine(E);
    F.SetStatusText(Line.startsWith(Failed + QStringLiteral(": ")) ? Line : Failed + QStringLiteral(": ") + Line);
    throw;
  }
}

namespace {

// A typed name as an entry name: Latin-1 characters only (entry names are
// 8-bit), and nothing Extract would refuse as a file name.
bool EntryNameOf(const QString& Text, std::string& Name) {
  std::string L;
  if (!Utf8ToLatin1(Text.toUtf8().toStdString(), L)) return false;
  if (L == "." || L == ".." || L.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
  Name = L;
  return true;
}

const char* const kNameRule =
    "An entry name holds only Latin-1 characters (letters with accents such as \"\xC3\xA9\" are fine; \"\xE2\x82\xAC\" or "
    "Cyrillic letters are not) and no \"/\" or \"\\\".";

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

// Writes Path whole, as SaveFileWhole does; a file that an open document
// holds is never replaced.
template <class TFill>
void WriteNewFile(const std::string& Path, const std::vector<TFileIdentity>& Held, TFill Fill) {
  RefuseHeldFile(Path, Held);
  SaveFileWhole(Path, Fill);
}

// The private folder into which Open writes the entries it opens; it lives
// for the run and is removed at its end.
QTemporaryDir& OpenFolder() {
  static QTemporaryDir Dir(QDir::tempPath() + QStringLiteral("/delv-open-XXXXXX"));
  if (!Dir.isValid()) throw EFCreateError(Bytes8(Dir.path()), "No temporary folder can be made for opened entries.");
  return Dir;
}

// The bar runs from 0 to Max while a command works, shown; afterwards it is
// empty and hidden, so the status text has the bar's width. A range of 0 to
// 0 would show Qt's busy indicator, so a single step gets a range of 0 to 1.
class TProgress {
 public:
  TProgress(QProgressBar* Bar, int Max) : Bar_(Bar) {
    Bar_->setRange(0, std::max(Max, 1));
    Bar_->setValue(0);
    Bar_->show();
  }
  ~TProgress() {
    Bar_->setValue(Bar_->minimum());
    Bar_->hide();
  }
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

 private:
  QProgressBar* Bar_;
};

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

void TAppForm::CheckNotHeld(const std::string& Path) const { RefuseHeldFile(Path, OpenDocumentFiles()); }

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
  if (!A.Any() || A.ReadOnly()) return;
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
  if (!A.Any() || Files.isEmpty() || A.ReadOnly()) return;
  const QString Archive = FileNameOf(PathText(A.FileName()));
  // Entry names come from the file names, converted to Latin-1; every name is
  // checked before anything is added.
  std::vector<std::string> Names(static_cast<size_t>(Files.size()));
  if (A.IsImg()) {
    QStringList Bad;
    for (qsizetype I = 0; I < Files.size(); ++I) {
      const QString N = QFileInfo(Files[I]).fileName();
      if (!EntryNameOf(N, Names[size_t(I)]) || Names[size_t(I)].empty()) Bad << QLatin1Char('"') + N + QLatin1Char('"');
    }
    if (!Bad.isEmpty()) {
      SetStatusText(QStringLiteral("Nothing added: ") + Count(Bad.size(), "file name", "file names") +
                    QStringLiteral(" cannot be entry names"));
      throw Exception(("Nothing was added to \"" + A.FileName() + "\": these file names cannot be entry names: ") +
                      Bad.join(QStringLiteral(", ")).toLocal8Bit().toStdString() + ". " + kNameRule);
    }
  }
  // The bar moves by bytes: a big file after small ones takes its share of it.
  std::vector<int64_t> Sizes;
  int64_t Total = 0, Added = 0;
  for (const QString& Path : Files) Total += Sizes.emplace_back(std::max<int64_t>(0, FileSizeOf(PathBytes(Path))));
  constexpr int kSteps = 1000;
  TProgress Bar(ProgressBar, kSteps);
  TBusyWindow Busy(this);
  // The rows show what was added, also when a later file fails.
  struct TFinish {
    const TActive& A;
    ~TFinish() {
      A.Recount();
      A.Repaint();
    }
  } Finish{A};
  int Done = 0;
  for (const QString& Path : Files) {
    Reporting(*this,
              QStringLiteral("Added ") + QString::number(Done) + QStringLiteral(" of ") +
                  Count(Files.size(), "file", "files") + QStringLiteral(" to ") + Archive + QStringLiteral(": ") +
                  QFileInfo(Path).fileName() + QStringLiteral(" could not be added"),
              [&] {
                // Sources are only read.
                TFileStream Source(PathBytes(Path), fmOpenRead | fmShareDenyNone);
                if (A.ImgV2) A.ImgV2->AddFile(Names[size_t(Done)], Source);
                else if (A.Img) A.Img->AddFile(Names[size_t(Done)], Source);
                else if (A.Sfx) A.Sfx->AddWave(Source);
                else if (A.Col) A.Col->AddChunk(Source);
              });
    Added += Sizes[size_t(Done++)];
    SetProgress(ProgressBar, Total > 0 ? static_cast<int>(Added * kSteps / Total)
                                       : static_cast<int>(Done * kSteps / Files.size()));
    Busy.Tick();
  }
  SetStatusText(QStringLiteral("Added ") + Count(Done, "file", "files") + QStringLiteral(" to ") + Archive);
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

// At most this many lines name entries in the closing message.
constexpr int kListedLines = 20;

void AddLines(QString& Text, const QString& Head, const QStringList& Lines) {
  if (Lines.isEmpty()) return;
  Text += QStringLiteral("\n\n") + Head;
  for (qsizetype I = 0; I < Lines.size() && I < kListedLines; ++I) Text += QStringLiteral("\n  ") + Lines[I];
  if (Lines.size() > kListedLines)
    Text += QStringLiteral("\n  ... and ") + QString::number(Lines.size() - kListedLines) + QStringLiteral(" more");
}

void TAppForm::ExtractSelected(const QString& Folder) {
  TActive A = ActiveOf(*this);
  if (!A.Any() || !A.View) return;
  const std::string Dir = PathBytes(Folder);
  const std::vector<int> Rows = A.View->SelectedRows();
  if (Rows.empty()) return;
  const QString Archive = PathText(A.FileName());
  // Entries whose data the file holds only in part: one question for all.
  int Partial = 0;
  for (int Row : Rows) {
    const int64_t L = A.Length(Row), H = A.Held(Row);
    if (H > 0 && H < L) ++Partial;
  }
  bool Short = false;
  if (Partial > 0)
    Short = Prompts().MessageBox(this, QStringLiteral("Extract"),
                                 Count(Partial, "selected entry reaches", "selected entries reach") +
                                     QStringLiteral(" past the end of \"") + Archive +
                                     QStringLiteral("\": the file is cut short.\n\nWrite what the file holds of ") +
                                     (Partial == 1 ? QStringLiteral("it as a shorter file?") : QStringLiteral("them as shorter files?")),
                                 mtConfirmation, mbYes | mbNo) == mrYes;

  TProgress Bar(ProgressBar, static_cast<int>(Rows.size()) - 1);
  TBusyWindow Busy(this);
  const std::vector<TFileIdentity> Held = OpenDocumentFiles();
  std::set<std::string> Taken;
  QStringList NotWritten, Renamed;
  int Written = 0, Done = 0;
  bool ReadFailed = false, WriteFailed = false;
  for (int Row : Rows) {
    const std::string Name8 = A.EntryFileName(Row);
    const QString Label = A.Label(Row);
    auto Fail = [&](const QString& Why, bool Read) {
      NotWritten << Label + QStringLiteral(": ") + Why;
      (Read ? ReadFailed : WriteFailed) = true;
    };
    // Files get the UTF-8 form of the Latin-1 name, and only a plain name
    // inside the chosen folder is written.
    const std::string Name = Latin1ToUtf8(Name8);
    const int64_t L = A.Length(Row), H = A.Held(Row);
    if (!IsPlainFileName(Name)) {
      Fail(QStringLiteral("its name cannot be used as a file name"), false);
    } else if (L > 0 && H == 0) {
      Fail(QStringLiteral("its data lie past the end of the archive"), true);
    } else if (H < L && !Short) {
      Fail(QStringLiteral("the archive holds only ") + QString::number(H) + QStringLiteral(" of its ") +
               QString::number(L) + QStringLiteral(" bytes"),
           true);
    } else {
      const std::string Unique = UniqueFileName(Name, Taken);
      try {
        WriteNewFile(PathInFolder(Dir, Unique), Held, [&](TFileStream& Out) { A.Extract(Row, Out, Short); });
        ++Written;
        if (Unique != Name) Renamed << Label + QStringLiteral(" as \"") + PathText(Unique) + QLatin1Char('"');
      } catch (const EReadError& E) {
        Fail(QString::fromLocal8Bit(E.what()), true);
      } catch (const std::exception& E) {
        Fail(QString::fromLocal8Bit(E.what()), false);
      }
    }
    SetProgress(ProgressBar, ++Done);
    Busy.Tick();
  }

  const int Failed = static_cast<int>(NotWritten.size());
  QString Status = Failed == 0 ? QStringLiteral("Extracted ") + Count(Written, "entry", "entries")
                               : QStringLiteral("Extracted ") + QString::number(Written) + QStringLiteral(" of ") +
                                     Count(static_cast<int64_t>(Rows.size()), "entry", "entries") + QStringLiteral(": ") +
                                     QString::number(Failed) + QStringLiteral(" could not be ") +
                                     (ReadFailed && WriteFailed ? QStringLiteral("read or written")
                                      : ReadFailed              ? QStringLiteral("read")
                                                                : QStringLiteral("written"));
  if (!Renamed.isEmpty()) Status += QStringLiteral(" - ") + QString::number(Renamed.size()) + QStringLiteral(" under another name");
  SetStatusText(Status);
  if (Failed == 0 && Renamed.isEmpty()) return;
  // One message at the end: what was written, and which were not and why.
  QString Text = QStringLiteral("Extracted ") + QString::number(Written) + QStringLiteral(" of ") +
                 Count(static_cast<int64_t>(Rows.size()), "entry", "entries") + QStringLiteral(" from \"") + Archive +
                 QStringLiteral("\" into \"") + Folder + QStringLiteral("\".");
  AddLines(Text, QStringLiteral("Not written:"), NotWritten);
  AddLines(Text, QStringLiteral("Written under another name (another selected entry has the same name):"), Renamed);
  Prompts().MessageBox(this, QStringLiteral("Extract"), Text, Failed ? mtWarning : mtInformation, mbOK);
}

// ---- rename, duplicate, replace

void TAppForm::actRenameExecute() {
  TActive A = ActiveOf(*this);
  if (!(A.IsImg() || A.Col) || A.SelCount() != 1 || A.ReadOnly()) return;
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
    std::string Name;
    if (!EntryNameOf(Answer, Name)) {
      SetStatusText(QStringLiteral("Not renamed: \"") + Answer + QStringLiteral("\" cannot be an entry name"));
      throw Exception(("Not renamed: \"" + Answer.toLocal8Bit().toStdString() + "\" cannot be an entry name. ") + kNameRule);
    }
    Reporting(*this, QStringLiteral("Not renamed"), [&] {
      if (A.ImgV2) A.ImgV2->Rename(Row, Name);
      else if (A.Img) A.Img->Rename(Row, Name);
      else A.Col->Rename(Row, Name);
    });
    const std::string Stored = A.IsImg() ? A.EntryFileName(Row) : Name.substr(0, COL_NAME_LEN);
    SetStatusText(Stored == Current ? QStringLiteral("Kept the name ") + NameLabel(Current)
                                    : QStringLiteral("Renamed ") + NameLabel(Current) + QStringLiteral(" to ") +
                                          NameLabel(Stored));
  }
  A.Repaint();
}

void TAppForm::actDuplicateExecute() {
  TActive A = ActiveOf(*this);
  if (!(A.IsImg() || A.Col) || A.SelCount() != 1 || A.ReadOnly()) return;
  const int Row = A.View->Selected();
  const QString Label = A.Label(Row);
  Reporting(*this, QStringLiteral("Not duplicated"), [&] {
    if (A.ImgV2) A.ImgV2->Duplicate(Row);
    else if (A.Img) A.Img->Duplicate(Row);
    else A.Col->Duplicate(Row);
  });
  A.Recount();
  A.Repaint();
  SetStatusText(QStringLiteral("Duplicated ") + Label);
}

void TAppForm::actReplaceExecute() {
  TActive A = ActiveOf(*this);
  if (!A.Any() || A.SelCount() != 1 || A.ReadOnly()) return;
  const int Row = A.View->Selected();
  if (A.ImgV2)
    OpenDlg.Filter = QStringLiteral("*.ifp;*.col;*.dff,*.anm;*.dat*.txd|*.ifp;*.col;*.dff;*.anm;*.dat;*.txd");
  else if (A.Sfx)
    OpenDlg.Filter = QStringLiteral("*.wav|*.wav");
  // Version-1 archives and COL files keep the filter the dialog last had.
  if (OpenDlg.Execute()) {
    const QString Label = A.Label(Row);
    bool Replaced = true;
    Reporting(*this, QStringLiteral("Not replaced"), [&] {
      TFileStream Source(PathBytes(OpenDlg.FileName), fmOpenRead | fmShareDenyNone);
      if (A.IsImg()) {
        TIMGEntry E;
        if (A.ImgV2) A.ImgV2->GetEntry(Row, E);
        else A.Img->GetEntry(Row, E);
        const int64_t Room = int64_t(E.Size) * IMG_SECTOR;
        Replaced = false;
        if (Source.GetSize() < Room) {
          if (A.ImgV2) Replaced = A.ImgV2->ReplaceInPlace(Row, Source);
          else {
            A.Img->ReplaceInPlace(Row, Source);
            Replaced = true;
          }
        }
        if (!Replaced)
          SetStatusText(QStringLiteral("Not replaced: the file must be smaller than the ") + QString::number(Room) +
                        QStringLiteral(" bytes the entry ") + NameLabel(E.NameStr()) + QStringLiteral(" holds"));
      } else if (A.Sfx) {
        A.Sfx->Replace(Row, Source);
      } else if (A.Col) {
        A.Col->Replace(Row, Source);
        if (A.Col->GetCount() != A.View->RowCount()) A.Recount();
      }
    });
    if (Replaced) SetStatusText(QStringLiteral("Replaced ") + Label);
  }
  A.Repaint();
}

// ---- delete, select all, rebuild

void TAppForm::actDeleteExecute() {
  TActive A = ActiveOf(*this);
  if (!(A.IsImg() || A.Col) || A.ReadOnly()) return;
  if (Prompts().MessageBox(this, QStringLiteral("Warning !"), QStringLiteral("You seriusly want delete this files !"),
                           mtWarning, mbOK | mbCancel) != mrOk)
    return;
  DeleteSelected();
}

void TAppForm::DeleteSelected() {
  TActive A = ActiveOf(*this);
  if (!A.View || A.SelCount() == 0 || A.ReadOnly()) return;
  const std::vector<int> Rows = A.View->SelectedRows();
  int Deleted = 0;
  struct TFinish {
    const TActive& A;
    ~TFinish() {
      A.Recount();
      A.Repaint();
    }
  } Finish{A};
  Reporting(*this, QStringLiteral("Not deleted"), [&] {
    if (A.IsImg()) {
      for (int Row : Rows) {
        if (A.ImgV2) A.ImgV2->MarkDeleted(Row);
        else A.Img->MarkDeleted(Row);
      }
      if (A.ImgV2) A.ImgV2->CommitDeletions();
      else A.Img->CommitDeletions();
      Deleted = static_cast<int>(Rows.size());
    } else if (A.Col) {
      // From the last row back, so the rows before stay where they are.
      for (auto It = Rows.rbegin(); It != Rows.rend(); ++It, ++Deleted) A.Col->Delete(*It);
    }
  });
  SetStatusText(QStringLiteral("Deleted ") + Count(Deleted, "entry", "entries"));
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
  if (!A.IsImg() || A.ReadOnly()) return;  // a COL archive has nothing to rebuild
  auto Size = [&] {
    return A.ImgV2 ? A.ImgV2->Stream->GetSize() : A.Img->ImgStream->GetSize() + A.Img->DirStream->GetSize();
  };
  const int64_t Before = Size();
  TIMGProgress& Hook = A.ImgV2 ? A.ImgV2->OnProgress : A.Img->OnProgress;
  TProgress Bar(ProgressBar, 1000);
  TBusyWindow Busy(this);
  Hook = [this, &Busy](int64_t Done, int64_t Total) {
    SetProgress(ProgressBar, Total > 0 ? static_cast<int>(Done * 1000 / Total) : 1000);
    Busy.Tick();
  };
  struct TUnhook {
    TIMGProgress& H;
    ~TUnhook() { H = nullptr; }
  } Unhook{Hook};
  Reporting(*this, QStringLiteral("Not rebuilt"), [&] {
    if (A.ImgV2) A.ImgV2->Rebuild();
    else A.Img->Rebuild();
  });
  const int64_t After = Size();
  SetStatusText(QStringLiteral("Rebuilt: ") + SizeText(After) + QStringLiteral(", ") +
                SizeText(std::max<int64_t>(0, Before - After)) + QStringLiteral(" freed"));
}

// ---- play

void TAppForm::actPlayExecute() {
  TActive A = ActiveOf(*this);
  if (!A.Sfx || A.SelCount() != 1) return;
  PlaySound(*A.Sfx, A.View->Selected());
}

void TAppForm::PlaySound(TSoundArchive& Bank, int Index) {
  const std::string Why = Bank.Play(Index);
  if (!Why.empty()) SetStatusText(QStringLiteral("Not played: ") + QString::fromLocal8Bit(Why.c_str()));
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
  // The file gets the UTF-8 form of the Latin-1 name.
  const std::string Name = Latin1ToUtf8(E.NameStr());
  if (!IsPlainFileName(Name)) {
    SetStatusText(QStringLiteral("Not opened: the entry name cannot be used as a file name"));
    return;
  }
  if (OpenEntryFolder.isEmpty()) OpenEntryFolder = OpenFolder().path();
  const std::string Path = PathInFolder(PathBytes(OpenEntryFolder), Name);
  Reporting(*this, QStringLiteral("Not opened"), [&] {
    WriteNewFile(Path, OpenDocumentFiles(), [&](TFileStream& Out) { A.Img->ExtractToStream(Row, Out); });
  });
  // The opener's answer comes later; the window goes on meanwhile, and the
  // answer goes to the tab it is about.
  const QString File = PathText(Name), Folder = OpenEntryFolder, Label = NameLabel(E.NameStr());
  QPointer<TAppForm> Self(this);
  QPointer<TTabSheet> Sheet(A.Sheet);
  auto NotOpened = [Self, Sheet, File, Folder] {
    if (!Self) return;
    if (Sheet) Self->SetStatusTextOf(Sheet, QStringLiteral("Not opened: no program on this desktop opens ") + File);
    ShowMessage(QStringLiteral("No program on this desktop is set up to open \"") + File +
                QStringLiteral("\".\n\nThe entry was written to the folder \"") + Folder +
                QStringLiteral("\"; open it from there with a program of your choice. The folder is removed when Delvane ends."));
  };
  auto Answer = [Self, Sheet, Label, NotOpened](bool Opened) {
    RunGuarded([&] {
      if (!Opened) NotOpened();
      else if (Self && Sheet)
        Self->SetStatusTextOf(Sheet, QStringLiteral("Opened ") + Label + QStringLiteral(" with the desktop's program"));
    });
  };
  SetStatusText(QStringLiteral("Opening ") + Label + QStringLiteral(" with the desktop's program"));
  if (!ShellOpenDocument(PathText(Path), Answer)) NotOpened();
}

// ---- copy buffer

void TAppForm::actCopyExecute() {
  TActive A = ActiveOf(*this);
  if (!A.IsImg() || A.SelCount() != 1 || !CopyBuffer.Data) return;
  const int Row = A.View->Selected();
  TIMGEntry E;
  if (A.ImgV2) A.ImgV2->GetEntry(Row, E);
  else A.Img->GetEntry(Row, E);
  // Whole sectors, taken in full before they replace the last copy: a failed
  // Copy leaves that one for Paste.
  auto Data = std::make_unique<TMemoryStream>();
  Reporting(*this, QStringLiteral("Not copied"), [&] {
    if (A.ImgV2) A.ImgV2->ExtractToStream(Row, *Data);
    else A.Img->ExtractToStream(Row, *Data);
  });
  Data->SetPosition(0);
  CopyBuffer.Data = std::move(Data);
  CopyBuffer.Name = E.NameStr();
  SetStatusText(QStringLiteral("Copied ") + NameLabel(E.NameStr()));
}

void TAppForm::actPasteExecute() {
  TActive A = ActiveOf(*this);
  if (!A.IsImg() || !CopyBuffer.Data || CopyBuffer.Data->GetSize() == 0 || A.ReadOnly()) return;
  CopyBuffer.Data->SetPosition(0);
  Reporting(*this, QStringLiteral("Not pasted"), [&] {
    if (A.ImgV2) A.ImgV2->AddFile(CopyBuffer.Name, *CopyBuffer.Data);
    else A.Img->AddFile(CopyBuffer.Name, *CopyBuffer.Data);
  });
  A.Recount();
  SetStatusText(QStringLiteral("Pasted ") + NameLabel(CopyBuffer.Name));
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

void SaveReport(TAppForm& F, const QString& Filter, std::string (*Build)(const std::vector<TReportRow>&),
                const QString& What) {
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
  Reporting(F, QStringLiteral("Not saved"), [&] {
    // Replacing a file that a tab reads from would cut that document off its file.
    F.CheckNotHeld(Path);
    // Built whole, then saved at once: a failure leaves no partial report.
    const std::string Out = Build(ListRows(F));
    SaveFileWhole(Path, Out.data(), static_cast<int64_t>(Out.size()));
  });
  F.SetStatusText(QStringLiteral("Saved the ") + What + QStringLiteral(" report: ") + F.SaveDlg.FileName);
}

}  // namespace

void TAppForm::actSaveTextExecute() {
  SaveReport(*this, QStringLiteral("*.txt|*.txt"), &BuildTextReport, QStringLiteral("text"));
}

void TAppForm::actSaveHtmlExecute() {
  SaveReport(*this, QStringLiteral("*.html|*.html"), &BuildHtmlReport, QStringLiteral("HTML"));
}

// Text tables: the memo of a GXT tab with its "[key] text" lines, the table
// list in the item box, and the table commands Add, Rename and Apply.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <unordered_map>

#include "delvunit.h"
#include "inifile.h"
#include "prompts.h"

namespace {

// One entry as a memo line shows it: the key as the line prints it, the
// text exactly as stored and, in the 16-bit layouts, its stored units.
struct TShownEntry {
  std::string Key;
  std::string Text;
  TGXTUnits Units;
};

QString MemoLine(const std::string& Key, const std::string& Text) {
  return QLatin1Char('[') + Latin1(Key) + QStringLiteral("] ") + Latin1(Text);
}

// Lines as the memo splits them: at CR LF, CR and LF.
QStringList SplitBreaks(const QString& S) {
  QStringList L;
  qsizetype Start = 0;
  for (qsizetype I = 0; I < S.size(); ++I) {
    const QChar C = S[I];
    if (C != QLatin1Char('\r') && C != QLatin1Char('\n')) continue;
    L << S.mid(Start, I - Start);
    if (C == QLatin1Char('\r') && I + 1 < S.size() && S[I + 1] == QLatin1Char('\n')) ++I;
    Start = I + 1;
  }
  L << S.mid(Start);
  return L;
}

// Every line of the memo, a last empty one included.
QStringList MemoBlocks(const QPlainTextEdit* Memo) {
  QStringList L;
  for (QTextBlock B = Memo->document()->begin(); B.isValid(); B = B.next()) L << B.text();
  return L;
}

// What the memo was last filled with, or last applied from: the table, its
// entries in order and the memo's lines at that moment. Lives as a child of
// the memo, so it goes with it.
class TMemoState : public QObject {
 public:
  explicit TMemoState(QObject* Memo) : QObject(Memo) { setObjectName(Name()); }
  static QString Name() { return QStringLiteral("GxtMemoState"); }
  int Table = -1;  // layouts 2 and 3: the table shown; -1 none
  std::vector<TShownEntry> Entries;
  QStringList Blocks;
};

TMemoState* StateOf(const QPlainTextEdit* Memo) {
  // The class has no meta-object of its own: found by name, checked by type.
  return Memo ? dynamic_cast<TMemoState*>(Memo->findChild<QObject*>(TMemoState::Name(), Qt::FindDirectChildrenOnly))
              : nullptr;
}

TMemoState* MakeState(QPlainTextEdit* Memo) {
  TMemoState* S = StateOf(Memo);
  return S ? S : new TMemoState(Memo);
}

// Fills the memo with Entries (Step runs after each line).
template <class TStep>
void FillMemo(QPlainTextEdit* Memo, int Table, std::vector<TShownEntry> Entries, TStep Step) {
  TMemoState* S = MakeState(Memo);
  QString All;
  QStringList Blocks;
  Blocks.reserve(static_cast<qsizetype>(Entries.size()));
  bool Breaks = false;  // a key or text holds a line break: the lines come from the whole text
  for (size_t I = 0; I < Entries.size(); ++I) {
    if (I > 0) All += QLatin1Char('\n');
    const QString Line = MemoLine(Entries[I].Key, Entries[I].Text);
    Breaks = Breaks || Line.contains(QLatin1Char('\n')) || Line.contains(QLatin1Char('\r'));
    All += Line;
    Blocks << Line;
    Step();
  }
  S->Table = Table;
  S->Blocks = Breaks ? SplitBreaks(All) : Entries.empty() ? QStringList{QString()} : std::move(Blocks);
  S->Entries = std::move(Entries);
  Memo->setPlainText(All);
  Memo->document()->setModified(false);
  Memo->setReadOnly(false);  // what is typed now belongs to what it shows
}

// True when the memo holds edits that its document does not have.
bool Pending(const QPlainTextEdit* Memo) {
  const TMemoState* S = StateOf(Memo);
  if (!Memo || !Memo->document()->isModified()) return false;
  return !S || MemoBlocks(Memo) != S->Blocks;
}

// The part of a line outside brackets is the text, the parts inside are
// the key; the text loses its blanks and control characters at both ends.
// A character the table cannot hold refuses the line (Number counts from 1).
TShownEntry ScanLine(const QString& Line, qsizetype Number, const QString& Refused) {
  std::string Bytes;
  QString Bad;
  if (!TryBytes8(Line, Bytes, Bad)) {
    const QString Shown = Line.size() > 80 ? Line.left(77) + QStringLiteral("...") : Line;
    throw RefusedCharacter(Refused, QStringLiteral("line ") + QString::number(Number) + QStringLiteral(" \"") + Shown +
                                        QLatin1Char('"'),
                           Bad, QStringLiteral("a text table"));
  }
  TShownEntry E;
  bool InKey = false;
  for (char C : Bytes) {
    if (C == '[') InKey = true;
    else if (C == ']') InKey = false;
    else (InKey ? E.Key : E.Text).push_back(C);
  }
  E.Text = ini::Trim(E.Text);
  return E;
}

// The memo read back: one entry per line. A line, or run of lines, that
// shows an entry as it was gives that entry back whole, units and all, so
// untouched texts keep their spaces, brackets and stored units; every other
// line is scanned and never takes an entry's units. Where entries of
// different runs share a first line, the one explaining the most lines that
// follow wins (with the entries listed after it), then the one listed right
// after the entry matched before, then the shorter, then the first.
// Blocks receives the memo's lines as read; Refused starts the message that
// refuses a line holding a character the table cannot hold.
std::vector<TShownEntry> ReadMemo(const QPlainTextEdit* Memo, QStringList& Blocks, const QString& Refused) {
  Blocks = MemoBlocks(Memo);
  QStringList Lines = Blocks;
  if (!Lines.isEmpty() && Lines.last().isEmpty()) Lines.removeLast();  // a final line break adds no line
  const TMemoState* S = StateOf(Memo);
  if (S && Blocks == S->Blocks) return S->Entries;
  struct TCandidates {
    std::vector<int> Entries;
    size_t Next = 0;  // entries before it are taken
    qsizetype Shortest = 0, Longest = 0;  // runs of lines
  };
  std::unordered_map<QString, TCandidates> ByFirstLine;
  std::vector<QStringList> Shown;
  std::vector<bool> Taken;
  if (S) {
    Shown.reserve(S->Entries.size());
    for (size_t I = 0; I < S->Entries.size(); ++I) {
      Shown.push_back(SplitBreaks(MemoLine(S->Entries[I].Key, S->Entries[I].Text)));
      TCandidates& C = ByFirstLine[Shown.back().first()];
      const qsizetype Run = Shown.back().size();
      C.Shortest = C.Entries.empty() ? Run : std::min(C.Shortest, Run);
      C.Longest = std::max(C.Longest, Run);
      C.Entries.push_back(static_cast<int>(I));
    }
    Taken.assign(S->Entries.size(), false);
  }
  // Entry I's run of lines stands at line L.
  auto RunAt = [&](size_t I, qsizetype L) {
    const QStringList& Want = Shown[I];
    if (L + Want.size() > Lines.size()) return false;
    for (qsizetype J = 0; J < Want.size(); ++J)
      if (Lines[L + J] != Want[J]) return false;
    return true;
  };
  // Lines from L that entry I and the free entries listed after it show in
  // turn, counted up to Window.
  auto Cover = [&](size_t I, qsizetype L, qsizetype Window) {
    qsizetype N = 0;
    for (size_t K = I; K < Shown.size() && N < Window && !Taken[K] && RunAt(K, L + N); ++K) N += Shown[K].size();
    return std::min(N, Window);
  };
  std::vector<TShownEntry> Out;
  Out.reserve(static_cast<size_t>(Lines.size()));
  size_t After = 0;  // the entry listed after the one matched last
  for (qsizetype L = 0; L < Lines.size();) {
    int Found = -1;
    auto It = ByFirstLine.find(Lines[L]);
    if (It != ByFirstLine.end()) {
      TCandidates& C = It->second;
      while (C.Next < C.Entries.size() && Taken[static_cast<size_t>(C.Entries[C.Next])]) ++C.Next;
      qsizetype BestCover = -1;
      for (size_t K = C.Next; K < C.Entries.size(); ++K) {
        const size_t I = static_cast<size_t>(C.Entries[K]);
        if (Taken[I] || !RunAt(I, L)) continue;
        if (C.Shortest == C.Longest) {  // runs alike: the first free one
          Found = static_cast<int>(I);
          break;
        }
        const qsizetype Covered = Cover(I, L, C.Longest);
        const size_t Best = static_cast<size_t>(Found);
        const bool Better = Found < 0 || Covered > BestCover ||
                            (Covered == BestCover && Best != After &&
                             (I == After || Shown[I].size() < Shown[Best].size()));
        if (Better) {
          Found = static_cast<int>(I);
          BestCover = Covered;
        }
      }
    }
    if (Found >= 0) {
      Taken[static_cast<size_t>(Found)] = true;
      Out.push_back(S->Entries[static_cast<size_t>(Found)]);
      L += Shown[static_cast<size_t>(Found)].size();
      After = static_cast<size_t>(Found) + 1;
    } else {
      Out.push_back(ScanLine(Lines[L], L + 1, Refused));
      ++L;
    }
  }
  return Out;
}

// After the memo went into the document: the memo now shows what it holds.
void Remember(QPlainTextEdit* Memo, int Table, std::vector<TShownEntry> Entries, QStringList Blocks) {
  TMemoState* S = MakeState(Memo);
  S->Table = Table;
  S->Entries = std::move(Entries);
  S->Blocks = std::move(Blocks);
  Memo->document()->setModified(false);
}

std::vector<TShownEntry> EntriesOf(const TGXT& G) {
  std::vector<TShownEntry> L;
  L.reserve(G.Entries.size());
  for (const TGXTEntry& E : G.Entries) L.push_back({E.KeyStr(), E.Text, E.Units});
  return L;
}

std::vector<TShownEntry> EntriesOf(const TGXT2& G, int Table) {
  std::vector<TShownEntry> L;
  for (const TGXT2Entry& E : G.Tables[static_cast<size_t>(Table)]) L.push_back({E.KeyStr(), E.Text, E.Units});
  return L;
}

std::vector<TShownEntry> EntriesOf(const TGXT3& G, int Table) {
  std::vector<TShownEntry> L;
  for (const TGXT3Entry& E : G.Tables[static_cast<size_t>(Table)]) L.push_back({E.KeyHex(), E.Text, {}});
  return L;
}

// An entry read back from the memo, with the units it showed (layout 3 has none).
void AddShown(TGXT& G, int, const TShownEntry& E) { G.AddEntry(0, E.Key, 0, E.Text, E.Units); }
void AddShown(TGXT2& G, int Table, const TShownEntry& E) { G.AddEntry(Table, E.Key, 0, E.Text, E.Units); }
void AddShown(TGXT3& G, int Table, const TShownEntry& E) { G.AddEntry(Table, E.Key, 0, E.Text); }

// The layout-2 or layout-3 document of the active slot, seen through what
// the two share.
struct TActiveTables {
  TGXT2* G2 = nullptr;
  TGXT3* G3 = nullptr;
  QPlainTextEdit* Memo = nullptr;
  bool Any() const { return G2 || G3; }
  int Count() const { return G2 ? G2->TableCount : G3 ? G3->TableCount : 0; }
  QString Name(int T) const {
    return Latin1(G2 ? G2->GetTableHeader(T).NameStr() : G3->GetTableHeader(T).NameStr());
  }
};

TActiveTables ActiveTables(const TAppForm& F) {
  TActiveTables A;
  if (F.TabCount() == 0) return A;
  const int S = F.ActiveSlot();
  A.G2 = F.Gxt2Docs[S].get();
  A.G3 = F.Gxt3Docs[S].get();
  A.Memo = F.GxtMemos[S].data();
  return A;
}

bool InGxtClick = false;  // a focus put back by the click itself is no new click

}  // namespace

// ---- showing

void TAppForm::ShowGxtTables() {
  if (TabCount() == 0) return;
  const int S = ActiveSlot();
  if (TGXT* G = Gxt1Docs[S].get()) {
    QPlainTextEdit* Memo = GxtMemos[S].data();
    // Edits not yet saved stay on screen.
    if (Memo && !Pending(Memo)) FillMemo(Memo, 0, EntriesOf(*G), [] {});
    return;
  }
  TActiveTables A = ActiveTables(*this);
  if (!A.Any()) return;
  ItemBox->setProperty("popup", QVariant::fromValue(GXTPopupMenu));
  ItemBox->clear();
  QStringList Names;
  for (int T = 0; T < A.Count(); ++T) Names << A.Name(T);
  ItemBox->addItems(Names);
}

namespace {

// The memo read back into table Table; Refused starts the message that
// refuses a line holding a character the table cannot hold.
template <class TDoc>
void ApplyTable(TAppForm& F, TDoc* G, int Table, const QString& Refused) {
  QPlainTextEdit* Memo = F.GxtMemos[F.ActiveSlot()].data();
  if (!G || !Memo || Table < 0 || Table >= G->TableCount) return;
  const TMemoState* S = StateOf(Memo);
  if (S && S->Table == Table && !Pending(Memo)) return;  // the table holds the memo already
  QStringList Blocks;
  std::vector<TShownEntry> Entries = ReadMemo(Memo, Blocks, Refused);
  G->ClearTable(Table);
  for (const TShownEntry& E : Entries) AddShown(*G, Table, E);
  Remember(Memo, Table, EntriesOf(*G, Table), std::move(Blocks));
}

// Shows table T of the active document in its memo.
void ShowTable(TAppForm& F, const TActiveTables& A, int T) {
  if (A.G2) {
    FillMemo(A.Memo, T, EntriesOf(*A.G2, T), [] {});
    return;
  }
  const int N = A.G3->KeyCount(T);
  F.ProgressBar->setRange(0, std::max(N - 1, 1));  // 0 to 0 would show the busy bar
  F.ProgressBar->setValue(0);
  FillMemo(A.Memo, T, EntriesOf(*A.G3, T), [&F] { F.StepProgress(); });
}

// Offers the memo's pending edits to the table it shows: Yes applies them,
// No drops them; Ask false applies them unasked. False when the user chose
// Cancel. Refused: as for ApplyTable.
bool OfferPendingEdits(TAppForm& F, const TActiveTables& A, const QString& Refused, bool Ask = true) {
  const TMemoState* S = StateOf(A.Memo);
  if (!A.Memo || !S || S->Table < 0 || S->Table >= A.Count() || !Pending(A.Memo)) return true;
  const int T = S->Table;
  const int Answer = !Ask ? int(mrYes)
                          : Prompts().MessageBox(&F, QStringLiteral("Delvane"),
                                                 QStringLiteral("Apply the changes to table ") + A.Name(T) +
                                                     QLatin1Char('?'),
                                                 mtConfirmation, mbYes | mbNo | mbCancel);
  if (Answer == mrYes) {
    if (A.G2) ApplyTable(F, A.G2, T, Refused);
    else ApplyTable(F, A.G3, T, Refused);
  } else if (Answer == mrNo) {
    ShowTable(F, A, T);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool TAppForm::GxtTableClick() {
  if (TabCount() == 0 || InGxtClick) return true;
  TActiveTables A = ActiveTables(*this);
  if (!A.Any() || !A.Memo || ActiveDocExt() != QLatin1String(".gxt")) return true;
  const int T = ItemBox->currentRow();
  if (T < 0 || T >= A.Count()) return true;
  InGxtClick = true;
  struct TDone {
    ~TDone() { InGxtClick = false; }
  } Done;
  // Kept: the memo keeps its edits, and the list shows the table they belong to.
  auto BackToMemoTable = [this, &A] {
    const TMemoState* S = StateOf(A.Memo);
    const QSignalBlocker Quiet(ItemBox);
    ItemBox->setCurrentRow(S->Table, QItemSelectionModel::ClearAndSelect);
  };
  bool Go = false;
  try {
    Reporting(*this, QStringLiteral("Not applied"),
              [&] { Go = OfferPendingEdits(*this, A, QStringLiteral("Not applied")); });
  } catch (...) {
    BackToMemoTable();
    throw;
  }
  if (!Go) {
    BackToMemoTable();
    return false;
  }
  ShowTable(*this, A, T);
  return true;
}

// ---- reading the memo back

void TAppForm::ApplyGxtText() {
  if (TabCount() == 0) return;
  const int S = ActiveSlot();
  TGXT* G = Gxt1Docs[S].get();
  QPlainTextEdit* Memo = GxtMemos[S].data();
  // A memo as it was filled is what the document holds already.
  if (!G || !Memo || !Pending(Memo)) return;
  QStringList Blocks;
  std::vector<TShownEntry> Entries = ReadMemo(Memo, Blocks, QStringLiteral("Not saved"));
  G->Clear();
  for (const TShownEntry& E : Entries) AddShown(*G, 0, E);
  Remember(Memo, 0, EntriesOf(*G), std::move(Blocks));
}

void TAppForm::ApplyGxt2Text(int Table) {
  if (TabCount() > 0) ApplyTable(*this, Gxt2Docs[ActiveSlot()].get(), Table, QStringLiteral("Not applied"));
}

void TAppForm::ApplyGxt3Text(int Table) {
  if (TabCount() > 0) ApplyTable(*this, Gxt3Docs[ActiveSlot()].get(), Table, QStringLiteral("Not applied"));
}

bool TAppForm::OfferGxtEdits(bool Ask) {
  TActiveTables A = ActiveTables(*this);
  return !A.Any() || OfferPendingEdits(*this, A, QStringLiteral("Not saved"), Ask);
}

bool TAppForm::GxtChanged(int Slot) const {
  const QPlainTextEdit* Memo = GxtMemos[Slot].data();
  if (const TGXT* G = Gxt1Docs[Slot].get()) return G->Modified || Pending(Memo);
  int Tables = 0;
  if (const TGXT2* G = Gxt2Docs[Slot].get()) {
    if (G->Modified) return true;
    Tables = G->TableCount;
  } else if (const TGXT3* G = Gxt3Docs[Slot].get()) {
    if (G->Modified) return true;
    Tables = G->TableCount;
  } else {
    return false;
  }
  // Typed lines count once they belong to a table: only then can Apply or Save take them.
  const TMemoState* S = StateOf(Memo);
  return S && S->Table >= 0 && S->Table < Tables && Pending(Memo);
}

// ---- table commands

void TAppForm::actTableApplyExecute() {
  TActiveTables A = ActiveTables(*this);
  if (!A.Any() || ItemBox->selectedItems().size() != 1) return;
  // The memo goes into the table it shows, which the click made the focused
  // one; a focus moved without a click must not receive another table's lines.
  const TMemoState* S = StateOf(A.Memo);
  if (!S || S->Table < 0 || S->Table >= A.Count()) {
    SetStatusText(QStringLiteral("Nothing applied: click a table first"));
    return;
  }
  const int T = S->Table;
  Reporting(*this, QStringLiteral("Not applied"), [&] {
    if (A.G2) ApplyGxt2Text(T);
    else ApplyGxt3Text(T);
  });
  const int N = A.G2 ? A.G2->KeyCount(T) : A.G3->KeyCount(T);
  SetStatusText(QStringLiteral("Applied ") + QString::number(N) + QStringLiteral(" entries to table ") + A.Name(T));
}

void TAppForm::actTableAddExecute() {
  TActiveTables A = ActiveTables(*this);
  if (!A.Any()) return;
  const QString Answer =
      Prompts().InputBox(this, QStringLiteral("Add table"), QStringLiteral("Add table"), QStringLiteral("TABLE1"));
  if (Answer.isEmpty()) return;
  std::string Name;
  Reporting(*this, QStringLiteral("Not added"), [&] { Name = TypedName8(Answer, "Not added", "table name", "a text table"); });
  if (A.G2) {
    A.G2->AddTable(Name);
    A.G2->AddEntry(A.G2->TableCount - 1, "SIMPLE", 0, "Simple text");
  } else {
    A.G3->AddTable(Name);
    A.G3->AddEntry(A.G3->TableCount - 1, "00000001", 0, "Simple text");
  }
  ItemBox->addItem(Answer);
  SetStatusText(QStringLiteral("Added table ") + A.Name(A.Count() - 1));
}

void TAppForm::actTableRenameExecute() {
  TActiveTables A = ActiveTables(*this);
  const int T = ItemBox->currentRow();
  if (!A.Any() || T < 0 || T >= A.Count()) return;
  const QString Old = A.Name(T);
  const QString Answer = Prompts().InputBox(this, QStringLiteral("Rename table"), QStringLiteral("Rename table"), Old);
  if (!Answer.isEmpty()) {
    std::string Name;
    Reporting(*this, QStringLiteral("Not renamed"),
              [&] { Name = TypedName8(Answer, "Not renamed", "table name", "a text table"); });
    if (A.G2) A.G2->RenameTable(T, Name);
    else A.G3->RenameTable(T, Name);
    SetStatusText(QStringLiteral("Renamed table ") + Old + QStringLiteral(" to ") + A.Name(T));
  }
  ItemBox->clear();
  QStringList Names;
  for (int I = 0; I < A.Count(); ++I) Names << A.Name(I);
  ItemBox->addItems(Names);
}

// Tables are never deleted from the window: the action stays disabled.
void TAppForm::actTableDeleteExecute() {}

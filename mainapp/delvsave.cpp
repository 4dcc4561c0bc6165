// The Save command: writes the text table, texture dictionary or animation
// package of the active tab to a file the user names.
#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>
#include <functional>

#include "catchpoint.h"
#include "delvunit.h"
#include "prompts.h"

namespace {

TFileIdentity StreamIdentity(const TStream* S) {
  const auto* F = dynamic_cast<const TFileStream*>(S);
  return F ? F->Identity() : TFileIdentity{};
}

// A refusal or a failed write takes the place of an earlier success on the
// status bar.
void NotSaved(TAppForm& F, const std::function<void()>& Step) { Reporting(F, QStringLiteral("Not saved"), Step); }

// Asks for the target through the shared save dialog. A file that exists and
// is not the document's own (Own) is replaced only when the user says so; No
// shows the dialog again. A file that another open document holds is
// refused: replacing it would cut that document off its file. Check refuses
// what the kind may not write. Empty when cancelled.
QString AskTarget(TAppForm& F, const QString& Filter, const TFileIdentity& Own,
                  const std::function<void(const std::string&)>& Check = {}) {
  F.SaveDlg.Filter = Filter;
  struct TKeep {
    TFileDialog& D;
    bool Confirm;
    ~TKeep() { D.ConfirmOverwrite = Confirm; }
  } Keep{F.SaveDlg, F.SaveDlg.ConfirmOverwrite};
  F.SaveDlg.ConfirmOverwrite = false;  // asked below, where the document's own file is known
  for (;;) {
    if (!F.SaveDlg.Execute()) return QString();
    const QString Path = F.SaveDlg.FileName;
    const std::string P8 = PathBytes(Path);
    const TFileIdentity Target = FileIdentityOf(P8);
    const bool OwnFile = Target == Own;
    NotSaved(F, [&] {
      if (Check) Check(P8);
      if (!OwnFile)
        for (const TFileIdentity& H : F.OpenDocumentFiles())
          if (Target == H) throw EFCreateError(P8, "The file is open in Delvane: close its tab first.");
    });
    if (!Target.Valid || OwnFile) return Path;
    if (Prompts().MessageBox(&F, QStringLiteral("Save"),
                             QStringLiteral("The file ") + Path + QStringLiteral(" exists already. Replace it?"),
                             mtConfirmation, mbYes | mbNo) == mrYes)
      return Path;
  }
}

// The memo's pending edits offered to their table before a save (Ask false:
// taken unasked); false on Cancel. A line the table cannot hold refuses the save.
bool TakeEdits(TAppForm& F, bool Ask) {
  bool Go = false;
  NotSaved(F, [&] { Go = F.OfferGxtEdits(Ask); });
  return Go;
}

void Saved(TAppForm& F, const QString& Path) { F.SetStatusText(QStringLiteral("Saved: ") + FileNameOf(Path)); }

const QString GxtFilter = QStringLiteral("*.gxt|*.gxt");

}  // namespace

void TAppForm::actSaveExecute() { SaveDocument(false); }

void TAppForm::SaveDocument(bool TakeTyped) {
  if (TabCount() == 0) return;
  const int S = ActiveSlot();
  const QString Ext = ActiveDocExt();
  const bool GxtTab = Ext == QLatin1String(".gxt");

  if (TGXT* G = Gxt1Docs[S].get(); G && GxtTab) {
    const QString Path = AskTarget(*this, GxtFilter, StreamIdentity(G->Stream.get()));
    if (Path.isEmpty()) return;
    NotSaved(*this, [&] {
      ApplyGxtText();
      G->SaveToFile(PathBytes(Path));
    });
    Saved(*this, Path);
  }

  if (TTXDArchive* Txd = TxdDocs[S].get(); Txd && (Ext == QLatin1String(".txd") || Ext == QLatin1String(".img"))) {
    SaveDlg.FileName = FileNameOf(PathText(Txd->FileName));
    const QString Path = AskTarget(*this, QStringLiteral("*.txd|*.txd"), TFileIdentity{}, [Txd](const std::string& P8) {
      if (Txd->IsOwnFile(P8))
        throw EFCreateError(P8, "It is the dictionary's own file, which already holds every change.");
    });
    if (Path.isEmpty()) return;
    NotSaved(*this, [&] { Txd->SaveToFile(PathBytes(Path)); });
    Saved(*this, Path);
  }

  if (TGXT2* G = Gxt2Docs[S].get(); G && GxtTab) {
    const QString Path = AskTarget(*this, GxtFilter, StreamIdentity(G->Stream.get()));
    if (Path.isEmpty() || !TakeEdits(*this, !TakeTyped)) return;
    NotSaved(*this, [&] { G->SaveToFile(PathBytes(Path)); });
    Saved(*this, Path);
  }

  if (TGXT3* G = Gxt3Docs[S].get(); G && GxtTab) {
    const QString Path = AskTarget(*this, GxtFilter, StreamIdentity(G->Stream.get()));
    if (Path.isEmpty() || !TakeEdits(*this, !TakeTyped)) return;
    GxtTableClick();  // the focused table shown again from what is stored
    NotSaved(*this, [&] { G->SaveToFile(PathBytes(Path)); });
    Saved(*this, Path);
  }

  if (TAnimPack* Pack = AnimDocs[S].get(); Pack && Ext == QLatin1String(".ifp")) {
    // The package's own file: the one it was opened from or last saved to.
    TTabSheet* Sheet = ActiveSheet();
    QString Own = Sheet->property("SavedPath").toString();
    if (Own.isEmpty()) Own = PageCtrl->tabToolTip(PageCtrl->currentIndex());
    const QString Path = AskTarget(*this, QStringLiteral("*.ifp|*.ifp"), FileIdentityOf(PathBytes(Own)));
    if (Path.isEmpty()) return;
    // Saving sorts every part's frames by time, also when the write fails.
    struct TRefill {
      TAppForm* F;
      ~TRefill() { F->RefillFrameNodes(); }
    } Refill{this};
    NotSaved(*this, [&] { Pack->SaveToFile(PathBytes(Path)); });
    Sheet->setProperty("SavedPath", Path);
    Saved(*this, Path);
  }
}

// ---- unsaved work

bool TAppForm::DocumentChanged(int Slot) const {
  if (GxtChanged(Slot)) return true;
  if (AnimDocs[Slot] && AnimDocs[Slot]->Modified) return true;
  return TxdDocs[Slot] && TxdDocs[Slot]->Modified;
}

bool TAppForm::SaveQuery() {
  if (TabCount() == 0) return true;
  const int S = ActiveSlot();
  if (!DocumentChanged(S)) return true;
  // The dictionary previewed on an archive tab goes by its entry's name.
  const TTabSheet* Sheet = ActiveSheet();
  const QString Name = TxdDocs[S] && !Sheet->PreviewedTxd.isEmpty() ? Sheet->PreviewedTxd : Sheet->Caption;
  const int Answer = Prompts().MessageBox(this, QStringLiteral("Delvane"),
                                          QStringLiteral("Save changes to ") + Name + QLatin1Char('?'),
                                          mtConfirmation, mbYes | mbNo | mbCancel);
  if (Answer == mrNo) return true;
  if (Answer != mrYes) return false;
  // Yes covers the lines typed into a memo: they are saved without a second question.
  RunGuarded([this] { SaveDocument(true); });  // a failure is shown, and the document stays
  return !DocumentChanged(S);
}

bool TAppForm::FormCloseQuery() {
  const int Was = PageCtrl->currentIndex();
  auto Show = [this](int Index) {
    if (Index == PageCtrl->currentIndex()) return;
    SetCurrentTabQuietly(Index);
    PageCtrlChange();
  };
  bool Go = true;
  for (int I = 0; I < TabCount() && Go; ++I) {
    if (!DocumentChanged(static_cast<TTabSheet*>(PageCtrl->widget(I))->Tag)) continue;
    Show(I);  // the question is asked over the document it is about
    Go = SaveQuery();
  }
  if (Was >= 0) Show(Was);
  return Go;
}

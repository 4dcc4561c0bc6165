// Showing and applying a big text table, and filling the animation tree of
// a big package, each beside what the bare widgets or the document take for
// the same work.
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "benchwindow.h"
#include "bytebuilder.h"
#include "catchpoint.h"
#include "delvunit.h"
#include "gxt.h"
#include "ifpbytes.h"
#include "ifptypes.h"
#include "scriptedprompts.h"
#include "testutil.h"

namespace {

// Converts nanoseconds to milliseconds.
double Ms(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e6; }

// The best of five runs: the machine's other work only ever adds time.
template <class TFn>
double Best(TFn Fn) {
  // Starting at 1e300 means the first run always sets the best time.
  double B = 1e300;
  for (int I = 0; I < 5; ++I) {
    QElapsedTimer T;
    T.start();
    Fn();
    B = std::min(B, Ms(T));
  }
  return B;
}

// Ratio: the figure's time over the reference's.
void Line(const char* What, double Ms, const char* RefWhat, double RefMs, double Target) {
  std::printf("%-44s %7.1f ms   %-34s %7.1f ms   ratio %6.2f   target < %4.0f ms\n", What, Ms, RefWhat, RefMs,
              Ms / RefMs, Target);
}

// Text(10000), for example, gives "Text of entry number 10000 for the bench"; the same function
// builds the table and later the expected text of the edited line.
std::string Text(int I) { return "Text of entry number " + std::to_string(I) + " for the bench"; }

// 500 animations of 30 parts, each part with 4 rotation frames.
std::vector<uint8_t> BigPack(int Anims, int Parts) {
  using namespace ifptest;
  TBuilder All;
  for (int A = 0; A < Anims; ++A) {
    TBuilder PartBlocks;
    for (int P = 0; P < Parts; ++P) {
      TBuilder Frames;
      // Four frames per part, whose last argument is 0, 0.25, 0.5 and 0.75.
      for (int K = 0; K < 4; ++K) Frames.Add(FrameR(0, 0, 0, 1, 0.25f * K));
      PartBlocks.Add(Part(PartHeader("Bone" + std::to_string(P), 4, 0, 0, 0, 0, true), "KR00", Frames));
    }
    All.Add(Anim("anim" + std::to_string(A), uint32_t(Parts), 0, PartBlocks));
  }
  return Pack("big", uint32_t(Anims), All).B;
}

}  // namespace

int main(int argc, char** argv) {
  TBenchWindow W(argc, argv);
  testutil::TempDir& Dir = W.Dir;
  TScriptedPrompts& Prompts = W.Prompts;
  TAppForm& Form = *W.Form;
  Form.show();
  QApplication::processEvents();

  // ---- a layout-2 table of 20,000 entries
  const int N = 20000;
  const std::string Gxt = Dir.File("big.gxt");
  {
    // The scope destroys G once the file is saved, before the tab opens it.
    TGXT2 G;
    G.AddTable("MAIN");
    for (int I = 0; I < N; ++I) G.AddEntry(0, "K" + std::to_string(I), 0, Text(I));
    G.SaveToFile(Gxt);
  }
  Form.OpenInNewTab(QString::fromStdString(Gxt));
  QPlainTextEdit* Memo = Form.GxtMemos[Form.ActiveSlot()].data();
  // Row 0 is selected first, so each ItemBoxClick shows the same table.
  Form.ItemBox->setCurrentRow(0);
  // Each run counts the forced repaint and the events it posts, as well as the click.
  const double Show = Best([&] {
    Form.ItemBoxClick();
    Memo->viewport()->repaint();
    QApplication::processEvents();
  });
  {
    // The bare memo given the same lines.
    QPlainTextEdit Bare;
    // No wrapping and the memo's font, so the reference lays out the same lines.
    Bare.setLineWrapMode(QPlainTextEdit::NoWrap);
    Bare.setFont(Memo->font());
    Bare.show();
    QApplication::processEvents();
    // The reference text is read back from the memo, so both sides show the same characters.
    const QString All = Memo->toPlainText();
    const double Ref = Best([&] {
      Bare.setPlainText(All);
      Bare.viewport()->repaint();
      QApplication::processEvents();
    });
    Line("show a table of 20000 entries", Show, "bare memo set to the same text", Ref, 100);
  }

  TGXT2& Doc = *Form.Gxt2Docs[Form.ActiveSlot()];
  const double Apply = Best([&] { Form.ApplyGxt2Text(0); });
  // A line edited before each run: the memo no longer reads as it was shown.
  int Edits = 0;
  // Each call adds " edited" to the end of line N/2, so after the five runs that line has five
  // suffixes; Edits keeps the count for the check below.
  auto Edit = [&] {
    QTextCursor C(Memo->document()->findBlockByNumber(N / 2));
    C.movePosition(QTextCursor::EndOfBlock);
    C.insertText(QStringLiteral(" edited"));
    ++Edits;
  };
  double ApplyEdited = 1e300;
  for (int I = 0; I < 5; ++I) {
    Edit();
    QElapsedTimer T;
    T.start();
    Form.ApplyGxt2Text(0);
    ApplyEdited = std::min(ApplyEdited, Ms(T));
  }
  // The table is copied after the edited applies, so the refill reference uses the same entries.
  std::vector<TGXT2Entry> Copy = Doc.Tables[0];
  const double Direct = Best([&] {
    Doc.ClearTable(0);
    // The reference clears the table and adds each key and text straight back, with no memo
    // between them.
    for (const TGXT2Entry& E : Copy) Doc.AddEntry(0, E.KeyStr(), 0, E.Text);
  });
  Line("apply it unedited", Apply, "the document refilled directly", Direct, 200);
  Line("apply it with one line edited", ApplyEdited, "the document refilled directly", Direct, 200);
  std::string Edited = Text(N / 2);
  for (int I = 0; I < Edits; ++I) Edited += " edited";
  // Exits with 1 unless every key is still there and line N/2 carries every edit.
  if (Doc.KeyCount(0) != N || Doc.GetKey(0, N / 2).Text != Edited) return 1;

  // ---- a package of 500 animations x 30 parts
  const int Anims = 500, Parts = 30;
  const std::string Ifp = Dir.File("big.ifp");
  testutil::WriteFile(Ifp, BigPack(Anims, Parts));
  Form.OpenInNewTab(QString::fromStdString(Ifp));
  QTreeWidget* Tree = Form.AnimView;
  QTreeWidgetItem* Root = nullptr;
  // Each run rebuilds the tree and fills every animation node, so Root points at the newest top
  // item once the runs end.
  const double Fill = Best([&] {
    Form.ShowAnimTree();
    Root = Tree->topLevelItem(0);
    for (int A = 0; A < Root->childCount(); ++A) Form.FillAnimNode(Root->child(A));
    Root->setExpanded(true);
    Tree->viewport()->repaint();
    QApplication::processEvents();
  });
  {
    // The bare tree given the same nodes.
    QTreeWidget Bare;
    Bare.setHeaderHidden(true);
    Bare.setFixedWidth(Tree->width());
    Bare.show();
    QApplication::processEvents();
    const double Ref = Best([&] {
      Bare.clear();
      // Items are made with Bare as their parent, so the clear at the start of each run deletes
      // those of the run before.
      auto* R = new QTreeWidgetItem(&Bare, QStringList{QStringLiteral("big")});
      for (int A = 0; A < Anims; ++A) {
        auto* AN = new QTreeWidgetItem(R, QStringList{QStringLiteral("anim%1").arg(A)});
        QList<QTreeWidgetItem*> L;
        for (int P = 0; P < Parts; ++P) L << new QTreeWidgetItem(QStringList{QStringLiteral("Bone%1").arg(P)});
        // Each animation's parts are added as one batch.
        AN->addChildren(L);
      }
      R->setExpanded(true);
      Bare.viewport()->repaint();
      QApplication::processEvents();
    });
    Line("fill the tree of 500 animations x 30 parts", Fill, "bare tree given the same nodes", Ref, 100);
  }
  int Nodes = 0;
  // Counts the part rows under every animation node of the last fill.
  for (int A = 0; A < Root->childCount(); ++A) Nodes += Root->child(A)->childCount();
  if (Root->childCount() != Anims || Nodes != Anims * Parts) return 1;
  // Succeeds only if every queued prompt answer was used and no message was shown.
  return Prompts.Unanswered() == 0 && Prompts.Messages().isEmpty() ? 0 : 1;
}

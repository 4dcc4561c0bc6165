// Opening a big archive into the main window until its first rows are drawn,
// and a list view told of a million rows, each beside a bare table view
// doing the same in the same run.
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>
#include <cstring>

#include "benchwindow.h"
#include "bytebuilder.h"
#include "catchpoint.h"
#include "delvunit.h"
#include "scriptedprompts.h"
#include "testutil.h"

namespace {

void WriteV2(const std::string& Path, int N) {
  size_t DirEnd = 8 + 32 * size_t(N);
  uint32_t Next = static_cast<uint32_t>((DirEnd + 2047) / 2048);
  std::vector<uint8_t> B(size_t(Next) * 2048, 0);
  std::memcpy(B.data(), "VER2", 4);
  testutil::Put32(B, 4, uint32_t(N));
  for (int E = 0; E < N; ++E) {
    const size_t R = 8 + 32 * size_t(E);
    testutil::Put32(B, R, Next);
    std::string Name = "entry" + std::to_string(E) + ".dff";
    std::memcpy(B.data() + R + 8, Name.data(), Name.size());
  }
  testutil::WriteFile(Path, B);
}

// Rows straight from the directory bytes of a version-2 archive, for a bare
// table view; rows past the directory show their number.
class TBareRows : public QAbstractTableModel {
 public:
  std::vector<uint8_t> File;
  int Rows = 0;
  void SetRows(int N) {
    beginResetModel();
    Rows = N;
    endResetModel();
  }
  int rowCount(const QModelIndex& P) const override { return P.isValid() ? 0 : Rows; }
  int columnCount(const QModelIndex& P) const override { return P.isValid() ? 0 : 4; }
  QVariant data(const QModelIndex& I, int Role) const override {
    if (Role != Qt::DisplayRole) return {};
    const size_t At = 8 + 32 * size_t(I.row());
    if (At + 32 > File.size()) return QString::number(I.row());
    switch (I.column()) {
      case 0: return QString::fromLatin1(reinterpret_cast<const char*>(&File[At + 8]), 24).section(QChar(0), 0, 0);
      case 1: return QStringLiteral(".dff");
      case 2: return QString::number(uint64_t(testutil::Get32(File, At + 4)) * 2) + QStringLiteral(" kB");
      default: return QString::number(I.row());
    }
  }
};

double Ms(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e6; }

// Ratio: the figure's time over the reference's.
void Line(const char* What, double Ms, double RefMs) {
  std::printf("%-44s %7.1f ms   reference: bare table view %7.1f ms   ratio %6.2f\n", What, Ms, RefMs, Ms / RefMs);
}

}  // namespace

int main(int argc, char** argv) {
  TBenchWindow W(argc, argv);
  testutil::TempDir& Dir = W.Dir;
  TScriptedPrompts& Prompts = W.Prompts;
  TAppForm& Form = *W.Form;
  Form.show();
  QApplication::processEvents();
  // The reference: a bare view of the list view's size on a model of its
  // own, shown before it is timed.
  TBareRows Bare;
  QTableView BareView;
  BareView.setModel(&Bare);
  std::printf("reference: a bare table view of the same size, its rows read from the same file\n");

  for (int N : {20000, 200000}) {
    std::string Path = Dir.File("big" + std::to_string(N) + ".img");
    WriteV2(Path, N);
    QElapsedTimer T;
    T.start();
    Form.OpenInNewTab(QString::fromStdString(Path));
    Form.ActiveListView()->Table()->viewport()->repaint();
    QApplication::processEvents();
    const double Open = Ms(T);
    BareView.resize(Form.ActiveListView()->Table()->size());
    BareView.show();
    QApplication::processEvents();
    T.restart();
    Bare.File = testutil::ReadFile(Path);
    Bare.SetRows(int(testutil::Get32(Bare.File, 4)));
    BareView.viewport()->repaint();
    QApplication::processEvents();
    Line(("open " + std::to_string(N) + " entries and draw the first rows").c_str(), Open, Ms(T));
  }
  TFileListView* V = Form.ActiveListView();
  QElapsedTimer T;
  T.start();
  V->SetRowCount(1000000);
  V->Table()->viewport()->repaint();
  QApplication::processEvents();
  const double Million = Ms(T);
  T.restart();
  Bare.SetRows(1000000);
  BareView.viewport()->repaint();
  QApplication::processEvents();
  Line("row count 1000000 set and drawn", Million, Ms(T));
  T.restart();
  V->Table()->scrollToBottom();
  V->Table()->viewport()->repaint();
  QApplication::processEvents();
  const double Scroll = Ms(T);
  T.restart();
  BareView.scrollToBottom();
  BareView.viewport()->repaint();
  QApplication::processEvents();
  Line("scrolled to the last row and drawn", Scroll, Ms(T));
  return Prompts.Unanswered() == 0 && Prompts.Messages().isEmpty() ? 0 : 1;
}

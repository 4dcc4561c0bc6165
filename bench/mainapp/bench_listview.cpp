// Opening a big archive into the main window until its first rows are drawn,
// and a list view told of a million rows.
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

}  // namespace

int main(int argc, char** argv) {
  TBenchWindow W(argc, argv);
  testutil::TempDir& Dir = W.Dir;
  TScriptedPrompts& Prompts = W.Prompts;
  TAppForm& Form = *W.Form;
  Form.show();
  QApplication::processEvents();

  for (int N : {20000, 200000}) {
    std::string Path = Dir.File("big" + std::to_string(N) + ".img");
    WriteV2(Path, N);
    QElapsedTimer T;
    T.start();
    Form.OpenInNewTab(QString::fromStdString(Path));
    Form.ActiveListView()->Table()->viewport()->repaint();
    QApplication::processEvents();
    std::printf("open %7d entries and draw the first rows: %6.1f ms\n", N, T.nsecsElapsed() / 1e6);
  }
  TFileListView* V = Form.ActiveListView();
  QElapsedTimer T;
  T.start();
  V->SetRowCount(1000000);
  V->Table()->viewport()->repaint();
  QApplication::processEvents();
  std::printf("row count 1000000 set and drawn:           %6.1f ms\n", T.nsecsElapsed() / 1e6);
  T.restart();
  V->Table()->scrollToBottom();
  V->Table()->viewport()->repaint();
  QApplication::processEvents();
  std::printf("scrolled to the last row and drawn:        %6.1f ms\n", T.nsecsElapsed() / 1e6);
  return Prompts.Unanswered() == 0 && Prompts.Messages().isEmpty() ? 0 : 1;
}

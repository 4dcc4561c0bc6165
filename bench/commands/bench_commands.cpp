// Add and Extract of 2,000 files through the main window, beside cat and cp
// of the same bytes in the same run, with the ratio of the times. Counts how
// often the progress bar was repainted while each command ran.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "benchwindow.h"
#include "catchpoint.h"
#include "delvunit.h"
#include "scriptedprompts.h"
#include "testutil.h"

namespace {

// Used both as the files/s divisor in Report and as the row and file count that Add and Extract
// must reach.
constexpr int Files = 2000;

// Counts paint events on the object it is installed on; the counter is reset to zero before each
// timed command.
class TPaintCounter : public QObject {
 public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() == QEvent::Paint) ++Paints;
    // Returning false lets every paint go on to the widget, so counting does not change what is
    // drawn.
    return false;
  }
};

double Seconds(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e9; }

void Report(const char* What, double S, int64_t Bytes) {
  // MB/s is Bytes / 1e6 / S, so 100,000,000 bytes in 2 s prints 50.0; files/s always divides
  // Files, whatever Bytes is.
  std::printf("%-44s %8.3f s  %8.1f MB/s  %8.0f files/s\n", What, S, Bytes / 1e6 / S, Files / S);
}

// Ratio: the command's time over the reference's.
void Report(const char* What, double S, int64_t Bytes, const char* RefWhat, double RefS, int Paints) {
  std::printf("%-44s %8.3f s  %8.1f MB/s  %8.0f files/s  %-5s %.3f s  ratio %5.2f  progress repaints: %d\n", What, S,
              Bytes / 1e6 / S, Files / S, RefWhat, RefS, S / RefS, Paints);
}

// The time includes starting the shell, and it is returned even when the command fails.
double Shell(const std::string& Cmd) {
  QElapsedTimer T;
  T.start();
  if (std::system(Cmd.c_str()) != 0) std::printf("command failed: %s\n", Cmd.c_str());
  return Seconds(T);
}

void WriteEmptyV2(const std::string& Path) {
  // One 2048-byte sector: the tag VER2 is copied in and every byte after it stays zero.
  std::vector<uint8_t> B(2048, 0);
  std::memcpy(B.data(), "VER2", 4);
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
  TPaintCounter Counter;
  Form.ProgressBar->installEventFilter(&Counter);

  // 2,000 files of 1 to 64 kB, whole sectors and odd sizes mixed.
  const std::string Src = Dir.File("src");
  std::filesystem::create_directories(Src);
  QStringList Paths;
  int64_t Total = 0;
  for (int I = 0; I < Files; ++I) {
    // Sizes run from 1024 to 65535 bytes, for example I = 0 gives 1024 and I = 1 gives 1024 + 7919
    // = 8943; each file's bytes are seeded by its index.
    size_t Size = 1024 + (size_t(I) * 7919) % (63 * 1024);
    std::string P = Src + "/file" + std::to_string(I) + ".dff";
    testutil::WriteFile(P, testutil::RandomBytes(Size, uint32_t(I)));
    Paths << QString::fromStdString(P);
    Total += int64_t(Size);
  }
  std::printf("%d files, %.1f MB (%s)\n", Files, Total / 1e6, qgetenv("QT_QPA_PLATFORM").constData());

  // The same bytes through the shell's tools: the references.
  std::string Cat = "cd '" + Src + "' && cat file*.dff > '" + Dir.File("cat.out") + "'";
  const double CatS = Shell(Cat);
  Report("cat of the 2000 files into one file", CatS, Total);
  std::string Cp = "cp -r '" + Src + "' '" + Dir.File("cp-out") + "'";
  const double CpS = Shell(Cp);
  Report("cp -r of the 2000 files", CpS, Total);

  for (const char* Kind : {"v2", "v1"}) {
    std::string Img = Dir.File(std::string("bench-") + Kind + ".img");
    if (std::strcmp(Kind, "v2") == 0) WriteEmptyV2(Img);
    else {
      // The v1 case writes a zero-length image and a zero-length file at ImgDirPath(Img).
      testutil::WriteFile(Img, {});
      testutil::WriteFile(ImgDirPath(Img), {});
    }
    Form.OpenInNewTab(QString::fromStdString(Img));
    QApplication::processEvents();

    // Add's file choice is answered from this queue, so it must be filled before the action is
    // triggered.
    Prompts.AnswerFiles(Paths);
    Counter.Paints = 0;
    Form.updateActions();
    QElapsedTimer T;
    T.start();
    Form.actAdd->trigger();
    // The time is read as soon as trigger returns, and the row count is checked right after it.
    double AddS = Seconds(T);
    // Add counts as failed if the row count is not Files or if any message was shown.
    if (Form.ActiveListView()->RowCount() != Files || !Prompts.Messages().isEmpty()) {
      std::printf("Add failed: %d rows\n", Form.ActiveListView()->RowCount());
      return 1;
    }
    Report((std::string("Add 2000 files, IMG ") + Kind).c_str(), AddS, Total, "cat", CatS, Counter.Paints);

    const std::string Out = Dir.File(std::string("out-") + Kind);
    std::filesystem::create_directories(Out);
    Form.ActiveListView()->SelectAll();
    // The output folder is queued as the answer to Extract's folder prompt.
    Prompts.FolderAnswers.push_back(QString::fromStdString(Out));
    Counter.Paints = 0;
    Form.updateActions();
    T.restart();
    Form.actExtract->trigger();
    double ExtS = Seconds(T);
    int Written = 0;
    // Only regular files count, so any folders in Out are ignored.
    for (auto& E : std::filesystem::directory_iterator(Out)) Written += E.is_regular_file() ? 1 : 0;
    if (Written != Files) {
      std::printf("Extract failed: %d files\n", Written);
      return 1;
    }
    // Extract writes whole sectors.
    Report((std::string("Extract 2000 entries, IMG ") + Kind).c_str(), ExtS,
           int64_t(std::filesystem::file_size(Img)), "cp -r", CpS, Counter.Paints);
  }
  return 0;
}

// Clicking through a dictionary of 200 DXT1 textures of 512 x 512: each
// refresh of the texture pane (info rows and both pictures, painted), beside
// decoding the same texture alone and beside the 16.7 ms of one frame; the
// open beside reading the dictionary and decoding its first texture alone.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

#include "benchwindow.h"
#include "catchpoint.h"
#include "delvunit.h"
#include "scriptedprompts.h"
#include "testutil.h"
#include "txdfixture.h"

namespace {

constexpr int kTextures = 200;
constexpr int kSide = 512;
constexpr double kFrameMs = 1000.0 / 60;

std::string WriteDictionary(const testutil::TempDir& Dir) {
  std::mt19937 Rng(11);
  std::vector<txdfix::TTex> Texs;
  for (int I = 0; I < kTextures; ++I) {
    txdfix::TTex T;
    T.Name = "tex" + std::to_string(I);
    T.W = T.H = kSide;
    T.Depth = 16;
    T.Comp = 1;
    T.Data.resize(size_t(kSide) * kSide / 2);
    for (auto& B : T.Data) B = uint8_t(Rng());
    Texs.push_back(std::move(T));
  }
  const std::string Path = Dir.File("big.txd");
  testutil::WriteFile(Path, txdfix::Dictionary(Texs));
  return Path;
}

struct TStats {
  double Mean, Median, Max;
};

TStats StatsOf(std::vector<double> Ms) {
  std::sort(Ms.begin(), Ms.end());
  return {std::accumulate(Ms.begin(), Ms.end(), 0.0) / double(Ms.size()), Ms[Ms.size() / 2], Ms.back()};
}

// Every row clicked in turn; the pictures are painted before the clock stops.
std::vector<double> ClickThrough(TAppForm& Form) {
  std::vector<double> Ms;
  for (int Row = 0; Row < Form.ItemBox->count(); ++Row) {
    Form.ItemBox->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
    QElapsedTimer T;
    T.start();
    Form.ItemBoxClick();
    Form.Image->repaint();
    Form.TxdImage()->repaint();
    Ms.push_back(T.nsecsElapsed() / 1e6);
  }
  return Ms;
}

}  // namespace

int main(int argc, char** argv) {
  TBenchWindow W(argc, argv);
  testutil::TempDir& Dir = W.Dir;
  TScriptedPrompts& Prompts = W.Prompts;
  TAppForm& Form = *W.Form;
  Form.resize(1024, 768);
  Form.show();
  QApplication::processEvents();

  const std::string Path = WriteDictionary(Dir);
  QElapsedTimer T;
  T.start();
  Form.OpenInNewTab(QString::fromStdString(Path));
  QApplication::processEvents();
  const double OpenMs = T.nsecsElapsed() / 1e6;
  const QSize Room = Form.TxdImage()->size();
  T.restart();
  {
    TTXDArchive Plain(std::make_unique<TFileStream>(Path, fmOpenRead), false, 0);
    std::vector<uint8_t> Rgba;
    Plain.DecodeTexture(0, Rgba);
  }
  const double PlainOpenMs = T.nsecsElapsed() / 1e6;
  std::printf("open %d textures of %d x %d and show the first: %7.1f ms   reference: read and decode the first "
              "without the window %7.1f ms   ratio %6.2f\n",
              kTextures, kSide, kSide, OpenMs, PlainOpenMs, OpenMs / PlainOpenMs);

  // Reference from the same run: the decoding alone.
  TTXDArchive& Txd = *Form.ActiveTxd();
  std::vector<double> Decode;
  for (int I = 0; I < kTextures; ++I) {
    std::vector<uint8_t> Rgba;
    QElapsedTimer D;
    D.start();
    Txd.DecodeTexture(I, Rgba);
    Decode.push_back(D.nsecsElapsed() / 1e6);
  }
  const TStats Ref = StatsOf(Decode);
  const TStats Colour = StatsOf(ClickThrough(Form));
  Form.DrawControl->setCurrentIndex(1);
  const TStats Alpha = StatsOf(ClickThrough(Form));

  std::printf("large picture %d x %d, small picture 129 x 129\n", Room.width(), Room.height());
  // Ratios of the medians: to the decoding alone, and to one frame.
  std::printf("%-40s %8s %8s %8s %10s %10s\n", "ms per texture", "mean", "median", "max", "/ decoding", "/ frame");
  auto Row = [&](const char* What, const TStats& S) {
    std::printf("%-40s %8.2f %8.2f %8.2f %10.2f %10.2f\n", What, S.Mean, S.Median, S.Max, S.Median / Ref.Median,
                S.Median / kFrameMs);
  };
  Row("pane refresh, colour (rows + pictures)", Colour);
  Row("pane refresh, alpha", Alpha);
  std::printf("%-40s %8.2f %8.2f %8.2f\n", "reference: decoding alone", Ref.Mean, Ref.Median, Ref.Max);
  std::printf("%-40s %8.2f\n", "reference: one frame at 60 Hz", kFrameMs);
  return Prompts.Unanswered() == 0 && Prompts.Messages().isEmpty() ? 0 : 1;
}

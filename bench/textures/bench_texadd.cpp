// Adding a large texture from a BMP picture of its size, as the Add dialog
// does: the most memory the process holds at once above what it held
// before, beside the texture's RGBA pixel data alone (one buffer of that
// size, made and filled in the same run).
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testutil.h"
#include "texio.h"

namespace {

constexpr int kSide = 8192;

// A size of /proc/self/status in bytes: VmHWM (the resident peak), VmRSS.
int64_t StatusBytes(const char* Field) {
  std::ifstream F("/proc/self/status");
  std::string Line;
  while (std::getline(F, Line))
    if (Line.rfind(Field, 0) == 0) return std::stoll(Line.substr(std::strlen(Field))) * 1024;
  return -1;
}

// The peak resident memory Work adds to what the process holds when it starts.
int64_t PeakOf(const std::function<void()>& Work) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the resident size
  const int64_t Before = StatusBytes("VmRSS:");
  Work();
  return StatusBytes("VmHWM:") - Before;
}

double Mb(int64_t B) { return double(B) / (1 << 20); }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  testutil::TempDir Dir;
  const std::string Picture = Dir.File("big.bmp");
  {
    QImage Img(kSide, kSide, QImage::Format_RGB888);
    Img.fill(qRgb(90, 60, 30));
    SaveBitmapBMP(Img, Picture);
  }
  const size_t Pixels = size_t(kSide) * kSide * 4;
  const int64_t Reference = PeakOf([&] {
    std::vector<uint8_t> Rgba(Pixels, 1);
    volatile uint8_t Touched = Rgba[Pixels / 2];
    (void)Touched;
  });
  std::printf("add a %d x %d texture from a BMP picture of its size into a texture dictionary file\n", kSide, kSide);
  std::printf("%-36s %12s %14s %7s\n", "format", "peak MB", "reference MB", "ratio");
  const char* Names[] = {"8-bit", "32-bit", "16-bit(DXT1)", "16-bit(DXT3)"};
  for (int Format = 0; Format < 4; ++Format) {
    const std::string Path = Dir.File("big" + std::to_string(Format) + ".txd");
    TTXDArchive Txd(std::make_unique<TFileStream>(Path, fmCreate), true, TXD_VERSION_III_VC);
    bool Added = false;
    const int64_t Peak = PeakOf([&] { Added = AddTexture(Txd, "big", "", Picture, "", Format, kSide, kSide); });
    std::printf("%-36s %12.1f %14.1f %7.2f%s\n", Names[Format], Mb(Peak), Mb(Reference), double(Peak) / double(Reference),
                Added ? "" : "  (not added)");
  }
  std::printf("reference: one buffer of the RGBA pixel data, %.1f MB, made and filled\n", Mb(int64_t(Pixels)));
  return 0;
}

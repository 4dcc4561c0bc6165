// DXT compression and texture decoding: our layer beside libsquish.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <cstdlib>
#include <random>
#include <vector>

#include "txdprocess.h"
#ifdef HAVE_SQUISH
#include <squish.h>
#endif

namespace {

// CPU time of this thread: other load on the machine does not count.
struct Clock {
  using time_point = double;
  static double now() {
    timespec T;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
  }
};
using Bytes = std::vector<uint8_t>;
constexpr int kSize = 1024;
constexpr int kImages = 3;

double Ms(double A, double B) { return B - A; }

// Gradients, noise and a few shapes; alpha a soft pattern of its own.
Bytes MakeImage(unsigned Seed) {
  std::mt19937 Rng(Seed);
  std::normal_distribution<double> Noise(0.0, 6.0);
  Bytes P(size_t(kSize) * kSize * 4);
  struct Shape { int Kind, X, Y, R; uint8_t C[3]; };
  std::vector<Shape> Shapes;
  for (int i = 0; i < 40; ++i)
    Shapes.push_back({int(Rng() % 2), int(Rng() % kSize), int(Rng() % kSize), 10 + int(Rng() % 120),
                      {uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng())}});
  const double Fx = 0.5 + (Rng() % 100) / 100.0, Fy = 0.5 + (Rng() % 100) / 100.0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double C[3] = {255.0 * x / kSize, 255.0 * y / kSize, 128 + 100 * std::sin((x * Fx + y * Fy) / 90.0)};
      for (const auto& S : Shapes) {
        const int Dx = x - S.X, Dy = y - S.Y;
        const bool In = S.Kind ? (Dx * Dx + Dy * Dy < S.R * S.R) : (std::abs(Dx) < S.R && std::abs(Dy) < S.R / 2);
        if (In)
          for (int c = 0; c < 3; ++c) C[c] = 0.3 * C[c] + 0.7 * S.C[c];
      }
      uint8_t* Px = &P[(size_t(y) * kSize + x) * 4];
      for (int c = 0; c < 3; ++c) Px[c] = uint8_t(std::clamp(C[c] + Noise(Rng), 0.0, 255.0));
      Px[3] = uint8_t(std::clamp(128 + 120 * std::sin(x / 60.0) * std::cos(y / 45.0) + Noise(Rng), 0.0, 255.0));
    }
  return P;
}

double Rmse(const Bytes& A, const Bytes& B, int First, int Count) {
  double S = 0;
  const size_t N = A.size() / 4;
  for (size_t i = 0; i < N; ++i)
    for (int c = First; c < First + Count; ++c) {
      const double D = double(A[i * 4 + c]) - B[i * 4 + c];
      S += D * D;
    }
  return std::sqrt(S / double(N * Count));
}

struct Result {
  double Ms = 0, RmseOurs = 0, RmseSquish = 0, RmseAlpha = 0;
};

template <class F>
double Best(int Reps, F&& Fn) {
  double BestMs = 1e30;
  for (int r = 0; r < Reps; ++r) {
    auto A = Clock::now();
    Fn();
    BestMs = std::min(BestMs, Ms(A, Clock::now()));
  }
  return BestMs;
}

}  // namespace

int main(int argc, char** argv) {
  // Debian's libsquish runs its image loops on OpenMP threads, and libgomp
  // reads its settings when it is loaded: start again with one thread so
  // that one thread is compared with one thread.
  if (!std::getenv("OMP_NUM_THREADS")) {
    setenv("OMP_NUM_THREADS", "1", 1);
    execv("/proc/self/exe", argv);
  }
  std::printf("DXT compression of %d images of %dx%d RGBA (one thread each; OMP_NUM_THREADS=%s)\n", kImages, kSize,
              kSize, std::getenv("OMP_NUM_THREADS"));
  std::vector<Bytes> Images;
  for (int i = 0; i < kImages; ++i) Images.push_back(MakeImage(100 + i));
  std::vector<Bytes> Opaque = Images;
  for (auto& O : Opaque)
    for (size_t i = 3; i < O.size(); i += 4) O[i] = 255;

  const size_t N1 = size_t(kSize) * kSize / 2, N3 = size_t(kSize) * kSize;
  Result Ours[2], Sq[2];
  Bytes Dst(N3), Dec(size_t(kSize) * kSize * 4);
#ifdef HAVE_SQUISH
  Bytes SqDec(Dec.size());
#endif
  for (int k = 0; k < kImages; ++k) {
    for (int Fmt = 0; Fmt < 2; ++Fmt) {
      const bool D3 = Fmt == 1;
      const Bytes& Src = D3 ? Images[k] : Opaque[k];
      auto A = Clock::now();
      if (D3)
        TXDProcess::CompressDXT3(Src.data(), Dst.data(), kSize, kSize);
      else
        TXDProcess::CompressDXT1(Src.data(), Dst.data(), kSize, kSize);
      Ours[Fmt].Ms += Ms(A, Clock::now());
      std::fill(Dec.begin(), Dec.end(), 0);
      if (D3)
        TXDProcess::DecodeDXT3(Dst.data(), Dec.data(), kSize, kSize);
      else
        TXDProcess::DecodeDXT1(Dst.data(), Dec.data(), kSize, kSize);
      Ours[Fmt].RmseOurs += Rmse(Dec, Src, 0, 3) / kImages;
      if (D3) Ours[Fmt].RmseAlpha += Rmse(Dec, Src, 3, 1) / kImages;
#ifdef HAVE_SQUISH
      const int Flags = (D3 ? squish::kDxt3 : squish::kDxt1);
      squish::DecompressImage(SqDec.data(), kSize, kSize, Dst.data(), Flags);
      Ours[Fmt].RmseSquish += Rmse(SqDec, Src, 0, 3) / kImages;

      Bytes SqDst(D3 ? N3 : N1);
      A = Clock::now();
      squish::CompressImage(Src.data(), kSize, kSize, SqDst.data(), Flags | squish::kColourClusterFit);
      Sq[Fmt].Ms += Ms(A, Clock::now());
      std::fill(Dec.begin(), Dec.end(), 0);
      if (D3)
        TXDProcess::DecodeDXT3(SqDst.data(), Dec.data(), kSize, kSize);
      else
        TXDProcess::DecodeDXT1(SqDst.data(), Dec.data(), kSize, kSize);
      Sq[Fmt].RmseOurs += Rmse(Dec, Src, 0, 3) / kImages;
      if (D3) Sq[Fmt].RmseAlpha += Rmse(Dec, Src, 3, 1) / kImages;
      squish::DecompressImage(SqDec.data(), kSize, kSize, SqDst.data(), Flags);
      Sq[Fmt].RmseSquish += Rmse(SqDec, Src, 0, 3) / kImages;
#endif
    }
  }
  bool Ok = true;
  std::printf("%-6s %-22s %12s %14s %16s %10s\n", "format", "compressor", "CPU ms/image", "RMSE(RGB,ours)",
              "RMSE(RGB,squish)", "RMSE(A)");
  for (int Fmt = 0; Fmt < 2; ++Fmt) {
    const char* Name = Fmt ? "DXT3" : "DXT1";
    std::printf("%-6s %-22s %12.1f %14.3f %16.3f %10.3f\n", Name, "dxtpack (stb_dxt+tune)", Ours[Fmt].Ms / kImages,
                Ours[Fmt].RmseOurs, Ours[Fmt].RmseSquish, Ours[Fmt].RmseAlpha);
#ifdef HAVE_SQUISH
    std::printf("%-6s %-22s %12.1f %14.3f %16.3f %10.3f\n", Name, "libsquish cluster fit", Sq[Fmt].Ms / kImages,
                Sq[Fmt].RmseOurs, Sq[Fmt].RmseSquish, Sq[Fmt].RmseAlpha);
    const double TimeRatio = Ours[Fmt].Ms / Sq[Fmt].Ms;
    const double RmseRatio = Ours[Fmt].RmseOurs / Sq[Fmt].RmseOurs;
    const bool Pass = TimeRatio <= 1.0 / 20 && RmseRatio <= 1.03;
    Ok = Ok && Pass;
    std::printf("%-6s time ratio 1/%.0f, RMSE ratio %.4f (target 1/20, 1.03): %s\n", Name, 1.0 / TimeRatio, RmseRatio,
                Pass ? "met" : "MISSED");
#endif
  }

  std::printf("\nDecoding one %dx%d image (best of 10, CPU ms)\n", kSize, kSize);
  Bytes D1(N1), D3(N3), P8(size_t(kSize) * kSize + 1028);
  TXDProcess::CompressDXT1(Opaque[0].data(), D1.data(), kSize, kSize);
  TXDProcess::CompressDXT3(Images[0].data(), D3.data(), kSize, kSize);
  std::mt19937 Rng(7);
  for (auto& B : P8) B = uint8_t(Rng());
  const double OurD1 = Best(10, [&] { TXDProcess::DecodeDXT1(D1.data(), Dec.data(), kSize, kSize); });
  const double OurD3 = Best(10, [&] { TXDProcess::DecodeDXT3(D3.data(), Dec.data(), kSize, kSize); });
  const double OurP8 = Best(10, [&] { TXDProcess::DecodePal8(P8.data(), Dec.data(), kSize, kSize); });
  std::printf("%-28s %8.2f ms\n", "DecodeDXT1", OurD1);
  std::printf("%-28s %8.2f ms\n", "DecodeDXT3", OurD3);
  std::printf("%-28s %8.2f ms\n", "DecodePal8", OurP8);
#ifdef HAVE_SQUISH
  const double SqD1 = Best(10, [&] { squish::DecompressImage(Dec.data(), kSize, kSize, D1.data(), squish::kDxt1); });
  const double SqD3 = Best(10, [&] { squish::DecompressImage(Dec.data(), kSize, kSize, D3.data(), squish::kDxt3); });
  std::printf("%-28s %8.2f ms\n", "squish DecompressImage DXT1", SqD1);
  std::printf("%-28s %8.2f ms\n", "squish DecompressImage DXT3", SqD3);
  const bool DecOk = OurD1 <= SqD1 && OurD3 <= SqD3 && OurP8 <= SqD1;
  Ok = Ok && DecOk;
  std::printf("decode at least as fast as libsquish (8-bit against its DXT1): %s\n", DecOk ? "met" : "MISSED");
#endif
  std::printf("\nall targets: %s\n", Ok ? "met" : "MISSED");
  return 0;
}

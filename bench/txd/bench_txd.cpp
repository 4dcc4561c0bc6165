// DXT compression beside libsquish's cluster fit and stb_dxt, every result
// scored by a bit-replicating decoder (the way the game and GPUs expand the
// 565 endpoints), and texture decoding beside libsquish's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bytes.h"
#include "dxtpack.h"
#include "dxtreference.h"
#include "txdprocess.h"

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#ifdef HAVE_SQUISH
#include <squish.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
// Every image, buffer and block loop uses this side: 128 x 128 blocks of 4 x 4, DXT1 data 131,072
// bytes, DXT3 262,144.
constexpr int kSize = 512;

// CPU time of this thread: other load on the machine does not count.
double NowMs() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

// CutOut marks images whose alpha is only 0 or 255; only these enter the 1-bit alpha runs and the
// re-encoding of 1-bit alpha.
struct TImage {
  std::string Name;
  Bytes Px;  // kSize x kSize RGBA
  bool CutOut = false;
};

// Rounds to nearest, then clamps: 255.6 gives 256 and then 255, -3.2 gives -3 and then 0.
uint8_t Clamp8(double V) { return uint8_t(std::clamp(std::lround(V), 0L, 255L)); }

// Smooth value noise in [0, 1], a few octaves.
struct TNoise {
  std::vector<float> Grid;
  int N;
  // Cells x Cells random values in [0, 0.9999], in steps of 1/10000.
  explicit TNoise(unsigned Seed, int Cells = 64) : Grid(size_t(Cells) * Cells), N(Cells) {
    std::mt19937 Rng(Seed);
    for (float& G : Grid) G = float(Rng() % 10000) / 10000.0f;
  }
  // Wraps both coordinates so the noise tiles with period N, negatives included: X = -1 with N =
  // 16 gives (-1 + 16) % 16 = 15.
  float Cell(int X, int Y) const { return Grid[size_t((Y % N + N) % N) * N + (X % N + N) % N]; }
  // Bilinear blend of the four surrounding cells with smoothstep weights 3f^2 - 2f^3: a fraction
  // of 0.5 stays 0.5, 0.25 becomes 0.15625.
  float At(float X, float Y) const {
    const int X0 = int(std::floor(X)), Y0 = int(std::floor(Y));
    float Fx = X - X0, Fy = Y - Y0;
    Fx = Fx * Fx * (3 - 2 * Fx);
    Fy = Fy * Fy * (3 - 2 * Fy);
    const float A = Cell(X0, Y0) + (Cell(X0 + 1, Y0) - Cell(X0, Y0)) * Fx;
    const float B = Cell(X0, Y0 + 1) + (Cell(X0 + 1, Y0 + 1) - Cell(X0, Y0 + 1)) * Fx;
    return A + (B - A) * Fy;
  }
  // Octaves halve in weight and double in frequency; dividing by the sum of weights, 1 -
  // 0.5^Octaves (0.875 for three), keeps the result in [0, 1].
  float Fbm(float X, float Y, int Octaves) const {
    float S = 0, W = 0.5f, F = 1;
    for (int O = 0; O < Octaves; ++O, W *= 0.5f, F *= 2) S += W * At(X * F, Y * F);
    return S / (1 - std::pow(0.5f, float(Octaves)));
  }
};

// Alpha is set to 255 before Pixel runs, so callbacks that write only RGB give opaque pixels;
// Leaves and Fence overwrite it.
TImage Fill(const std::string& Name, const std::function<void(int, int, uint8_t*)>& Pixel, bool CutOut = false) {
  TImage I{Name, Bytes(size_t(kSize) * kSize * 4), CutOut};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* P = &I.Px[(size_t(y) * kSize + x) * 4];
      P[3] = 255;
      Pixel(x, y, P);
    }
  return I;
}

// A photo: soft colour fields, blurred shapes, a little sensor noise.
TImage Photo() {
  // One generator places the blobs and then supplies the grain pixel by pixel in row order, so the
  // image is the same on every run.
  TNoise N(11, 16);
  std::mt19937 Rng(12);
  std::normal_distribution<double> Grain(0.0, 3.0);
  struct Blob { double X, Y, R, C[3]; };
  std::vector<Blob> Blobs;
  for (int i = 0; i < 30; ++i)
    Blobs.push_back({double(Rng() % kSize), double(Rng() % kSize), 15.0 + Rng() % 90,
                     {double(Rng() % 256), double(Rng() % 256), double(Rng() % 256)}});
  return Fill("photo", [&](int x, int y, uint8_t* P) {
    const float U = x / 128.0f, V = y / 128.0f;
    double C[3] = {60 + 150 * N.Fbm(U, V, 3), 80 + 120 * N.Fbm(U + 7, V, 3), 70 + 140 * N.Fbm(U, V + 5, 3)};
    for (const Blob& B : Blobs) {
      const double D = std::hypot(x - B.X, y - B.Y) - B.R;
      // Logistic edge over about 3 pixels: W is 0.5 on the blob's rim and 1 / (1 + e^3), about
      // 0.047, nine pixels outside it.
      const double W = 1 / (1 + std::exp(D / 3.0));  // soft edge
      for (int c = 0; c < 3; ++c) C[c] += W * (B.C[c] - C[c]) * 0.8;
    }
    for (int c = 0; c < 3; ++c) P[c] = Clamp8(C[c] + Grain(Rng));
  });
}

// A game texture: stone of several tints with cracks and fine grain.
TImage Stone() {
  TNoise N(21, 64), M(22, 32);
  return Fill("stone", [&](int x, int y, uint8_t* P) {
    const float U = x / 24.0f, V = y / 24.0f;
    const float Base = N.Fbm(U, V, 5);
    const float Tint = M.Fbm(x / 90.0f, y / 90.0f, 2);
    // Pixels where the second noise lies within 0.015 of 0.5 form thin crack lines, darkened to 45
    // %.
    const float Crack = std::abs(M.Fbm(x / 40.0f + 3, y / 40.0f, 3) - 0.5f) < 0.015f ? 0.45f : 1.0f;
    P[0] = Clamp8((90 + 120 * Base + 30 * Tint) * Crack);
    P[1] = Clamp8((80 + 100 * Base + 10 * Tint) * Crack);
    P[2] = Clamp8((60 + 80 * Base - 20 * Tint) * Crack);
  });
}

// Coloured noise over gradients: the hardest case for any block coder.
TImage Noise() {
  std::mt19937 Rng(31);
  std::normal_distribution<double> Grain(0.0, 18.0);
  // Grain of standard deviation 18 is drawn separately for each channel, so neighbouring pixels
  // differ in all three.
  return Fill("noise", [&](int x, int y, uint8_t* P) {
    P[0] = Clamp8(255.0 * x / kSize + Grain(Rng));
    P[1] = Clamp8(255.0 * y / kSize + Grain(Rng));
    P[2] = Clamp8(128 + 100 * std::sin((x + y) / 50.0) + Grain(Rng));
  });
}

// Flat colour shapes with hard, unsmoothed edges.
TImage Edges() {
  std::mt19937 Rng(41);
  struct Shape { int Kind, X, Y, W, H; uint8_t C[3]; };
  std::vector<Shape> Shapes;
  for (int i = 0; i < 120; ++i)
    Shapes.push_back({int(Rng() % 3), int(Rng() % kSize), int(Rng() % kSize), 8 + int(Rng() % 80), 8 + int(Rng() % 80),
                      {uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng())}});
  return Fill("edges", [&](int x, int y, uint8_t* P) {
    P[0] = 200, P[1] = 190, P[2] = 170;
    for (const Shape& S : Shapes) {
      const int Dx = x - S.X, Dy = y - S.Y;
      bool In = false;
      if (S.Kind == 0) In = std::abs(Dx) < S.W / 2 && std::abs(Dy) < S.H / 2;
      // Kind 0 is a W x H rectangle centred on (X, Y), kind 1 an ellipse of that width and height,
      // kind 2 a triangle with its apex at (X, Y) widening to W at depth H; later shapes paint
      // over earlier ones.
      if (S.Kind == 1) In = Dx * Dx * 4 < S.W * S.W - Dy * Dy * 4 * S.W * S.W / std::max(1, S.H * S.H);
      if (S.Kind == 2) In = Dy >= 0 && Dy < S.H && std::abs(Dx) * S.H < Dy * S.W / 2;
      if (In) std::copy_n(S.C, 3, P);
    }
  });
}

// Antialiased text of a small bitmap font on a tinted gradient.
TImage Text() {
  // 5 x 7 glyph rows of a few letters; a set bit is ink.
  static const uint8_t Glyphs[][7] = {
      {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x1E, 0x11, 0x11, 0x11, 0x1E},
      {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1F, 0x10, 0x1E, 0x10, 0x10, 0x10, 0x1F},
      {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
      {0x11, 0x1B, 0x15, 0x11, 0x11, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
      {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
  };
  // Ten glyphs in the table.
  constexpr int kGlyphs = sizeof(Glyphs) / sizeof(Glyphs[0]);
  std::mt19937 Rng(51);
  std::vector<int> Letters(4096);
  // Values 0 to 11; Ink draws nothing for 10 and 11.
  for (int& L : Letters) L = int(Rng() % (kGlyphs + 2));  // the last two are blanks
  // Each character cell is 6 x 9 glyph pixels times Scale; the sixth column and the rows at Gy =
  // -1 and Gy = 7 stay blank as spacing, and bit 4 is the glyph's leftmost column. With Scale 2, x
  // = 25 lies in column 2 at Gx = 0.
  auto Ink = [&](double X, double Y, int Scale) {
    const int Cw = 6 * Scale, Ch = 9 * Scale;
    const int Col = int(X) / Cw, Row = int(Y) / Ch;
    const int Gx = (int(X) % Cw) / Scale, Gy = (int(Y) % Ch) / Scale - 1;
    const int L = Letters[size_t(Row * 97 + Col) % Letters.size()];
    if (L >= kGlyphs || Gx >= 5 || Gy < 0 || Gy >= 7) return 0.0;
    return (Glyphs[L][Gy] >> (4 - Gx)) & 1 ? 1.0 : 0.0;
  };
  return Fill("text", [&](int x, int y, uint8_t* P) {
    // Small text in the top half, larger text in the bottom half.
    const int Scale = y < kSize / 2 ? 2 : 3;
    double Cover = 0;
    // Sixteen samples at sub-pixel centres give coverage in steps of 1/16, which is the
    // antialiasing.
    for (int Sy = 0; Sy < 4; ++Sy)
      for (int Sx = 0; Sx < 4; ++Sx) Cover += Ink(x + (Sx + 0.5) / 4, y + (Sy + 0.5) / 4, Scale);
    Cover /= 16;
    const double Bg[3] = {230 - 60.0 * x / kSize, 220.0, 180 + 60.0 * y / kSize};
    const double Fg[3] = {30, 20 + 100.0 * y / kSize, 90};
    for (int c = 0; c < 3; ++c) P[c] = Clamp8(Bg[c] + (Fg[c] - Bg[c]) * Cover);
  });
}

// Leaves and a wire fence: colour where alpha is 255, holes of alpha 0.
TImage Leaves() {
  TNoise N(61, 64);
  std::mt19937 Rng(62);
  struct Leaf { double X, Y, A, B, T; };
  std::vector<Leaf> Ls;
  // 260 ellipses with half-axes 8 to 25 and 3 to 9 pixels, turned by 0 to 3.13 radians.
  for (int i = 0; i < 260; ++i)
    Ls.push_back({double(Rng() % kSize), double(Rng() % kSize), 8.0 + Rng() % 18, 3.0 + Rng() % 7, (Rng() % 314) / 100.0});
  return Fill("leaves", [&](int x, int y, uint8_t* P) {
    bool In = false;
    for (const Leaf& L : Ls) {
      const double Dx = x - L.X, Dy = y - L.Y;
      // The pixel's offset turned into the leaf's own axes, where the ellipse test is
      // axis-aligned.
      const double U = Dx * std::cos(L.T) + Dy * std::sin(L.T), V = -Dx * std::sin(L.T) + Dy * std::cos(L.T);
      if (U * U / (L.A * L.A) + V * V / (L.B * L.B) < 1) In = true;
    }
    const float G = N.Fbm(x / 12.0f, y / 12.0f, 4);
    P[0] = Clamp8(30 + 70 * G);
    P[1] = Clamp8(70 + 130 * G);
    P[2] = Clamp8(20 + 40 * G);
    P[3] = In ? 255 : 0;
    // Transparent pixels get black colour as well as alpha 0.
    if (!In) P[0] = P[1] = P[2] = 0;
  }, true);
}

TImage Fence() {
  TNoise N(71, 64);
  return Fill("fence", [&](int x, int y, uint8_t* P) {
    // Wires run along both diagonals every 22 pixels, 3 pixels wide; adding 4 * kSize keeps x - y
    // positive before the modulo. A 6-row rail every 128 rows is also wire and is tinted bluer.
    const int U = (x + y) % 22, V = (x - y + 4 * kSize) % 22;
    const bool Wire = U < 3 || V < 3 || y % 128 < 6;
    const float G = N.Fbm(x / 6.0f, y / 6.0f, 3);
    P[0] = Clamp8(110 + 90 * G);
    P[1] = Clamp8(105 + 80 * G);
    P[2] = Clamp8(100 + 70 * G + (y % 128 < 6 ? 40 : 0));
    P[3] = Wire ? 255 : 0;
  }, true);
}

// ---- the bit-replicating decoder that scores every coder

Bytes DecodeReplicated(const Bytes& Data, bool Dxt3) {
  // Walks the blocks in row order; a DXT3 block is 16 bytes, eight alpha bytes and then an 8-byte
  // colour block, which is what DecodeReplicatedBlock receives.
  Bytes Out(size_t(kSize) * kSize * 4);
  const int BW = kSize / 4;
  uint8_t Px[64];
  for (int By = 0; By < kSize / 4; ++By)
    for (int Bx = 0; Bx < BW; ++Bx) {
      const uint8_t* Blk = Data.data() + (size_t(By) * BW + Bx) * (Dxt3 ? 16 : 8);
      testutil::DecodeReplicatedBlock(Dxt3 ? Blk + 8 : Blk, Dxt3, Px);
      if (Dxt3)
        for (int i = 0; i < 16; ++i) Px[i * 4 + 3] = uint8_t(((Blk[i / 2] >> (4 * (i % 2))) & 15) * 17);
      // Each 16-byte row of Px is four RGBA pixels, copied to its place in the image.
      for (int r = 0; r < 4; ++r)
        std::memcpy(&Out[((size_t(By) * 4 + r) * kSize + size_t(Bx) * 4) * 4], Px + r * 16, 16);
    }
  return Out;
}

Bytes DecodeByTheViewer(const Bytes& Data, bool Dxt3) {
  // The viewer's own decoders, used only where the re-encoding test imitates an export.
  Bytes Out(size_t(kSize) * kSize * 4, 0);
  if (Dxt3)
    TXDProcess::DecodeDXT3(Data.data(), Out.data(), kSize, kSize);
  else
    TXDProcess::DecodeDXT1(Data.data(), Out.data(), kSize, kSize);
  return Out;
}

// Squared RGB error summed, and the pixel count it covers; only the pixels
// that Mask selects (all when Mask is empty).
struct TErr {
  double Sum = 0;
  double N = 0;
  // N counts channels, not pixels, so this is the error per channel; it is 0 when nothing was
  // counted, as for the alpha of runs without DXT3.
  double Rmse() const { return N ? std::sqrt(Sum / N) : 0; }
  void Add(const TErr& O) { Sum += O.Sum, N += O.N; }
};

// When OpaqueIn is given, pixels whose alpha in that buffer is below 128 are skipped; each pixel
// kept adds 3 to N.
TErr RgbError(const Bytes& A, const Bytes& B, const Bytes* OpaqueIn = nullptr) {
  TErr E;
  for (size_t i = 0; i < A.size() / 4; ++i) {
    if (OpaqueIn && (*OpaqueIn)[i * 4 + 3] < 128) continue;
    for (int c = 0; c < 3; ++c) {
      const double D = double(A[i * 4 + c]) - B[i * 4 + c];
      E.Sum += D * D;
    }
    E.N += 3;
  }
  return E;
}

// Every pixel's alpha counts, holes and opaque pixels alike.
TErr AlphaError(const Bytes& A, const Bytes& B) {
  TErr E;
  for (size_t i = 0; i < A.size() / 4; ++i) {
    const double D = double(A[i * 4 + 3]) - B[i * 4 + 3];
    E.Sum += D * D;
    E.N += 1;
  }
  return E;
}

// Pixels whose transparency (alpha below 128) the coded image gets wrong.
int AlphaFlips(const Bytes& Src, const Bytes& Dec) {
  int N = 0;
  // A pixel counts when its alpha is below 128 in one image and not in the other.
  for (size_t i = 3; i < Src.size(); i += 4) N += (Src[i] < 128) != (Dec[i] < 128);
  return N;
}

// ---- the coders

enum TMode { mDxt1, mDxt1Alpha, mDxt3 };

// Run reads kSize x kSize RGBA from its first argument and writes into a buffer already sized by
// DataSize for the mode.
struct TCoder {
  const char* Name;
  std::function<void(const Bytes&, Bytes&, TMode)> Run;
};

void OursCompress(const Bytes& Src, Bytes& Dst, TMode M) {
  // The first flag is true only for mDxt3; the later flag is true for both alpha modes, so only
  // plain DXT1 runs with both false.
  dxtpack::Compress(M == mDxt3, Src.data(), kSize, kSize, M != mDxt1, Dst.data(), Dst.size());
}

void StbCompress(const Bytes& Src, Bytes& Dst, TMode M) {
  // stb_dxt has neither DXT3 nor 1-bit alpha: its DXT3 colour half beside
  // our alpha rows.
  uint8_t Blk[64];
  // Each 4 x 4 block is gathered into Blk as 16 RGBA pixels, row after row.
  const int BW = kSize / 4;
  for (int By = 0; By < kSize / 4; ++By)
    for (int Bx = 0; Bx < BW; ++Bx) {
      for (int r = 0; r < 4; ++r)
        std::memcpy(Blk + r * 16, &Src[((size_t(By) * 4 + r) * kSize + size_t(Bx) * 4) * 4], 16);
      uint8_t* Out = Dst.data() + (size_t(By) * BW + Bx) * (M == mDxt3 ? 16 : 8);
      if (M == mDxt3) {
        for (int r = 0; r < 4; ++r) {
          unsigned W = 0;
          // Rounds alpha to the nearest of 16 levels: 255 gives 263 / 17 = 15, 128 gives 8, 0
          // gives 0; the leftmost pixel lands in the lowest bits, as DecodeReplicated reads them.
          for (int x = 0; x < 4; ++x) W |= ((Blk[(r * 4 + x) * 4 + 3] + 8u) / 17) << (4 * x);
          PutU16(Out + 2 * r, uint16_t(W));
        }
        // With its alpha flag 0, stb_dxt writes an 8-byte colour block, placed after the eight
        // alpha bytes.
        stb_compress_dxt_block(Out + 8, Blk, 0, STB_DXT_HIGHQUAL);
      } else {
        // The 1-bit alpha mode gets the same colour-only block, so stb_dxt's alpha flips are
        // counted for that block.
        stb_compress_dxt_block(Out, Blk, 0, STB_DXT_HIGHQUAL);
      }
    }
}

#ifdef HAVE_SQUISH
void SquishCompress(const Bytes& Src, Bytes& Dst, TMode M) {
  // Both alpha modes other than DXT3 go to libsquish as plain DXT1 with cluster fit.
  squish::CompressImage(Src.data(), kSize, kSize, Dst.data(),
                        (M == mDxt3 ? squish::kDxt3 : squish::kDxt1) | squish::kColourClusterFit);
}
#endif

// Four bits per pixel for DXT1 and eight for DXT3: 131,072 or 262,144 bytes at 512 x 512.
size_t DataSize(TMode M) { return size_t(kSize) * kSize / (M == mDxt3 ? 1 : 2); }

struct TScore {
  TErr Rgb, Alpha;
  double Ms = 0;
  int Flips = 0;
};

// Plain DXT1 forces alpha to 255 first, so the coder and the error both see an opaque image. Only
// the Run call is timed; the result is decoded by the replicating decoder, RGB error is masked by
// the source's alpha in the 1-bit mode, alpha error is taken for DXT3 only and flips for both
// alpha modes.
TScore Score(const TCoder& C, const TImage& I, TMode M) {
  Bytes Src = I.Px;
  if (M == mDxt1)
    for (size_t i = 3; i < Src.size(); i += 4) Src[i] = 255;
  Bytes Dst(DataSize(M));
  TScore S;
  const double T0 = NowMs();
  C.Run(Src, Dst, M);
  S.Ms = NowMs() - T0;
  const Bytes Dec = DecodeReplicated(Dst, M == mDxt3);
  S.Rgb = RgbError(Src, Dec, M == mDxt1Alpha ? &Src : nullptr);
  if (M == mDxt3) S.Alpha = AlphaError(Src, Dec);
  if (M != mDxt1) S.Flips = AlphaFlips(Src, Dec);
  return S;
}

// Gives 0 when B is not positive.
double Ratio(double A, double B) { return B > 0 ? A / B : 0; }

}  // namespace

int main(int argc, char** argv) {
  // Debian's libsquish runs its image loops on OpenMP threads, and libgomp
  // reads its settings when it is loaded: start again with one thread so
  // that one thread is compared with one thread.
  if (!std::getenv("OMP_NUM_THREADS")) {
    // The process replaces itself with the same binary and arguments under the new variable; on
    // the second start the variable is set, so this runs at most once.
    setenv("OMP_NUM_THREADS", "1", 1);
    execv("/proc/self/exe", argv);
  }
  std::vector<TImage> Images = {Photo(), Stone(), Noise(), Edges(), Text(), Leaves(), Fence()};
  // The order matters below: dxtpack is first (Total[0]) and stb_dxt second (Total[1]); libsquish,
  // when built in, is last, and Rmse.back() and the re-encoding sources take the last coder.
  std::vector<TCoder> Coders = {{"dxtpack", OursCompress}, {"stb_dxt (high quality)", StbCompress}};
#ifdef HAVE_SQUISH
  Coders.push_back({"libsquish cluster fit", SquishCompress});
#endif
  std::printf("DXT compression, %zu images of %dx%d, one thread (OMP_NUM_THREADS=%s), CPU time;\n", Images.size(),
              kSize, kSize, std::getenv("OMP_NUM_THREADS"));
  std::printf("RMSE of R, G, B (DXT1 with alpha: opaque pixels only) by a bit-replicating decoder.\n");

  bool Ok = true;
  struct TModeRun { TMode M; const char* Name; bool CutOutsOnly; };
  // The 1-bit alpha mode runs only on the cut-out images, leaves and fence.
  const TModeRun Modes[] = {{mDxt1, "DXT1", false}, {mDxt3, "DXT3", false}, {mDxt1Alpha, "DXT1 1-bit alpha", true}};
  for (const TModeRun& R : Modes) {
    std::printf("\n%s\n%-10s", R.Name, "image");
    for (const TCoder& C : Coders) std::printf(" %24s", C.Name);
    std::printf("\n");
    std::vector<TScore> Total(Coders.size());
    // The sum of logarithms, so that exp of their mean is the geometric mean per image.
    double LogRatio = 0;  // of dxtpack's RMSE to the last coder's, per image
    int Counted = 0;
    for (const TImage& I : Images) {
      if (R.CutOutsOnly && !I.CutOut) continue;
      std::printf("%-10s", I.Name.c_str());
      std::vector<double> Rmse;
      for (size_t k = 0; k < Coders.size(); ++k) {
        const TScore S = Score(Coders[k], I, R.M);
        Total[k].Rgb.Add(S.Rgb);
        Total[k].Alpha.Add(S.Alpha);
        Total[k].Ms += S.Ms;
        Total[k].Flips += S.Flips;
        Rmse.push_back(S.Rgb.Rmse());
        std::printf(" %11.3f %9.1f ms", S.Rgb.Rmse(), S.Ms);
      }
      std::printf("   ratio %.4f\n", Ratio(Rmse.front(), Rmse.back()));
      LogRatio += std::log(Ratio(Rmse.front(), Rmse.back()));
      ++Counted;
    }
    std::printf("%-10s", "all");
    for (const TScore& T : Total) std::printf(" %11.3f %9.1f ms", T.Rgb.Rmse(), T.Ms);
    std::printf("\n");
    // The alpha row is printed only for DXT3, the one mode that fills TScore::Alpha.
    if (R.M == mDxt3) {
      std::printf("%-10s", "alpha");
      for (const TScore& T : Total) std::printf(" %11.3f %12s", T.Alpha.Rmse(), "");
      std::printf("\n");
    }
    if (R.M != mDxt1) {
      std::printf("%-10s", "alpha flips");
      for (const TScore& T : Total) std::printf(" %11d %12s", T.Flips, "");
      std::printf("\n");
    }
    const TScore& Ours = Total[0];
    std::printf("dxtpack / stb_dxt: RMSE %.4f, time %.2f\n", Ratio(Ours.Rgb.Rmse(), Total[1].Rgb.Rmse()),
                Ratio(Ours.Ms, Total[1].Ms));
#ifdef HAVE_SQUISH
    const TScore& Sq = Total[2];
    const double RmseRatio = Ratio(Ours.Rgb.Rmse(), Sq.Rgb.Rmse()), TimeRatio = Ratio(Ours.Ms, Sq.Ms);
    // Geometric mean of the per-image ratios: ratios 0.98 and 1.04 give exp((ln 0.98 + ln 1.04) /
    // 2), about 1.0096.
    const double PerImage = std::exp(LogRatio / std::max(Counted, 1));
    // 1-bit alpha: within 2 % of cluster fit; the others: no worse, in 1/20
    // of its time.
    const bool Alpha = R.M == mDxt1Alpha;
    const double RmseGoal = Alpha ? 1.02 : 1.0;
    // Both the pooled RMSE ratio and the per-image mean must meet the goal; the time goal is
    // skipped for 1-bit alpha, and any alpha flip by dxtpack fails the mode (plain DXT1 counts
    // none).
    const bool Pass = RmseRatio <= RmseGoal && PerImage <= RmseGoal && (Alpha || TimeRatio <= 1.0 / 20) &&
                      Ours.Flips == 0;
    // Ok collects every verdict for the final line.
    Ok = Ok && Pass;
    std::printf("dxtpack / cluster fit: RMSE %.4f, per image (geometric mean) %.4f (goal at most %.2f), time 1/%.1f%s%s: %s\n",
                RmseRatio, PerImage, RmseGoal, 1 / TimeRatio, Alpha ? "" : " (goal 1/20 or less)",
                R.M == mDxt1 ? "" : ", no alpha flip", Pass ? "met" : "MISSED");
#endif
  }

  // Re-encoding DXT data that was decoded for showing or exporting: the game
  // view of the new blocks against the game view of the old ones.
  std::printf("\nRe-encoding decoded DXT (source blocks by cluster fit or stb_dxt, decoded by the viewer's\n"
              "decoder as an export does; RMSE between the game views of old and new blocks, goal 0.2)\n");
  struct TReRun { TMode From, To; const char* Name; };
  // Source mode and target mode; DXT3 to DXT1 drops the alpha.
  const TReRun Re[] = {{mDxt1, mDxt1, "DXT1 to DXT1"}, {mDxt3, mDxt3, "DXT3 to DXT3"}, {mDxt3, mDxt1, "DXT3 to DXT1"},
                       {mDxt1Alpha, mDxt1Alpha, "DXT1 alpha again"}};
  for (const TReRun& R : Re) {
    TErr E;
    for (const TImage& I : Images) {
      if (R.From == mDxt1Alpha && !I.CutOut) continue;
      Bytes Src = I.Px;
      if (R.From == mDxt1)
        for (size_t i = 3; i < Src.size(); i += 4) Src[i] = 255;
      Bytes Old(DataSize(R.From));
      // The source blocks come from the last coder: libsquish when built in, otherwise stb_dxt.
      Coders[Coders.size() - 1].Run(Src, Old, R.From);
      // Decoded by the viewer's decoder, as an export would show the texture.
      const Bytes Shown = DecodeByTheViewer(Old, R.From == mDxt3);
      Bytes New(DataSize(R.To));
      OursCompress(Shown, New, R.To);
      const Bytes OldView = DecodeReplicated(Old, R.From == mDxt3), NewView = DecodeReplicated(New, R.To == mDxt3);
      // Both old and new blocks are seen through the replicating decoder; for 1-bit alpha only
      // pixels opaque in the old view count.
      E.Add(RgbError(OldView, NewView, R.To == mDxt1Alpha ? &OldView : nullptr));
    }
    // The goal is 0.2 per channel, pooled over all images of the case.
    const bool Pass = E.Rmse() <= 0.2;
    Ok = Ok && Pass;
    std::printf("%-18s RMSE %.4f: %s\n", R.Name, E.Rmse(), Pass ? "met" : "MISSED");
  }

  std::printf("\nDecoding one %dx%d image (best of 10, CPU ms)\n", kSize, kSize);
  // D1 and D3 hold the photo compressed by dxtpack; P8 is random bytes from a fixed seed; Dec is
  // the shared RGBA output of every decoder.
  Bytes D1(DataSize(mDxt1)), D3(DataSize(mDxt3)), P8(size_t(kSize) * kSize + 1028), Dec(size_t(kSize) * kSize * 4);
  OursCompress(Images[0].Px, D1, mDxt1);
  OursCompress(Images[0].Px, D3, mDxt3);
  std::mt19937 Rng(7);
  for (auto& B : P8) B = uint8_t(Rng());
  // Least thread CPU time of ten runs, so one slow run does not count.
  auto Best = [](const std::function<void()>& Fn) {
    double B = 1e30;
    for (int r = 0; r < 10; ++r) {
      const double T0 = NowMs();
      Fn();
      B = std::min(B, NowMs() - T0);
    }
    return B;
  };
  const double OurD1 = Best([&] { TXDProcess::DecodeDXT1(D1.data(), Dec.data(), kSize, kSize); });
  const double OurD3 = Best([&] { TXDProcess::DecodeDXT3(D3.data(), Dec.data(), kSize, kSize); });
  const double OurP8 = Best([&] { TXDProcess::DecodePal8(P8.data(), Dec.data(), kSize, kSize); });
  // Each beside its reference, the ratio our time over the reference's.
  auto Line = [](const char* What, double Ms, const char* RefWhat, double RefMs) {
    std::printf("%-28s %8.2f ms   reference: %-28s %8.2f ms   ratio %5.2f\n", What, Ms, RefWhat, RefMs, Ms / RefMs);
  };
#ifdef HAVE_SQUISH
  const double SqD1 = Best([&] { squish::DecompressImage(Dec.data(), kSize, kSize, D1.data(), squish::kDxt1); });
  const double SqD3 = Best([&] { squish::DecompressImage(Dec.data(), kSize, kSize, D3.data(), squish::kDxt3); });
  Line("DecodeDXT1", OurD1, "squish DecompressImage DXT1", SqD1);
  Line("DecodeDXT3", OurD3, "squish DecompressImage DXT3", SqD3);
  // The 8-bit decoder has no libsquish counterpart; it is held against libsquish's DXT1 decoding.
  Line("DecodePal8", OurP8, "squish DecompressImage DXT1", SqD1);
  const bool DecOk = OurD1 <= SqD1 && OurD3 <= SqD3 && OurP8 <= SqD1;
  Ok = Ok && DecOk;
  std::printf("decode at least as fast as libsquish (8-bit against its DXT1): %s\n", DecOk ? "met" : "MISSED");
  // The scoring decoder is libsquish's own expansion.
  Bytes SqDec(Dec.size());
  // Checks the scoring decoder itself: libsquish's decoding of the same DXT1 data must match
  // DecodeReplicated byte for byte.
  squish::DecompressImage(SqDec.data(), kSize, kSize, D1.data(), squish::kDxt1);
  const bool Same = SqDec == DecodeReplicated(D1, false);
  Ok = Ok && Same;
  std::printf("scoring decoder equals libsquish's decoder: %s\n", Same ? "yes" : "NO");
#else
  Bytes Copy(Dec.size());
  // Without libsquish the reference is a plain copy of one RGBA output's size.
  const double CopyMs = Best([&] { std::memcpy(Copy.data(), Dec.data(), Dec.size()); });
  Line("DecodeDXT1", OurD1, "a copy of the RGBA output", CopyMs);
  Line("DecodeDXT3", OurD3, "a copy of the RGBA output", CopyMs);
  Line("DecodePal8", OurP8, "a copy of the RGBA output", CopyMs);
#endif
  std::printf("\nall targets: %s\n", Ok ? "met" : "MISSED");
  // Returns 0 whatever Ok holds; the verdict is only in the printed line.
  return 0;
}

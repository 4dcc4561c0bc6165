#include "dxtpack.h"

#include <cstdlib>
#include <cstring>

#include "dxtfit.h"

namespace dxtpack {

namespace {

// The best pair of codes so far, by a key whose lowest bits are the codes
// themselves, so that equal keys cannot arise.
struct TPairBest {
  int Key = 1 << 30;
  void Offer(int K, int A, int B) {
    K = (K << 12) | (A << 6) | B;
    if (K < Key) Key = K;
  }
  bool Has() const { return Key < (1 << 30); }
  int A() const { return (Key >> 6) & 63; }
  int B() const { return Key & 63; }
};

}  // namespace

TTables::TTables() {
  for (int c = 0; c < 3; ++c) {
    const int Bits = c == 1 ? 6 : 5, Max = kCodeMax[c];
    std::memset(InvRep[c], -1, 256);
    std::memset(InvDiv[c], -1, 256);
    for (int q = 0; q <= Max; ++q) {
      Rep[c][q] = (q << (8 - Bits)) | (q >> (2 * Bits - 8));
      Div[c][q] = q * 255 / Max;
      RepF[c][q] = float(Rep[c][q]);
      InvRep[c][Rep[c][q]] = int8_t(q);
      InvDiv[c][Div[c][q]] = int8_t(q);
    }
    for (int v = 0; v < 256; ++v) {
      Floor[c][v] = 0;
      for (int q = 0; q <= Max; ++q)
        if (Rep[c][q] <= v) Floor[c][v] = uint8_t(q);
    }
    // Every pair once: the value its 2/3 point and its midpoint take, by
    // replication and by division. Ties go to the closest pair (its other
    // entries stay near the colour).
    TPairBest Hit4[256], Hit3[256], D4[256], D3[256];
    for (int a = 0; a <= Max; ++a)
      for (int b = 0; b <= Max; ++b) {
        const int Spread = std::abs(a - b);
        const int R4 = (2 * Rep[c][a] + Rep[c][b]) / 3, R3 = (Rep[c][a] + Rep[c][b]) / 2;
        const int V4 = (2 * Div[c][a] + Div[c][b]) / 3, V3 = (Div[c][a] + Div[c][b]) / 2;
        Hit4[R4].Offer(Spread, a, b);
        Hit3[R3].Offer(Spread, a, b);
        // Of the pairs the viewer decodes to this value, the one the game
        // shows nearest to it.
        D4[V4].Offer((std::abs(R4 - V4) << 8) | Spread, a, b);
        D3[V3].Offer((std::abs(R3 - V3) << 8) | Spread, a, b);
      }
    for (int v = 0; v < 256; ++v) {
      // The nearest value some pair takes, the closest pair at it.
      for (int Mode = 0; Mode < 2; ++Mode) {
        const TPairBest* Hit = Mode ? Hit3 : Hit4;
        TPairBest Near;
        int Err = 0;
        for (; !Near.Has(); ++Err) {
          if (v - Err >= 0 && Hit[v - Err].Has()) Near.Offer(Hit[v - Err].Key >> 12, Hit[v - Err].A(), Hit[v - Err].B());
          if (v + Err < 256 && Hit[v + Err].Has()) Near.Offer(Hit[v + Err].Key >> 12, Hit[v + Err].A(), Hit[v + Err].B());
        }
        uint8_t* Pair = Mode ? One3[c][v] : One4[c][v];
        Pair[0] = uint8_t(Near.A());
        Pair[1] = uint8_t(Near.B());
        (Mode ? Err3 : Err4)[c][v] = uint8_t(Err - 1);
      }
      Has4[c][v] = D4[v].Has();
      Has3[c][v] = D3[v].Has();
      Div4[c][v][0] = uint8_t(D4[v].A()), Div4[c][v][1] = uint8_t(D4[v].B());
      Div3[c][v][0] = uint8_t(D3[v].A()), Div3[c][v][1] = uint8_t(D3[v].B());
    }
  }
}

const TTables& Tables() {
  static const TTables T;
  return T;
}

namespace {

const TFitter& Fit() {
#if defined(DXTPACK_HAVE_AVX2)
  static const TFitter& F = __builtin_cpu_supports("avx2") ? fit_avx2::Fitter : fit_base::Fitter;
  return F;
#else
  return fit_base::Fitter;
#endif
}

inline void Wr16(uint8_t* P, uint16_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}

// Explicit 4-bit alpha, each value rounded to the nearest of n * 17.
void AlphaRows(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst) {
  for (int Row = 0; Row < 4; ++Row) {
    unsigned W = 0;
    for (int x = 0; x < 4; ++x) {
      const unsigned A = WithAlpha ? Pixels[(Row * 4 + x) * 4 + 3] : 255;
      W |= ((A + 8) / 17) << (4 * x);
    }
    Wr16(Dst + Row * 2, static_cast<uint16_t>(W));
  }
}

}  // namespace

size_t BlockDataSize(int Width, int Height, bool IsDXT3) {
  if (Width < 0 || Height < 0) return 0;
  return static_cast<size_t>(Width / 4) * static_cast<size_t>(Height / 4) * (IsDXT3 ? 16 : 8);
}

void CompressBlockDXT1(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst) {
  Fit().ColourBlock(Pixels, WithAlpha, WithAlpha ? kThreeOnly : kFourOrThree, Dst);
}

void CompressBlockDXT3(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst) {
  AlphaRows(Pixels, WithAlpha, Dst);
  Fit().ColourBlock(Pixels, false, kFourOnly, Dst + 8);
}

bool Compress(bool IsDXT3, const uint8_t* Src, int Width, int Height, bool WithAlpha, uint8_t* Dst,
              size_t DstSize) {
  if (Width < 0 || Height < 0 || !Src || !Dst) return false;
  if (DstSize < BlockDataSize(Width, Height, IsDXT3)) return false;
  const int BW = Width / 4, BH = Height / 4;
  const size_t Stride = static_cast<size_t>(Width) * 4;
  uint8_t Pixels[64];
  uint8_t* Out = Dst;
  for (int by = 0; by < BH; ++by) {
    for (int bx = 0; bx < BW; ++bx) {
      const uint8_t* Corner = Src + static_cast<size_t>(by) * 4 * Stride + static_cast<size_t>(bx) * 16;
      for (int r = 0; r < 4; ++r) std::memcpy(Pixels + r * 16, Corner + r * Stride, 16);
      if (IsDXT3) {
        CompressBlockDXT3(Pixels, WithAlpha, Out);
        Out += 16;
      } else {
        CompressBlockDXT1(Pixels, WithAlpha, Out);
        Out += 8;
      }
    }
  }
  return true;
}

}  // namespace dxtpack

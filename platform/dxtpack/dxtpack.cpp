#include "dxtpack.h"

#include <cstring>
#include <utility>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace dxtpack {
namespace {

// Colour of a 565 value as the decoders see it (integer division).
inline void Expand565(uint16_t C, int Out[3]) {
  Out[0] = (C >> 11) * 255 / 31;
  Out[1] = ((C >> 5) & 63) * 255 / 63;
  Out[2] = (C & 31) * 255 / 31;
}

inline uint16_t Rd16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
inline void Wr16(uint8_t* P, uint16_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}

// The block's pixels split by channel, for the endpoint search.
struct TPlanes {
  int R[16], G[16], B[16];
};

// Squared RGB error of the block under four-colour endpoints A and B (any
// order), with the best index of every pixel in Mask (A as colour0).
int EvalFourColour(const TPlanes& Px, uint16_t A, uint16_t B, uint32_t& Mask) {
  int P[4][3];
  Expand565(A, P[0]);
  Expand565(B, P[1]);
  for (int c = 0; c < 3; ++c) {
    P[2][c] = (2 * P[0][c] + P[1][c]) / 3;
    P[3][c] = (P[0][c] + 2 * P[1][c]) / 3;
  }
  int Best[16], Index[16];
  for (int i = 0; i < 16; ++i) {
    const int Dr = Px.R[i] - P[0][0], Dg = Px.G[i] - P[0][1], Db = Px.B[i] - P[0][2];
    Best[i] = Dr * Dr + Dg * Dg + Db * Db;
    Index[i] = 0;
  }
  for (int k = 1; k < 4; ++k)
    for (int i = 0; i < 16; ++i) {
      const int Dr = Px.R[i] - P[k][0], Dg = Px.G[i] - P[k][1], Db = Px.B[i] - P[k][2];
      const int D = Dr * Dr + Dg * Dg + Db * Db;
      const bool Less = D < Best[i];
      Best[i] = Less ? D : Best[i];
      Index[i] = Less ? k : Index[i];
    }
  int Total = 0;
  uint32_t M = 0;
  for (int i = 0; i < 16; ++i) {
    Total += Best[i];
    M |= uint32_t(Index[i]) << (2 * i);
  }
  Mask = M;
  return Total;
}

constexpr int kSearchPasses = 1;

// One endpoint channel moved by Delta, or false when it would leave its range.
bool Nudge(uint16_t& C, int Channel, int Delta) {
  static const int Shift[3] = {11, 5, 0}, Max[3] = {31, 63, 31};
  const int V = ((C >> Shift[Channel]) & Max[Channel]) + Delta;
  if (V < 0 || V > Max[Channel]) return false;
  C = static_cast<uint16_t>((C & ~(Max[Channel] << Shift[Channel])) | (V << Shift[Channel]));
  return true;
}

// Colour block in four-colour mode: colour0 > colour1, or both equal with
// every index 0 so that no reader's mode choice matters. stb_dxt picks the
// endpoints; a short local search then tunes them against the decoder's
// own colours.
void OpaqueColourBlock(const uint8_t* Pixels, uint8_t* Dst) {
  uint8_t Block[64];
  std::memcpy(Block, Pixels, 64);
  for (int i = 0; i < 16; ++i) Block[i * 4 + 3] = 255;
  stb_compress_dxt_block(Dst, Block, 0, STB_DXT_HIGHQUAL);
  uint16_t E[2] = {Rd16(Dst), Rd16(Dst + 2)};
  if (E[0] == E[1]) {
    std::memset(Dst + 4, 0, 4);
    return;
  }
  TPlanes Px;
  for (int i = 0; i < 16; ++i) {
    Px.R[i] = Block[i * 4];
    Px.G[i] = Block[i * 4 + 1];
    Px.B[i] = Block[i * 4 + 2];
  }
  uint32_t Mask;
  int Err = EvalFourColour(Px, E[0], E[1], Mask);
  if (Err > 16 * 12) {
    for (int Pass = 0; Pass < kSearchPasses; ++Pass) {
      bool Better = false;
      for (int e = 0; e < 2; ++e)
        for (int ch = 0; ch < 3; ++ch)
          for (int d = -1; d <= 1; d += 2) {
            uint16_t T[2] = {E[0], E[1]};
            if (!Nudge(T[e], ch, d) || T[0] == T[1]) continue;
            uint32_t M;
            const int X = EvalFourColour(Px, T[0], T[1], M);
            if (X < Err) {
              Err = X;
              Mask = M;
              E[0] = T[0];
              E[1] = T[1];
              Better = true;
            }
          }
      if (!Better) break;
    }
  }
  if (E[0] < E[1]) {
    std::swap(E[0], E[1]);
    Mask ^= 0x55555555u;
  }
  Wr16(Dst, E[0]);
  Wr16(Dst + 2, E[1]);
  // Mask holds 2 bits per pixel in pixel order: 8 bits per row.
  for (int r = 0; r < 4; ++r) Dst[4 + r] = static_cast<uint8_t>(Mask >> (8 * r));
}

// Three-colour block for a DXT1 block with transparent pixels: endpoints
// from the opaque pixels, colour0 <= colour1, index 3 for the transparent.
void PunchThroughColourBlock(const uint8_t* Pixels, unsigned OpaqueMask, uint8_t* Dst) {
  if (OpaqueMask == 0) {
    std::memset(Dst, 0, 4);
    std::memset(Dst + 4, 0xFF, 4);
    return;
  }
  int Sum[3] = {0, 0, 0}, N = 0;
  for (int i = 0; i < 16; ++i)
    if (OpaqueMask & (1u << i)) {
      for (int c = 0; c < 3; ++c) Sum[c] += Pixels[i * 4 + c];
      ++N;
    }
  uint8_t Block[64];
  for (int i = 0; i < 16; ++i) {
    if (OpaqueMask & (1u << i)) {
      std::memcpy(Block + i * 4, Pixels + i * 4, 3);
    } else {
      for (int c = 0; c < 3; ++c) Block[i * 4 + c] = static_cast<uint8_t>((Sum[c] + N / 2) / N);
    }
    Block[i * 4 + 3] = 255;
  }
  uint8_t Tmp[8];
  stb_compress_dxt_block(Tmp, Block, 0, STB_DXT_HIGHQUAL);
  uint16_t A = Rd16(Tmp), B = Rd16(Tmp + 2);
  uint16_t C0 = A < B ? A : B, C1 = A < B ? B : A;
  int P[3][3];
  Expand565(C0, P[0]);
  Expand565(C1, P[1]);
  for (int c = 0; c < 3; ++c) P[2][c] = (P[0][c] + P[1][c]) / 2;
  Wr16(Dst, C0);
  Wr16(Dst + 2, C1);
  for (int Row = 0; Row < 4; ++Row) {
    unsigned Bits = 0;
    for (int x = 0; x < 4; ++x) {
      int i = Row * 4 + x;
      unsigned Index = 3;
      if (OpaqueMask & (1u << i)) {
        int Best = 1 << 30;
        for (unsigned k = 0; k < 3; ++k) {
          int D = 0;
          for (int c = 0; c < 3; ++c) {
            int E = Pixels[i * 4 + c] - P[k][c];
            D += E * E;
          }
          if (D < Best) {
            Best = D;
            Index = k;
          }
        }
      }
      Bits |= Index << (2 * x);
    }
    Dst[4 + Row] = static_cast<uint8_t>(Bits);
  }
}

}  // namespace

size_t BlockDataSize(int Width, int Height, bool IsDXT3) {
  if (Width < 0 || Height < 0) return 0;
  return static_cast<size_t>(Width / 4) * static_cast<size_t>(Height / 4) * (IsDXT3 ? 16 : 8);
}

void CompressBlockDXT1(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst) {
  unsigned Opaque = 0xFFFF;
  if (WithAlpha) {
    Opaque = 0;
    for (int i = 0; i < 16; ++i)
      if (Pixels[i * 4 + 3] >= 128) Opaque |= 1u << i;
  }
  if (Opaque == 0xFFFF)
    OpaqueColourBlock(Pixels, Dst);
  else
    PunchThroughColourBlock(Pixels, Opaque, Dst);
}

void CompressBlockDXT3(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst) {
  for (int Row = 0; Row < 4; ++Row) {
    unsigned W = 0;
    for (int x = 0; x < 4; ++x) {
      unsigned A = WithAlpha ? Pixels[(Row * 4 + x) * 4 + 3] : 255;
      W |= ((A + 8) / 17) << (4 * x);
    }
    Wr16(Dst + Row * 2, static_cast<uint16_t>(W));
  }
  OpaqueColourBlock(Pixels, Dst + 8);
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

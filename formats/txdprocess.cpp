/*
 * Converts texture pixel data between stored formats and a top-first RGBA buffer. DXT1 and DXT3
 * blocks, 8-bit and 4-bit paletted data and 32-bit B,G,R,A data are decoded into that buffer, and
 * it is encoded back to 32-bit, 8-bit paletted or DXT form. Block decoding runs DecodeBlocks, then
 * BuildPalette, then DecodeColourBlock and, for DXT3, DecodeAlphaBlock, each writing into the
 * block's 4 x 4 corner of the buffer. Compression goes to dxtpack with the output size it computes
 * itself. No function keeps state between calls.
 */
#include "txdprocess.h"

#include <cstring>
#include <vector>

#include "bytes.h"
#include "dxtpack.h"

namespace TXDProcess {

// Scales each 5- or 6-bit field to 0..255 with truncating division, and the top five bits become
// R. Example: 0xF800 gives 31*255/31 = 255 red, 0 green, 0 blue and alpha 255.
void Decode565(uint16_t Colour, uint8_t* Pixel) {
  Pixel[0] = static_cast<uint8_t>((Colour >> 11) * 255 / 31);
  Pixel[1] = static_cast<uint8_t>(((Colour >> 5) & 63) * 255 / 63);
  Pixel[2] = static_cast<uint8_t>((Colour & 31) * 255 / 31);
  Pixel[3] = 255;
}

namespace {

// FourColour forces the interpolated four-colour mode, which DXT3 colour blocks use whatever their
// endpoint order. Otherwise A <= B selects three colours plus a transparent fourth.
void BuildPalette(const uint8_t* Block, bool FourColour, uint8_t* C0, uint8_t* C1, uint8_t* C2,
                  uint8_t* C3) {
  const TByteView Ends(Block, 4);
  const uint16_t A = Ends.U16(0), B = Ends.U16(2);
  Decode565(A, C0);
  Decode565(B, C1);
  if (FourColour || A > B) {
    for (int c = 0; c < 3; ++c) {
      // Thirds between the endpoints with integer division: C0 red 255 and C1 red 0 give C2 red
      // 170 and C3 red 85.
      C2[c] = static_cast<uint8_t>((2 * C0[c] + C1[c]) / 3);
      C3[c] = static_cast<uint8_t>((C0[c] + 2 * C1[c]) / 3);
    }
    C2[3] = 255;
    C3[3] = 255;
  } else {
    for (int c = 0; c < 3; ++c) C2[c] = static_cast<uint8_t>((C0[c] + C1[c]) / 2);
    C2[3] = 255;
    // Index 3 in three-colour mode is magenta with alpha 0, so DXT1 punch-through pixels decode as
    // transparent.
    C3[0] = 255;
    C3[1] = 0;
    C3[2] = 255;
    C3[3] = 0;
  }
}

}  // namespace

void BuildDXT1Palette(const uint8_t* Block, uint8_t* C0, uint8_t* C1, uint8_t* C2, uint8_t* C3) {
  BuildPalette(Block, false, C0, C1, C2, C3);
}

void DecodeColourBlock(uint8_t* Dst, const uint8_t* Block, int Stride, const uint8_t* C0,
                       const uint8_t* C1, const uint8_t* C2, const uint8_t* C3) {
  const uint8_t* C[4] = {C0, C1, C2, C3};
  for (int r = 0; r < 4; ++r) {
    // There is one byte per row, and pixel x takes bits 2x and 2x+1, lowest first. So 0xE4 maps
    // the row's four pixels to C0, C1, C2, C3.
    const unsigned b = Block[4 + r];
    // Stride counts pixels, so one row step is Stride * 4 bytes.
    uint8_t* Row = Dst + static_cast<ptrdiff_t>(r) * Stride * 4;
    for (int x = 0; x < 4; ++x) std::memcpy(Row + x * 4, C[(b >> (2 * x)) & 3], 4);
  }
}

void DecodeAlphaBlock(uint8_t* Dst, const uint8_t* AlphaRows, int Stride) {
  const TByteView Rows(AlphaRows, 8);
  for (int r = 0; r < 4; ++r) {
    // Each row is a little-endian u16 of four 4-bit alphas, with pixel 0 in the low nibble.
    // Multiplying by 17 maps 15 to 255 and 8 to 136.
    const unsigned w = Rows.U16(2 * size_t(r));
    uint8_t* Row = Dst + static_cast<ptrdiff_t>(r) * Stride * 4;
    for (int x = 0; x < 4; ++x) Row[x * 4 + 3] = static_cast<uint8_t>(((w >> (4 * x)) & 15) * 17);
  }
}

namespace {

template <bool IsDXT3>
void DecodeBlocks(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  // An image under 4 pixels in either direction has no whole block and is left as it is. Columns
  // and rows past the last whole block are never written.
  if (Width < 4 || Height < 4) return;
  const int BW = Width / 4, BH = Height / 4;
  constexpr int BlockBytes = IsDXT3 ? 16 : 8;
  uint8_t C[4][4];
  for (int by = 0; by < BH; ++by) {
    for (int bx = 0; bx < BW; ++bx) {
      // Blocks are stored row by row. Example for DXT1 with Width 16 (BW 4): block bx 1, by 2
      // starts at (2*4+1)*8 = 72 bytes, and its corner pixel at (2*4*16 + 4)*4 = 528 bytes.
      const uint8_t* Block = Src + (static_cast<size_t>(by) * BW + bx) * BlockBytes;
      uint8_t* Corner = Dst + (static_cast<size_t>(by) * 4 * Width + static_cast<size_t>(bx) * 4) * 4;
      // A DXT3 block holds 8 alpha bytes followed by an 8-byte colour block.
      const uint8_t* Colour = IsDXT3 ? Block + 8 : Block;
      BuildPalette(Colour, IsDXT3, C[0], C[1], C[2], C[3]);
      DecodeColourBlock(Corner, Colour, Width, C[0], C[1], C[2], C[3]);
      // Alpha must come after the colours, because DecodeColourBlock also copies each palette
      // entry's alpha byte.
      if (IsDXT3) DecodeAlphaBlock(Corner, Block, Width);
    }
  }
}

}  // namespace

void DecodeDXT1(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  DecodeBlocks<false>(Src, Dst, Width, Height);
}

void DecodeDXT3(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  DecodeBlocks<true>(Src, Dst, Width, Height);
}

void DecodePal8(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  if (Width <= 0 || Height <= 0) return;
  // The first 1024 bytes are 256 palette entries of 4 bytes, copied into an aligned array
  // unchanged. The four bytes after them hold the pixel count and are not read.
  uint32_t Pal[256];
  std::memcpy(Pal, Src, 1024);
  const uint8_t* Idx = Src + 1028;
  const size_t N = static_cast<size_t>(Width) * Height;
  for (size_t i = 0; i < N; ++i) std::memcpy(Dst + i * 4, &Pal[Idx[i]], 4);
}

void DecodePal4(const uint8_t* Src, uint8_t* Dst, int Width, int Height, bool Packed) {
  if (Width <= 0 || Height <= 0) return;
  // Skips the 32 palette entries (128 bytes) and the u32 index count.
  const uint8_t* Idx = Src + 132;
  const size_t N = static_cast<size_t>(Width) * Height;
  for (size_t i = 0; i < N; ++i) {
    // When Packed, pixel i reads byte i/2, with even i taking the low nibble; pixel 3 uses the
    // high nibble of byte 1. Packed values never exceed 15, so only unpacked indices can fail the
    // K < 32 test.
    const unsigned K = Packed ? (Idx[i / 2] >> (4 * (i & 1))) & 15 : Idx[i];
    if (K < 32) std::memcpy(Dst + i * 4, Src + K * 4, 4);
  }
}

void SwapRB(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  if (Width <= 0 || Height <= 0) return;
  const size_t N = static_cast<size_t>(Width) * Height;
  for (size_t i = 0; i < N; ++i) {
    const uint8_t* In = Src + i * 4;
    uint8_t* Out = Dst + i * 4;
    // All four bytes are read before any is written, so Src and Dst may be the same buffer.
    const uint8_t B = In[0], G = In[1], R = In[2], A = In[3];
    Out[0] = R;
    Out[1] = G;
    Out[2] = B;
    Out[3] = A;
  }
}

// Swapping R and B is its own inverse, so the decoder's swap also encodes.
bool Encode32(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  SwapRB(Src, Dst, Width, Height);
  return true;
}

bool EncodePal8(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  // Non-positive sizes encode an empty image: a zero palette, count 0 and no indices.
  const size_t N = (Width > 0 && Height > 0) ? static_cast<size_t>(Width) * Height : 0;
  // Colours in the order first met; a small open-addressing table finds them.
  uint32_t Colours[256];
  int Count = 0;
  constexpr unsigned TableSize = 1024;
  int16_t Table[TableSize];
  std::memset(Table, 0xFF, sizeof Table);
  auto Slot = [&](uint32_t C) {
    // Multiplicative hash: the top 10 bits of the 32-bit product select one of the 1024 slots.
    // With at most 256 colours the table is never more than a quarter full, so linear probing
    // always ends at a match or at an empty slot (-1 from the 0xFF fill).
    unsigned h = (C * 2654435761u) >> 22;
    while (Table[h] >= 0 && Colours[Table[h]] != C) h = (h + 1) & (TableSize - 1);
    return h;
  };
  std::vector<uint8_t> Index(N);
  for (size_t i = 0; i < N; ++i) {
    uint32_t C;
    std::memcpy(&C, Src + i * 4, 4);
    const unsigned h = Slot(C);
    if (Table[h] < 0) {
      // Returns before anything is written to Dst, so a failed call leaves it unchanged.
      if (Count == 256) return false;
      Colours[Count] = C;
      Table[h] = static_cast<int16_t>(Count++);
    }
    Index[i] = static_cast<uint8_t>(Table[h]);
  }
  // Unused palette entries are zero. The index count follows as a little-endian u32 at byte 1024
  // and the indices start at 1028, the layout DecodePal8 reads.
  std::memset(Dst, 0, 1024);
  std::memcpy(Dst, Colours, static_cast<size_t>(Count) * 4);
  const uint32_t Pixels = static_cast<uint32_t>(N);
  Dst[1024] = static_cast<uint8_t>(Pixels);
  Dst[1025] = static_cast<uint8_t>(Pixels >> 8);
  Dst[1026] = static_cast<uint8_t>(Pixels >> 16);
  Dst[1027] = static_cast<uint8_t>(Pixels >> 24);
  if (N) std::memcpy(Dst + 1028, Index.data(), N);
  return true;
}

bool CompressDXT(const uint8_t* Src, uint8_t* Dst, bool IsDXT3, uintptr_t Wnd, int Width, int Height,
                 bool WithAlpha) {
  // Wnd is not passed on to dxtpack.
  if (Width < 0 || Height < 0) return false;
  return dxtpack::Compress(IsDXT3, Src, Width, Height, WithAlpha, Dst,
                           dxtpack::BlockDataSize(Width, Height, IsDXT3));
}

bool CompressDXT1(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  return CompressDXT(Src, Dst, false, 0, Width, Height, false);
}

bool CompressDXT1Alpha(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  return CompressDXT(Src, Dst, false, 0, Width, Height, true);
}

bool CompressDXT3(const uint8_t* Src, uint8_t* Dst, int Width, int Height) {
  return CompressDXT(Src, Dst, true, 0, Width, Height, true);
}

}  // namespace TXDProcess

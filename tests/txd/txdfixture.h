// Hand-built texture dictionaries for the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bytebuilder.h"

namespace txdfix {

using testutil::Get16;
using testutil::Get32;
using testutil::Put16;
using testutil::Put32;

struct TTex {
  std::string Name = "tex", Mask;
  uint32_t Platform = 8, Flags = 0x1101, Raster = 0x200;
  std::string Format;  // format word, up to 4 bytes
  uint16_t W = 4, H = 4;
  uint8_t Depth = 16, Mips = 1, RasterType = 4, Comp = 1;
  std::vector<uint8_t> Data;  // from the palette (depth 8) or after the data size
  int64_t Stored = -1;        // the u32 level size before the data; -1: Data's size
  std::vector<uint8_t> Ext;   // payload of the texture's extension
};

// One texture chunk; the u32 data size is written for depths other than 8.
inline std::vector<uint8_t> Chunk(const TTex& T, uint32_t V) {
  std::vector<uint8_t> Body;
  Put32(Body, T.Platform);
  Put32(Body, T.Flags);
  char N[32] = {}, M[32] = {};
  std::memcpy(N, T.Name.data(), std::min<size_t>(32, T.Name.size()));
  std::memcpy(M, T.Mask.data(), std::min<size_t>(32, T.Mask.size()));
  Body.insert(Body.end(), N, N + 32);
  Body.insert(Body.end(), M, M + 32);
  Put32(Body, T.Raster);
  char F[4] = {};
  std::memcpy(F, T.Format.data(), std::min<size_t>(4, T.Format.size()));
  Body.insert(Body.end(), F, F + 4);
  Put16(Body, T.W);
  Put16(Body, T.H);
  Body.push_back(T.Depth);
  Body.push_back(T.Mips);
  Body.push_back(T.RasterType);
  Body.push_back(T.Comp);
  // Paletted textures (depth 8, or a palette flag) start their data with the
  // palette; the others with the level size.
  if (T.Depth != 8 && !(T.Raster & 0x6000)) Put32(Body, T.Stored >= 0 ? uint32_t(T.Stored) : uint32_t(T.Data.size()));
  Body.insert(Body.end(), T.Data.begin(), T.Data.end());
  std::vector<uint8_t> C;
  Put32(C, 21);
  Put32(C, uint32_t(Body.size() + 24 + T.Ext.size()));
  Put32(C, V);
  Put32(C, 1);
  Put32(C, uint32_t(Body.size()));
  Put32(C, V);
  C.insert(C.end(), Body.begin(), Body.end());
  Put32(C, 3);
  Put32(C, uint32_t(T.Ext.size()));
  Put32(C, V);
  C.insert(C.end(), T.Ext.begin(), T.Ext.end());
  return C;
}

// TailPayload: the payload of the dictionary's trailing extension.
inline std::vector<uint8_t> Dictionary(const std::vector<TTex>& Texs, uint32_t V = 0x1003FFFF,
                                       const std::vector<uint8_t>& TailPayload = {}) {
  std::vector<uint8_t> Chunks;
  for (const auto& T : Texs) {
    auto C = Chunk(T, V);
    Chunks.insert(Chunks.end(), C.begin(), C.end());
  }
  std::vector<uint8_t> B;
  Put32(B, 22);
  Put32(B, uint32_t(28 + Chunks.size() + TailPayload.size()));
  Put32(B, V);
  Put32(B, 1);
  Put32(B, 4);
  Put32(B, V);
  Put16(B, uint16_t(Texs.size()));
  Put16(B, 0);
  B.insert(B.end(), Chunks.begin(), Chunks.end());
  Put32(B, 3);
  Put32(B, uint32_t(TailPayload.size()));
  Put32(B, V);
  B.insert(B.end(), TailPayload.begin(), TailPayload.end());
  return B;
}

// An RGBA image of smooth gradients with a little structure.
inline std::vector<uint8_t> Gradient(int W, int H, bool WithAlpha) {
  std::vector<uint8_t> P(size_t(W) * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* Px = &P[(size_t(y) * W + x) * 4];
      Px[0] = uint8_t(x * 255 / (W > 1 ? W - 1 : 1));
      Px[1] = uint8_t(y * 255 / (H > 1 ? H - 1 : 1));
      Px[2] = uint8_t(((x + y) * 4) & 255);
      Px[3] = WithAlpha ? uint8_t((x * 37 + y * 11) & 255) : 255;
    }
  return P;
}

}  // namespace txdfix

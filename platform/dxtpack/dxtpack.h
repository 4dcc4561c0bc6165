// In-process S3TC compressor: RGBA image buffer in, DXT1 or DXT3 blocks of
// mip level 0 out, block rows top first, blocks left to right, on the grid of
// Width div 4 by Height div 4 blocks (the last Width mod 4 columns and
// Height mod 4 rows are dropped).
//
// Every candidate is scored by the palette the game and GPUs decode:
// endpoints expanded by bit replication, interpolated with integer rounding.
// Blocks that hold the colours of an already coded block (decoded by
// replication or by the texture viewer's own decoder) get that block's
// endpoints back, so coding a decoded texture again loses almost nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxtpack {

// Bytes of block data for the image: 8 (DXT1) or 16 (DXT3) per block.
size_t BlockDataSize(int Width, int Height, bool IsDXT3);

// Compresses Src (Width x Height pixels R, G, B, A, rows top first) into Dst,
// which holds DstSize bytes. WithAlpha false takes every alpha as 255: plain
// DXT1 blocks are four- or three-colour blocks that never use the
// transparent entry; DXT3 is then opaque. DXT1 with alpha makes pixels of
// alpha below 128 transparent (three-colour blocks fitted to the other
// pixels, index 3). DXT3 stores 4-bit explicit alpha and a colour block
// meant for four-colour reading. Returns false, writing nothing, on a
// negative size or a Dst smaller than BlockDataSize.
bool Compress(bool IsDXT3, const uint8_t* Src, int Width, int Height, bool WithAlpha, uint8_t* Dst,
              size_t DstSize);

// One 4 x 4 block of 16 RGBA pixels (row by row) to 8 or 16 bytes.
void CompressBlockDXT1(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst);
void CompressBlockDXT3(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst);

}  // namespace dxtpack

// In-process S3TC compressor: RGBA image buffer in, DXT1 or DXT3 blocks of
// mip level 0 out, block rows top first, blocks left to right, on the grid of
// Width div 4 by Height div 4 blocks (the last Width mod 4 columns and
// Height mod 4 rows are dropped).
//
// Colour endpoints come from stb_dxt (high-quality mode) and are then tuned
// by one round of single-step moves against the integer-division RGB565
// expansion that the texture decoders use. stb_dxt has no DXT3 of its own:
// DXT3 is explicit 4-bit alpha plus a four-colour colour block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxtpack {

// Bytes of block data for the image: 8 (DXT1) or 16 (DXT3) per block.
size_t BlockDataSize(int Width, int Height, bool IsDXT3);

// Compresses Src (Width x Height pixels R, G, B, A, rows top first) into Dst,
// which holds DstSize bytes. WithAlpha false takes every alpha as 255 (plain
// DXT1 then never uses the transparent colour; DXT3 is then opaque).
// DXT1 with alpha makes pixels of alpha below 128 transparent (three-colour
// blocks, index 3). DXT3 stores 4-bit explicit alpha and a colour block meant
// for four-colour reading. Returns false, writing nothing, on a negative size
// or a Dst smaller than BlockDataSize.
bool Compress(bool IsDXT3, const uint8_t* Src, int Width, int Height, bool WithAlpha, uint8_t* Dst,
              size_t DstSize);

// One 4 x 4 block of 16 RGBA pixels (row by row) to 8 or 16 bytes.
void CompressBlockDXT1(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst);
void CompressBlockDXT3(const uint8_t* Pixels, bool WithAlpha, uint8_t* Dst);

}  // namespace dxtpack

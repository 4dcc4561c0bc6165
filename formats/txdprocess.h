// Pixel codecs of texture dictionaries: RGB565, DXT1/DXT3 blocks, 8-bit
// paletted data, 32-bit channel order, and DXT compression. No state.
//
// RGBA image buffer: Width x Height pixels of R, G, B, A, rows top first with
// no gap. Callers allocate it zero-filled; decoders write only the pixels they
// reach. Src buffers must hold the sizes below (the texture's data size):
//   DXT1: (Width div 4) * (Height div 4) * 8 bytes, DXT3: the same * 16,
//   8-bit paletted: Width * Height + 1028, stored 32-bit: Width * Height * 4,
//   4-bit paletted: 132 + Width * Height (or half that, rounded up, packed).
#pragma once

#include <cstdint>

namespace TXDProcess {

void Decode565(uint16_t Colour, uint8_t* Pixel);
// The four colours of an 8-byte DXT1 colour block (three-colour mode when
// colour0 <= colour1, C3 then transparent magenta).
void BuildDXT1Palette(const uint8_t* Block, uint8_t* C0, uint8_t* C1, uint8_t* C2, uint8_t* C3);
// Writes the 16 pixels of a block; Dst is its top-left pixel, Stride the
// image width in pixels.
void DecodeColourBlock(uint8_t* Dst, const uint8_t* Block, int Stride, const uint8_t* C0,
                       const uint8_t* C1, const uint8_t* C2, const uint8_t* C3);
// Sets only the A bytes of a block's 16 pixels from four little-endian u16 rows.
void DecodeAlphaBlock(uint8_t* Dst, const uint8_t* AlphaRows, int Stride);

void DecodeDXT1(const uint8_t* Src, uint8_t* Dst, int Width, int Height);
void DecodeDXT3(const uint8_t* Src, uint8_t* Dst, int Width, int Height);
void DecodePal8(const uint8_t* Src, uint8_t* Dst, int Width, int Height);
// 4-bit paletted data from its palette region on: 32 entries of R, G, B, A
// (128 bytes), a u32 index count, then one index per byte or, when Packed,
// two per byte (the low nibble first). An index past the palette region
// leaves its pixel as it was.
void DecodePal4(const uint8_t* Src, uint8_t* Dst, int Width, int Height, bool Packed);
void SwapRB(const uint8_t* Src, uint8_t* Dst, int Width, int Height);

bool Encode32(const uint8_t* Src, uint8_t* Dst, int Width, int Height);
// False at the 257th distinct RGBA colour, Dst then untouched.
bool EncodePal8(const uint8_t* Src, uint8_t* Dst, int Width, int Height);

// Compresses Src into Dst: DXT1 (Width * Height div 2 bytes) or DXT3
// (Width * Height bytes), blocks of the rounded-down grid only. WithAlpha
// false ignores the buffer's alpha. Wnd is accepted for the callers' sake
// and not used. False, Dst untouched, on a negative size.
bool CompressDXT(const uint8_t* Src, uint8_t* Dst, bool IsDXT3, uintptr_t Wnd, int Width, int Height,
                 bool WithAlpha);
bool CompressDXT1(const uint8_t* Src, uint8_t* Dst, int Width, int Height);
bool CompressDXT1Alpha(const uint8_t* Src, uint8_t* Dst, int Width, int Height);
bool CompressDXT3(const uint8_t* Src, uint8_t* Dst, int Width, int Height);

}  // namespace TXDProcess

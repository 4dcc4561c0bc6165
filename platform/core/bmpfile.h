// Uncompressed 24-bit BMP files: the one writer of texture export, the radar
// map and the glyph sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of a 24-bit BMP file of W x H pixels: a 14-byte file header and
// a 40-byte information header (no compression, no colour table, no
// resolution), then the rows bottom-up as B, G, R, each padded to a multiple
// of 4 bytes. Rgb holds H rows of W pixels as R, G, B, top row first, each
// row Stride bytes after the one before. Raises Exception, before making
// room for anything, when the file would be too large for its header.
std::vector<uint8_t> EncodeBmp24(const uint8_t* Rgb, int W, int H, size_t Stride);

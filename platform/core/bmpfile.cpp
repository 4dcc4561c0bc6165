/*
 * Writes a 24-bit BMP into a memory stream. It checks the size first and then writes both headers.
 * Each row follows from bottom to top, with its channels reordered and its padding left at zero.
 */
#include "bmpfile.h"

#include <string>

#include "exceptions.h"
#include "stream.h"

namespace {

constexpr uint32_t kHeaders = 14 + 40;

}  // namespace

std::vector<uint8_t> EncodeBmp24(const uint8_t* Rgb, int W, int H, size_t Stride) {
  // Rows are padded to 4 bytes: W = 5 gives 15 bytes, rounded up to 16.
  const uint64_t RowBytes = (uint64_t(W < 0 ? 0 : W) * 3 + 3) & ~uint64_t(3);
  const uint64_t Pixels = RowBytes * uint64_t(H < 0 ? 0 : H);
  // The sizes are checked in 64 bits before any room is reserved, so the 32-bit size fields in the
  // header cannot wrap.
  if (W < 0 || H < 0 || kHeaders + Pixels > 0xFFFFFFFFu)
    throw Exception("A picture of " + std::to_string(W) + " x " + std::to_string(H) +
                    " pixels cannot be written as a BMP file: its header holds sizes up to 4 GB.");
  TMemoryStream M;
  M.Bytes().reserve(size_t(kHeaders + Pixels));
  M.WriteU8('B');
  M.WriteU8('M');
  M.WriteU32(uint32_t(kHeaders + Pixels));  // file size
  M.WriteU32(0);
  M.WriteU32(kHeaders);  // where the pixels begin
  M.WriteU32(40);
  M.WriteI32(W);
  M.WriteI32(H);  // positive: bottom-up
  M.WriteU16(1);  // planes
  M.WriteU16(24);
  M.WriteU32(0);  // no compression
  M.WriteU32(uint32_t(Pixels));
  M.WriteI32(0);  // no resolution
  M.WriteI32(0);
  M.WriteU32(0);  // no colour table
  M.WriteU32(0);
  // The padding bytes at the end of Row are zeroed once and never overwritten.
  std::vector<uint8_t> Row(size_t(RowBytes), 0);
  for (int Y = H - 1; Y >= 0; --Y) {
    const uint8_t* In = Rgb + size_t(Y) * Stride;
    for (int X = 0; X < W; ++X) {
      // Each pixel's first and third bytes trade places, so R, G, B is written as B, G, R.
      Row[size_t(X) * 3] = In[size_t(X) * 3 + 2];
      Row[size_t(X) * 3 + 1] = In[size_t(X) * 3 + 1];
      Row[size_t(X) * 3 + 2] = In[size_t(X) * 3];
    }
    M.WriteBuffer(Row.data(), int64_t(RowBytes));
  }
  return std::move(M.Bytes());
}

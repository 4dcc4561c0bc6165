// Texture import and export for TTXDArchive: BMP (and alpha BMP) images in,
// 24-bit bitmaps and BMP, JPEG and TGA files out. Free functions over the
// dictionary so that the format library itself stays free of Qt.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

#include "exceptions.h"
#include "txd.h"

// The message the caller shows when AddTexture returns false.
inline constexpr const char* TXD_DEPTH_ERROR_TEXT = "Error!, change texture depth";

// Header of the TGA files that ExportTGA writes: uncompressed 32-bit true
// colour, 8 alpha bits, first row at the top. Stored little-endian, 18 bytes.
struct TTGAHeader {
  uint8_t IdLength = 0;
  uint8_t ColourMapType = 0;
  uint8_t ImageType = 2;
  uint16_t ColourMapFirst = 0;
  uint16_t ColourMapLength = 0;
  uint8_t ColourMapEntrySize = 32;
  uint16_t XOrigin = 0;
  uint16_t YOrigin = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t BitsPerPixel = 32;
  uint8_t Descriptor = 0x28;

  static constexpr size_t Size = 18;
  void Pack(uint8_t* Out) const;
};

// Raised when a file exists but is no readable BMP image.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// Raises EInvalidGraphic, naming the file, for a BMP file whose headers
// (the first HeadSize bytes of its Size) declare a picture the reader would
// make room for in vain: more pixels than a texture holds, uncompressed rows
// past its end (the reader would show whatever memory held), or more pixels
// than its run-length data can fill. Anything else passes.
void CheckBitmapData(const std::string& FileName, const uint8_t* Head, size_t HeadSize, uint64_t Size);

// The size of the BMP picture in the file, from its headers; raises
// EInvalidGraphic naming the file when it is no readable BMP picture.
QSize BitmapSize(const std::string& FileName);

// Raises Exception naming the size and the limit when no texture of W x H
// pixels can be held; before anything is made room for.
void CheckTextureSize(int64_t W, int64_t H);

// Fills R, G, B of Dst (W x H RGBA pixels, zero-filled) from ImageFile and A
// from AlphaFile as (R + G + B) div 3, each resampled to W x H when its size
// differs. An empty name or a name of no file is skipped.
void LoadImageRGBA(uint8_t* Dst, const std::string& ImageFile, const std::string& AlphaFile, int W, int H);

// Appends a texture of format code Format (0 8-bit, 1 32-bit, 2 DXT1,
// 3 DXT3) at W x H. A size no texture can have raises (CheckTextureSize)
// before anything is loaded. Returns false, writing nothing, for a format
// code outside 0..3 or a failed encoder, with Why saying which: the caller
// then shows TXD_DEPTH_ERROR_TEXT in an OK message box.
bool AddTexture(TTXDArchive& Txd, const std::string& Name, const std::string& MaskName,
                const std::string& ImageFile, const std::string& AlphaFile, int Format, int W, int H,
                std::string* Why = nullptr);

// Overwrites the texture's level-0 pixels from the images, resampled to the
// texture's size, in its own format (a DXT1 texture's raster format then
// says whether it holds 1-bit alpha). Returns false, changing nothing, when
// the format has no encoder or the encoder fails; Why then says why.
bool ReplaceTexture(TTXDArchive& Txd, int Index, const std::string& ImageFile, const std::string& AlphaFile,
                    std::string* Why = nullptr);

// Bitmap becomes a 24-bit (RGB888) picture of the texture, or of its alpha
// as grey. Index -1, or a texture that does not decode, leaves it untouched.
void GetBitmap(TTXDArchive& Txd, QImage& Bitmap, int Index, bool AlphaOnly);
void TextureToBitmap(TTXDArchive& Txd, int Index, bool AlphaOnly, QImage& Bitmap);

// File exports; nothing is written for Index -1 or a texture without a
// picture (TTexture::IsDecodable false): they return whether a file was
// written. A file that cannot be created raises EFCreateError, and so does
// the dictionary's own file, which is left as it was.
bool ExportBMP(TTXDArchive& Txd, int Index, bool AlphaOnly, const std::string& FileName);
bool ExportJPEG(TTXDArchive& Txd, int Index, bool AlphaOnly, const std::string& FileName);
bool ExportTGA(TTXDArchive& Txd, int Index, const std::string& FileName, bool Reverse);

// The same writers on a 24-bit picture.
void SaveBitmapBMP(const QImage& Bitmap, const std::string& FileName);
void SaveBitmapJPEG(const QImage& Bitmap, const std::string& FileName, int Quality = 90);

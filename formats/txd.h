// TXD texture dictionaries: a dictionary chunk holding one texture chunk per
// texture. TTXDArchive owns a read/write stream (file or memory) and writes
// every edit straight through to it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stream.h"

constexpr uint32_t TXD_VERSION_III_VC = 0x1003FFFF;
constexpr uint32_t TXD_VERSION_SA = 0x1803FFFF;

constexpr uint32_t TXD_CHUNK_DICTIONARY = 22;
constexpr uint32_t TXD_CHUNK_STRUCT = 1;
constexpr uint32_t TXD_CHUNK_TEXTURE = 21;
constexpr uint32_t TXD_CHUNK_EXTENSION = 3;

constexpr int TXD_HEADER_SIZE = 28;     // dictionary + struct headers, count, device id
constexpr int TXD_TEXHEADER_SIZE = 116; // texture chunk up to and including the data size

// The largest texture held: a side fits the 16-bit field, and its RGBA
// pixels (4 bytes each) stay within 1 GB.
constexpr int64_t TXD_MAX_SIDE = 0xFFFF;
constexpr int64_t TXD_MAX_PIXELS = int64_t(16384) * 16384;
// Empty when a texture of W x H pixels can be held; otherwise the limit it
// passes, in words ("a texture dictionary stores sides of at most 65535 pixels").
std::string TextureSizeLimit(int64_t W, int64_t H);
// "70000 x 64 pixels"
std::string PixelSizeText(int64_t W, int64_t H);

// Texture format codes of the add operation.
enum TTextureFormat { tfPal8 = 0, tf32Bit = 1, tfDXT1 = 2, tfDXT3 = 3 };
// A texture format code as the texture dialogs pass it (-1: none chosen).
using TextureFormat = int;

// Raster format flags: the pixel format in bits 8-11, the palette and
// mipmap flags above it.
constexpr uint32_t TXD_RASTER_1555 = 0x0100;
constexpr uint32_t TXD_RASTER_565 = 0x0200;
constexpr uint32_t TXD_RASTER_PIXELS = 0x0F00;
constexpr uint32_t TXD_RASTER_AUTOMIPMAP = 0x1000;
constexpr uint32_t TXD_RASTER_PAL8 = 0x2000;
constexpr uint32_t TXD_RASTER_PAL4 = 0x4000;
constexpr uint32_t TXD_RASTER_MIPMAP = 0x8000;

// One texture's header as stored; DataSize is the computed data size.
struct TTexture {
  uint32_t ChunkType = 0, ChunkSize = 0, ChunkVersion = 0;
  uint32_t StructType = 0, StructSize = 0, StructVersion = 0;
  uint32_t Platform = 0, Flags = 0;
  char Name[32] = {};
  char Mask[32] = {};
  uint32_t RasterFormat = 0;
  char FormatWord[4] = {};
  uint16_t Width = 0, Height = 0;
  uint8_t Depth = 0, MipCount = 0, RasterType = 0, Compression = 0;
  uint32_t DataSize = 0;
  std::vector<std::array<uint8_t, 16>> Levels;  // stays empty
  uint32_t DataOffset = 0;  // palette for paletted textures, else after the u32 data size
  uint32_t ExtType = 0, ExtSize = 0, ExtVersion = 0;
  // Why the texture has no picture (its pixel layout is one the decoders
  // do not know, or its data would run past its struct); empty when it
  // decodes. Such a texture is listed with its header fields as stored.
  std::string Undecodable;
  int64_t Start = 0;  // stream position of the texture chunk
  int64_t Next = 0;   // position after its extension, payload included

  std::string NameStr() const;     // up to the first NUL, at most 32 bytes
  std::string MaskStr() const;
  std::string FormatText() const;  // the format word up to its first NUL
  bool IsDecodable() const { return Undecodable.empty(); }
  // 4-bit paletted: 16 colours in a 32-entry (128-byte) palette region.
  bool IsPal4() const { return (RasterFormat & (TXD_RASTER_PAL4 | TXD_RASTER_PAL8)) == TXD_RASTER_PAL4; }
  int64_t ChunkStart() const { return Start; }
  // Position after the texture's extension.
  int64_t ChunkEnd() const { return Next; }
  // The 116 header bytes as stored (DataSize written at 112).
  void Pack(uint8_t* Out) const;
  void Unpack(const uint8_t* In);
};

// What a texture's level 0 is, as the decoders read it: 8-bit or 4-bit
// paletted, stored 32-bit, DXT1 or DXT3 blocks; pcNone for a layout they do
// not know. It goes by the fields alone, whether the data are there or not.
enum TPixelCodec { pcNone, pcPal8, pcPal4, pc32Bit, pcDXT1, pcDXT3 };
TPixelCodec PixelCodec(const TTexture& T);
// Empty when new pixels can be written into the texture; else why not.
std::string ReplaceProblem(const TTexture& T);

class TTXDArchive {
 public:
  // Takes ownership of Stream. CreateNew writes a new empty dictionary with
  // stamp Version at position 0 first. Reads the directory; a stream shorter
  // than the dictionary header raises EReadError, one that ends before the
  // dictionary does is read as far as it goes (CutShort).
  TTXDArchive(std::unique_ptr<TStream> Stream, bool CreateNew, uint32_t Version);
  ~TTXDArchive();
  TTXDArchive(const TTXDArchive&) = delete;
  TTXDArchive& operator=(const TTXDArchive&) = delete;

  void ReadDirectory();
  // Data size of a texture's level 0 (palette included for depth 8); 0 for
  // the combinations that have none. Saturates at 0xFFFFFFFF.
  static uint32_t CalcDataSize(uint8_t Depth, uint8_t Compression, int Width, int Height,
                               const std::string& FormatText);
  // True when the combination has a data size (and so a decoder or none).
  static bool HasDataSize(uint8_t Depth, uint8_t Compression, const std::string& FormatText);

  int GetCount() const { return static_cast<int>(Textures.size()); }
  void GetTexture(int Index, TTexture& Texture) const;
  const TTexture& Texture(int Index) const;

  // Dst: Width x Height RGBA pixels, zero-filled. False for a texture
  // without a picture (Dst untouched).
  bool DecodeTexture(int Index, uint8_t* Dst);
  // Allocates and decodes; false as above, allocating nothing then.
  bool DecodeTexture(int Index, std::vector<uint8_t>& Rgba);
  bool IsDecodable(int Index) const { return Texture(Index).IsDecodable(); }

  void RenameTexture(int Index, const std::string& NewName, const std::string& NewMask);
  void DeleteTexture(int Index);
  // Rewrites the texture as DXT1. False, changing nothing, when it cannot be
  // converted; Why then says why ("its size 6 x 6 is not a multiple of 4").
  bool CompressTexture(int Index, std::string* Why = nullptr);
  // Raises EFCreateError, writing nothing, for the stream's own file.
  void SaveToFile(const std::string& FileName);
  // True when FileName names the file that the dictionary's stream holds.
  bool IsOwnFile(const std::string& FileName) const;
  // Raises EFCreateError when FileName names the dictionary's own file:
  // creating it would empty the document.
  void CheckNotOwnFile(const std::string& FileName) const;

  // Image-free halves of adding and replacing: Rgba is W x H pixels, HasAlpha
  // tells whether an alpha image was given. False when the format has no
  // encoder or the encoder fails; nothing is written then, and Why says why.
  bool AddTextureRGBA(const std::string& Name, const std::string& MaskName, const uint8_t* Rgba,
                      bool HasAlpha, int Format, int W, int H, std::string* Why = nullptr);
  bool ReplaceTextureRGBA(int Index, const uint8_t* Rgba, bool HasAlpha, std::string* Why = nullptr);

  std::unique_ptr<TStream> Stream;
  std::vector<TTexture> Textures;
  uint32_t DictType = 0, DictSize = 0, Version = 0;
  uint32_t StructType = 0, StructSize = 0, StructVersion = 0;
  uint16_t Count = 0, DeviceId = 0;
  uint8_t TailExt[12] = {};  // the dictionary's own trailing extension header
  std::string FileName;
  // An edit changed a stream that is no file (a copy in memory) since the
  // dictionary was read or saved; a file stream holds every edit at once.
  bool Modified = false;
  // Empty, or how the stream is cut short ("it ends inside texture 3 of 5
  // (\"wall\")"): the textures before the cut are listed, the one it falls
  // in has no picture, and every edit is refused.
  std::string CutShort;
  // Raises EReadError, saying so, for a dictionary cut short.
  void CheckNotCutShort() const;

 private:
  // Puts Bytes in place of everything from From to the end of the stream and
  // writes the 28 header bytes with NewCount and the matching size, then
  // reads the directory again. On any failure the stream gets its old bytes
  // and size back and the object its old directory.
  void Rewrite(int64_t From, const std::vector<uint8_t>& Bytes, uint16_t NewCount);
  // The same with the bytes in pieces, written one after the other.
  using TPiece = std::pair<const uint8_t*, size_t>;
  void Rewrite(int64_t From, const std::vector<TPiece>& Pieces, uint16_t NewCount);
  // The bytes from E to the end of the dictionary as the walk found it (the
  // trailing extension and its payload included).
  std::vector<uint8_t> ReadTail(int64_t E);
  void CheckEditable() const;
  void NoteEdit();
  int64_t TailPos_ = 0;  // where the trailing extension header was read
  int64_t TailEnd_ = 0;  // after its payload: the end of the dictionary
};

// The preview's texture dictionary: a flat walk over the bytes of a TXD
// that finds the textures where the TXD classes find them, and TVaskTxd,
// which uploads what the walk found into the current OpenGL context and
// tells the model drawing which GL texture carries a name.
#pragma once

#include <QPointer>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stream.h"
#include "txd.h"

class QOpenGLContext;

namespace dffTxd {

// One mipmap level as it lies in the walked bytes.
struct TLevel {
  uint16_t Width = 0, Height = 0;  // the texture's size halved per level, at least 1
  const uint8_t* Palette = nullptr;  // 1024 bytes, depth 8 only
  const uint8_t* Data = nullptr;
  uint32_t DataSize = 0;
};

// A texture as the walk reads it; a different record from the TXD classes'
// TTexture. Data and Palette point into the walked bytes.
struct TTexture {
  std::string Name;
  std::string Mask;
  uint16_t Width = 0, Height = 0;
  uint16_t HasAlpha = 0;  // low half of the alpha flag / format word
  uint8_t Mips = 0;       // as stored
  uint8_t RasterType = 0;
  uint8_t Compression = 0;
  uint8_t Depth = 0;
  uint32_t RasterFormat = 0;
  TPixelCodec Layout = pcNone;  // as the TXD classes read it; pcNone: not decodable
  uint32_t DataSize = 0;             // of the last level read
  const uint8_t* Data = nullptr;     // the last level's pixel bytes
  const uint8_t* Palette = nullptr;  // the last level's palette (depth 8)
  std::vector<TLevel> Levels;        // the levels found whole in the bytes
  std::vector<uint8_t> Rgba;         // 4-bit paletted: the first level decoded, R, G, B, A
};

constexpr uint32_t PlatformPS2 = 0x00325350;  // "PS2\0": a dictionary of no textures here

// The textures of the TXD bytes [Buffer, Buffer + Size), as the TXD classes
// list them: each one found by its struct size and its Extension's own size.
// None when the chunk at offset 28 is no texture, when the first texture is
// of the PS2, or when the TXD classes refuse the bytes. A texture they cannot
// decode gets no levels (it draws untextured); a 4-bit paletted one gets its
// first level decoded into Rgba; the others get those of their levels that lie
// whole inside their struct, up to the first that does not. Reads nothing
// outside the bytes; needs no GL context.
std::vector<TTexture> WalkTextures(const uint8_t* Buffer, size_t Size);

// Whether a DXT1 texture keeps its 1-bit alpha: the alpha flag of the III and
// VC layout, the alpha bit of SA's compression byte, or a 1555 raster format.
bool HasDXT1Alpha(const TTexture& T);

// Texture names and their indexes, matched without regard to ASCII case.
class TNameList {
 public:
  void Clear() { Items_.clear(); }
  void Add(const std::string& Name, int Index) { Items_.emplace_back(Name, Index); }
  void Sort();
  // The index stored with Name (binary search; call Sort first), -1 when absent.
  int Find(const std::string& Name) const;
  size_t Count() const { return Items_.size(); }

 private:
  std::vector<std::pair<std::string, int>> Items_;
};

}  // namespace dffTxd

class TVaskTxd {
 public:
  // Reads [Offset, Offset + Size) of Stream (the low 32 bits of each) and
  // uploads every texture into the OpenGL context current now. The stream
  // is borrowed and not needed afterwards. A short read raises EReadError.
  TVaskTxd(TStream& Stream, int64_t Offset, int64_t Size);
  // Deletes the textures, when the context they were made in is current.
  ~TVaskTxd();
  TVaskTxd(const TVaskTxd&) = delete;
  TVaskTxd& operator=(const TVaskTxd&) = delete;

  // The GL texture carrying Name (any letter case); false when none does.
  bool Find(const std::string& Name, uint32_t& GLName) const;

  std::vector<uint8_t> Buffer;  // held only while the textures are uploaded
  TStream* Stream;
  int64_t Offset;
  int64_t Size;
  bool Loaded = false;
  std::vector<dffTxd::TTexture> Textures;
  std::vector<uint32_t> GLNames;
  uint32_t Count = 0;
  dffTxd::TNameList Names;

 private:
  static void ProbeExtensions();
  void Load();
  void CreateTextures();
  void UploadLevel(const dffTxd::TTexture& T, int Level);

  QPointer<QOpenGLContext> Context_;
};

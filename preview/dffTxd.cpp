#include "dffTxd.h"

#include <QOpenGLContext>
#include <algorithm>
#include <cstring>
#include <memory>

#include <GL/gl.h>
#include <GL/glext.h>

#include "bytes.h"
#include "inifile.h"
#include "txdprocess.h"

namespace {

constexpr uint32_t kTextureChunk = 21;
constexpr size_t kFirstTexture = 28;
constexpr size_t kTextureHeader = 112;  // chunk and struct headers up to the first level
constexpr size_t kPaletteSize = 1024;
constexpr size_t kNameField = 32;

// The field's text up to its first NUL, bytes up to 32 trimmed at both ends.
std::string FieldText(const char* P, size_t Width) { return ini::Trim(std::string(P, strnlen(P, Width))); }

char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

int CompareNoCase(const std::string& A, const std::string& B) {
  const size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    const unsigned char X = static_cast<unsigned char>(LowerAscii(A[I]));
    const unsigned char Y = static_cast<unsigned char>(LowerAscii(B[I]));
    if (X != Y) return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

uint16_t LevelSize(uint16_t Size, int Level) {
  const int S = Level < 16 ? Size >> Level : 0;
  return static_cast<uint16_t>(std::max(S, 1));
}

// Entry points of two extensions, looked up anew for every dictionary.
PFNGLCOLORTABLEEXTPROC ColorTableEXT = nullptr;
PFNGLCOMPRESSEDTEXIMAGE2DARBPROC CompressedTexImage2DARB = nullptr;

}  // namespace

namespace dffTxd {

std::vector<TTexture> WalkTextures(const uint8_t* Buf, size_t Size) {
  std::vector<TTexture> Found;
  const TByteView Bytes(Buf, Size);
  if (Size < kFirstTexture + 12) return Found;
  if (Bytes.U32(kFirstTexture) != kTextureChunk || Bytes.U16(24) == 0) return Found;
  if (Size < kFirstTexture + 28 || Bytes.U32(kFirstTexture + 24) == PlatformPS2) return Found;
  std::unique_ptr<TTXDArchive> Txd;
  try {
    Txd = std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(std::vector<uint8_t>(Buf, Buf + Size)),
                                        false, 0);
  } catch (const EReadError&) {
    return Found;  // bytes the texture pane would not open: nothing to draw
  }
  for (size_t Index = 0; Index < Txd->Textures.size(); ++Index) {
    const ::TTexture& R = Txd->Textures[Index];
    TTexture T;
    T.Name = FieldText(R.Name, kNameField);
    T.Mask = FieldText(R.Mask, kNameField);
    T.HasAlpha = TByteView(R.FormatWord, sizeof R.FormatWord).U16(0);
    T.Width = R.Width;
    T.Height = R.Height;
    T.Depth = R.Depth;
    T.Mips = R.MipCount;
    T.RasterType = R.RasterType;
    T.Compression = R.Compression;
    T.RasterFormat = R.RasterFormat;
    T.Layout = R.IsDecodable() ? PixelCodec(R) : pcNone;
    // The levels follow the header inside the struct; the archive found the
    // struct whole in the bytes.
    const bool Levels = T.Layout != pcNone && T.Layout != pcPal4;
    size_t Pos = size_t(R.Start) + kTextureHeader;
    const size_t End = std::min(Size, size_t(R.Start) + 24 + size_t(R.StructSize));
    for (int L = 0; Levels && L < T.Mips && Pos <= End; ++L) {
      TLevel Lv;
      Lv.Width = LevelSize(T.Width, L);
      Lv.Height = LevelSize(T.Height, L);
      size_t P = Pos;
      if (T.Layout == pcPal8) {
        if (End - P < kPaletteSize) break;
        Lv.Palette = Buf + P;
        P += kPaletteSize;
      }
      if (End - P < 4) break;
      Lv.DataSize = Bytes.U32(P);
      P += 4;
      if (End - P < Lv.DataSize) break;
      Lv.Data = Buf + P;
      Pos = P + Lv.DataSize;
      T.DataSize = Lv.DataSize;
      T.Data = Lv.Data;
      T.Palette = Lv.Palette;
      T.Levels.push_back(Lv);
    }
    // No driver here takes 4-bit indices: such a texture goes up as RGBA.
    if (T.Layout == pcPal4 && !Txd->DecodeTexture(int(Index), T.Rgba)) T.Rgba.clear();
    Found.push_back(std::move(T));
  }
  return Found;
}

bool HasDXT1Alpha(const TTexture& T) {
  // SA keeps the alpha flag in bit 0 of the compression byte (8 or 9); the
  // word at 100 holds the format there.
  const bool SA = T.Compression == 8 || T.Compression == 9;
  return (SA ? (T.Compression & 1) != 0 : T.HasAlpha != 0) || (T.RasterFormat & TXD_RASTER_PIXELS) == TXD_RASTER_1555;
}

void TNameList::Sort() {
  std::stable_sort(Items_.begin(), Items_.end(),
                   [](const auto& A, const auto& B) { return CompareNoCase(A.first, B.first) < 0; });
}

int TNameList::Find(const std::string& Name) const {
  auto It = std::lower_bound(Items_.begin(), Items_.end(), Name,
                             [](const auto& Item, const std::string& N) { return CompareNoCase(Item.first, N) < 0; });
  return It != Items_.end() && CompareNoCase(It->first, Name) == 0 ? It->second : -1;
}

}  // namespace dffTxd

// ---- TVaskTxd

TVaskTxd::TVaskTxd(TStream& S, int64_t Off, int64_t Sz) : Stream(&S), Offset(Off), Size(Sz) {
  ProbeExtensions();
  Names.Clear();
  Load();
}

TVaskTxd::~TVaskTxd() {
  // Textures live in the context they were made in; with another one current
  // (or none) they went with their context or must not be touched.
  if (Loaded && !GLNames.empty() && Context_ && QOpenGLContext::currentContext() == Context_)
    glDeleteTextures(static_cast<GLsizei>(GLNames.size()), GLNames.data());
}

void TVaskTxd::ProbeExtensions() {
  ColorTableEXT = nullptr;
  CompressedTexImage2DARB = nullptr;
  QOpenGLContext* C = QOpenGLContext::currentContext();
  if (!C) return;
  // The driver hands out an address for any name: the extension list decides.
  if (C->hasExtension(QByteArrayLiteral("GL_EXT_paletted_texture")))
    ColorTableEXT = reinterpret_cast<PFNGLCOLORTABLEEXTPROC>(C->getProcAddress("glColorTableEXT"));
  if (C->hasExtension(QByteArrayLiteral("GL_ARB_texture_compression")))
    CompressedTexImage2DARB =
        reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DARBPROC>(C->getProcAddress("glCompressedTexImage2DARB"));
}

void TVaskTxd::Load() {
  Loaded = true;
  const uint32_t Off = static_cast<uint32_t>(Offset), Sz = static_cast<uint32_t>(Size);
  Stream->Seek(Off, soBeginning);
  Stream->Require(Sz);
  Buffer.resize(Sz);
  Stream->ReadBuffer(Buffer.data(), Sz);
  CreateTextures();
  Buffer.clear();
  Buffer.shrink_to_fit();
}

void TVaskTxd::CreateTextures() {
  Textures = dffTxd::WalkTextures(Buffer.data(), Buffer.size());
  Count = static_cast<uint32_t>(Textures.size());
  GLNames.assign(Count, 0);
  Names.Clear();
  Context_ = QOpenGLContext::currentContext();
  if (Count > 0) glGenTextures(static_cast<GLsizei>(Count), GLNames.data());
  GLint Alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &Alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // paletted rows are 1 byte a texel
  for (uint32_t I = 0; I < Count; ++I) {
    const dffTxd::TTexture& T = Textures[I];
    Names.Add(T.Name, static_cast<int>(I));
    glBindTexture(GL_TEXTURE_2D, GLNames[I]);
    for (size_t L = 0; L < T.Levels.size(); ++L) UploadLevel(T, static_cast<int>(L));
    if (!T.Rgba.empty()) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, T.Width, T.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, T.Rgba.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, T.Mips > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    // A chain that stops above 1 x 1 is complete only up to its last level.
    if (!T.Levels.empty()) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(T.Levels.size()) - 1);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
  glBindTexture(GL_TEXTURE_2D, 0);
  Names.Sort();
  for (dffTxd::TTexture& T : Textures) {  // the bytes they point into go now
    T.Data = T.Palette = nullptr;
    for (dffTxd::TLevel& Lv : T.Levels) Lv.Data = Lv.Palette = nullptr;
  }
}

void TVaskTxd::UploadLevel(const dffTxd::TTexture& T, int Level) {
  const dffTxd::TLevel& Lv = T.Levels[size_t(Level)];
  const uint64_t Texels = uint64_t(Lv.Width) * Lv.Height;
  switch (T.Layout) {
    case pcPal8:
      if (Lv.DataSize < Texels) return;
      if (ColorTableEXT) {
        glTexImage2D(GL_TEXTURE_2D, Level, GL_COLOR_INDEX8_EXT, Lv.Width, Lv.Height, 0, GL_COLOR_INDEX,
                     GL_UNSIGNED_BYTE, Lv.Data);
        ColorTableEXT(GL_TEXTURE_2D, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE, Lv.Palette);
      } else {
        // Without paletted textures the level goes up with its palette applied;
        // the palette, the level size and the indices follow each other.
        std::vector<uint8_t> Rgba(size_t(Texels) * 4, 0);
        TXDProcess::DecodePal8(Lv.Palette, Rgba.data(), Lv.Width, Lv.Height);
        glTexImage2D(GL_TEXTURE_2D, Level, GL_RGBA8, Lv.Width, Lv.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
      }
      return;
    case pcDXT1:
    case pcDXT3: {
      const GLenum Format = T.Layout == pcDXT3          ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                            : dffTxd::HasDXT1Alpha(T) ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                                      : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
      // The driver reads exactly DataSize bytes and refuses a size that does
      // not fit the level.
      if (CompressedTexImage2DARB)
        CompressedTexImage2DARB(GL_TEXTURE_2D, Level, Format, Lv.Width, Lv.Height, 0,
                                static_cast<GLsizei>(Lv.DataSize), Lv.Data);
      return;
    }
    case pc32Bit: {
      if (Lv.DataSize < Texels * 4) return;
      // Stored B, G, R, A: red and blue change places in the buffer.
      uint8_t* P = Buffer.data() + (Lv.Data - Buffer.data());
      for (uint64_t I = 0; I < Texels; ++I, P += 4) std::swap(P[0], P[2]);
      glTexImage2D(GL_TEXTURE_2D, Level, GL_RGBA8, Lv.Width, Lv.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, Lv.Data);
      return;
    }
    case pcPal4:
    case pcNone:
      return;  // no image: the texture draws untextured
  }
}

bool TVaskTxd::Find(const std::string& Name, uint32_t& GLName) const {
  const int I = Names.Find(Name);
  if (I < 0 || size_t(I) >= GLNames.size()) return false;
  GLName = GLNames[size_t(I)];
  return true;
}

#include "texio.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "stream.h"

namespace {

uint16_t Get16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t Get32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

// The file as a BMP picture in 32-bit RGB, resampled to W x H when its size
// differs; a null image when the name is empty or names no file.
QImage LoadBitmapAt(const std::string& FileName, int W, int H) {
  if (FileName.empty() || !FileExists(FileName)) return QImage();
  TMemoryStream Data;
  Data.LoadFromFile(FileName);
  CheckBitmapData(FileName, Data.Memory(), size_t(Data.GetSize()));
  QImage Img;
  if (!Img.loadFromData(Data.Memory(), static_cast<int>(Data.GetSize()), "BMP") || Img.isNull())
    throw EInvalidGraphic("Bitmap image is not valid");
  Img = Img.convertToFormat(QImage::Format_RGB32);
  if (Img.width() != W || Img.height() != H)
    Img = Img.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (Img.width() != W || Img.height() != H) return QImage();
  return Img.convertToFormat(QImage::Format_RGB32);
}

// Zero-filled RGBA pixels of the texture, or false when it does not decode.
bool DecodeForExport(TTXDArchive& Txd, int Index, std::vector<uint8_t>& Rgba) {
  if (Index == -1) return false;
  return Txd.DecodeTexture(Index, Rgba);
}

QImage RgbaToBitmap(const uint8_t* Rgba, int W, int H, bool AlphaOnly) {
  QImage Img(W, H, QImage::Format_RGB888);
  for (int y = 0; y < H; ++y) {
    uchar* Row = Img.scanLine(y);
    const uint8_t* In = Rgba + size_t(y) * W * 4;
    for (int x = 0; x < W; ++x) {
      if (AlphaOnly) {
        Row[x * 3] = Row[x * 3 + 1] = Row[x * 3 + 2] = In[x * 4 + 3];
      } else {
        Row[x * 3] = In[x * 4];
        Row[x * 3 + 1] = In[x * 4 + 1];
        Row[x * 3 + 2] = In[x * 4 + 2];
      }
    }
  }
  return Img;
}

bool TextureBitmap(TTXDArchive& Txd, int Index, bool AlphaOnly, QImage& Out) {
  std::vector<uint8_t> Rgba;
  if (!DecodeForExport(Txd, Index, Rgba)) return false;
  const TTexture& T = Txd.Texture(Index);
  Out = RgbaToBitmap(Rgba.data(), T.Width, T.Height, AlphaOnly);
  return true;
}

void Put16(std::vector<uint8_t>& B, size_t At, uint16_t V) {
  B[At] = uint8_t(V);
  B[At + 1] = uint8_t(V >> 8);
}
void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + i] = uint8_t(V >> (8 * i));
}

// A failed write leaves no half-written file; a device or pipe is not
// ours to remove.
void WriteWholeFile(const std::string& FileName, const std::vector<uint8_t>& Bytes) {
  auto F = std::make_unique<TFileStream>(FileName, fmCreate);
  try {
    F->WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  } catch (...) {
    F.reset();
    if (FileExists(FileName)) std::remove(FileName.c_str());
    throw;
  }
}

struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

void JpegErrorExit(j_common_ptr C) { std::longjmp(reinterpret_cast<TJpegError*>(C->err)->Jump, 1); }

}  // namespace

void CheckBitmapData(const std::string& FileName, const uint8_t* P, size_t Size) {
  if (Size < 26 || P[0] != 'B' || P[1] != 'M') return;
  // The picture reader takes a header of any other size than these four as
  // the old core header: 16-bit sides, 3-byte colours.
  const uint32_t Head = Get32(P + 14);
  const bool Core = Head != 40 && Head != 64 && Head != 108 && Head != 124;
  if (!Core && Size < 50) return;
  const int64_t W = Core ? int16_t(Get16(P + 18)) : int32_t(Get32(P + 18));
  const int64_t H = Core ? int16_t(Get16(P + 20)) : int32_t(Get32(P + 22));
  const uint32_t Bits = Get16(P + (Core ? 24 : 28)), Comp = Core ? 0 : Get32(P + 30);
  // Run-length data hold no fixed number of bytes; what the reader does
  // not take it refuses itself.
  if (Comp != 0 && Comp != 3) return;
  if (W <= 0 || H == 0 || (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32)) return;
  uint64_t Table = 0;  // bytes of the colour table, at 8 bits and fewer
  if (Bits <= 8) {
    const uint32_t Used = Core ? 0 : Get32(P + 46), Colours = Used ? Used : 1u << Bits;
    if (Colours > 256) return;
    Table = uint64_t(Colours) * (Core ? 3 : 4);
  }
  // The rows start at the offset the file header gives, or after the
  // colour table and masks where it points inside them.
  const uint64_t After = 14 + uint64_t(Head) + Table + (Comp == 3 && Head == 40 ? 12 : 0);
  const uint64_t Start = std::max<uint64_t>(Get32(P + 10), After);
  const uint64_t Rows = uint64_t(H < 0 ? -H : H), RowBytes = (uint64_t(W) * Bits + 31) / 32 * 4;
  if (Start + RowBytes * Rows <= Size) return;
  throw EInvalidGraphic("\"" + FileName + "\" is cut short or damaged: its header declares " + std::to_string(W) +
                        " x " + std::to_string(Rows) + " pixels of " + std::to_string(Bits) + " bits, " +
                        std::to_string(RowBytes * Rows) + " bytes from byte " + std::to_string(Start) +
                        ", but the file holds " + std::to_string(Size) + " bytes.");
}

void TTGAHeader::Pack(uint8_t* Out) const {
  const auto P16 = [&](size_t At, uint16_t V) {
    Out[At] = uint8_t(V);
    Out[At + 1] = uint8_t(V >> 8);
  };
  Out[0] = IdLength;
  Out[1] = ColourMapType;
  Out[2] = ImageType;
  P16(3, ColourMapFirst);
  P16(5, ColourMapLength);
  Out[7] = ColourMapEntrySize;
  P16(8, XOrigin);
  P16(10, YOrigin);
  P16(12, Width);
  P16(14, Height);
  Out[16] = BitsPerPixel;
  Out[17] = Descriptor;
}

void LoadImageRGBA(uint8_t* Dst, const std::string& ImageFile, const std::string& AlphaFile, int W, int H) {
  if (W <= 0 || H <= 0) return;
  const QImage Img = LoadBitmapAt(ImageFile, W, H);
  if (!Img.isNull()) {
    for (int y = 0; y < H; ++y) {
      const QRgb* Row = reinterpret_cast<const QRgb*>(Img.constScanLine(y));
      uint8_t* Out = Dst + size_t(y) * W * 4;
      for (int x = 0; x < W; ++x) {
        Out[x * 4] = uint8_t(qRed(Row[x]));
        Out[x * 4 + 1] = uint8_t(qGreen(Row[x]));
        Out[x * 4 + 2] = uint8_t(qBlue(Row[x]));
      }
    }
  }
  const QImage Alpha = LoadBitmapAt(AlphaFile, W, H);
  if (!Alpha.isNull()) {
    for (int y = 0; y < H; ++y) {
      const QRgb* Row = reinterpret_cast<const QRgb*>(Alpha.constScanLine(y));
      uint8_t* Out = Dst + size_t(y) * W * 4;
      for (int x = 0; x < W; ++x) Out[x * 4 + 3] = uint8_t((qRed(Row[x]) + qGreen(Row[x]) + qBlue(Row[x])) / 3);
    }
  }
}

bool AddTexture(TTXDArchive& Txd, const std::string& Name, const std::string& MaskName,
                const std::string& ImageFile, const std::string& AlphaFile, int Format, int W, int H) {
  // The pictures load first, so a broken file raises whatever the format code.
  if (W < 0 || H < 0 || W > 0xFFFF || H > 0xFFFF) return false;
  std::vector<uint8_t> Rgba(size_t(W) * size_t(H) * 4, 0);
  LoadImageRGBA(Rgba.data(), ImageFile, AlphaFile, W, H);
  const bool HasAlpha = !AlphaFile.empty() && FileExists(AlphaFile);
  return Txd.AddTextureRGBA(Name, MaskName, Rgba.data(), HasAlpha, Format, W, H);
}

bool ReplaceTexture(TTXDArchive& Txd, int Index, const std::string& ImageFile, const std::string& AlphaFile) {
  const TTexture& T = Txd.Texture(Index);
  // No images are loaded for a texture that has no data to overwrite.
  if (!T.IsDecodable() || T.IsPal4() || !TTXDArchive::HasDataSize(T.Depth, T.Compression, T.FormatText()))
    return false;
  std::vector<uint8_t> Rgba(size_t(T.Width) * T.Height * 4, 0);
  LoadImageRGBA(Rgba.data(), ImageFile, AlphaFile, T.Width, T.Height);
  const bool HasAlpha = !AlphaFile.empty() && FileExists(AlphaFile);
  return Txd.ReplaceTextureRGBA(Index, Rgba.data(), HasAlpha);
}

void GetBitmap(TTXDArchive& Txd, QImage& Bitmap, int Index, bool AlphaOnly) {
  QImage Out;
  if (TextureBitmap(Txd, Index, AlphaOnly, Out)) Bitmap = Out;
}

void TextureToBitmap(TTXDArchive& Txd, int Index, bool AlphaOnly, QImage& Bitmap) {
  GetBitmap(Txd, Bitmap, Index, AlphaOnly);
}

void SaveBitmapBMP(const QImage& Source, const std::string& FileName) {
  const QImage Img = Source.convertToFormat(QImage::Format_RGB888);
  const int W = Img.width(), H = Img.height();
  const size_t RowBytes = (size_t(W) * 3 + 3) & ~size_t(3);
  const size_t Pixels = RowBytes * size_t(H);
  std::vector<uint8_t> B(54 + Pixels, 0);
  B[0] = 'B';
  B[1] = 'M';
  Put32(B, 2, uint32_t(B.size()));
  Put32(B, 10, 54);
  Put32(B, 14, 40);
  Put32(B, 18, uint32_t(W));
  Put32(B, 22, uint32_t(H));
  Put16(B, 26, 1);
  Put16(B, 28, 24);
  Put32(B, 34, uint32_t(Pixels));
  for (int y = 0; y < H; ++y) {
    const uchar* In = Img.constScanLine(y);
    uint8_t* Out = B.data() + 54 + size_t(H - 1 - y) * RowBytes;
    for (int x = 0; x < W; ++x) {
      Out[x * 3] = In[x * 3 + 2];
      Out[x * 3 + 1] = In[x * 3 + 1];
      Out[x * 3 + 2] = In[x * 3];
    }
  }
  WriteWholeFile(FileName, B);
}

void SaveBitmapJPEG(const QImage& Source, const std::string& FileName, int Quality) {
  const QImage Img = Source.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct C;
  TJpegError Err;
  unsigned char* Mem = nullptr;
  unsigned long MemSize = 0;
  C.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = JpegErrorExit;
  if (setjmp(Err.Jump)) {
    char Text[JMSG_LENGTH_MAX] = {};
    Err.Mgr.format_message(reinterpret_cast<j_common_ptr>(&C), Text);
    jpeg_destroy_compress(&C);
    std::free(Mem);
    throw EWriteError(std::string("JPEG error: ") + Text);
  }
  jpeg_create_compress(&C);
  jpeg_mem_dest(&C, &Mem, &MemSize);
  C.image_width = JDIMENSION(Img.width());
  C.image_height = JDIMENSION(Img.height());
  C.input_components = 3;
  C.in_color_space = JCS_RGB;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, Quality, TRUE);
  jpeg_start_compress(&C, TRUE);
  while (C.next_scanline < C.image_height) {
    JSAMPROW Row = const_cast<JSAMPROW>(Img.constScanLine(int(C.next_scanline)));
    jpeg_write_scanlines(&C, &Row, 1);
  }
  jpeg_finish_compress(&C);
  std::vector<uint8_t> Bytes(Mem, Mem + MemSize);
  jpeg_destroy_compress(&C);
  std::free(Mem);
  WriteWholeFile(FileName, Bytes);
}

bool ExportBMP(TTXDArchive& Txd, int Index, bool AlphaOnly, const std::string& FileName) {
  QImage Img;
  if (!TextureBitmap(Txd, Index, AlphaOnly, Img)) return false;
  Txd.CheckNotOwnFile(FileName);
  SaveBitmapBMP(Img, FileName);
  return true;
}

bool ExportJPEG(TTXDArchive& Txd, int Index, bool AlphaOnly, const std::string& FileName) {
  QImage Img;
  if (!TextureBitmap(Txd, Index, AlphaOnly, Img)) return false;
  Txd.CheckNotOwnFile(FileName);
  SaveBitmapJPEG(Img, FileName, 90);
  return true;
}

bool ExportTGA(TTXDArchive& Txd, int Index, const std::string& FileName, bool Reverse) {
  std::vector<uint8_t> Rgba;
  if (!DecodeForExport(Txd, Index, Rgba)) return false;
  Txd.CheckNotOwnFile(FileName);
  const TTexture& T = Txd.Texture(Index);
  const size_t N = size_t(T.Width) * T.Height;
  std::vector<uint8_t> B(TTGAHeader::Size + N * 4, 0);
  TTGAHeader Head;
  Head.Width = T.Width;
  Head.Height = T.Height;
  Head.Pack(B.data());
  for (size_t i = 0; i < N; ++i) {
    const uint8_t* In = Rgba.data() + (Reverse ? N - 1 - i : i) * 4;
    uint8_t* Out = B.data() + TTGAHeader::Size + i * 4;
    Out[0] = In[2];
    Out[1] = In[1];
    Out[2] = In[0];
    Out[3] = In[3];
  }
  WriteWholeFile(FileName, B);
  return true;
}

std::string ExportSkippedText(int Total, const std::vector<std::string>& Skipped) {
  if (Skipped.empty()) return {};
  std::string Names;
  for (const std::string& N : Skipped) Names += (Names.empty() ? "" : ", ") + N;
  return "Exported " + std::to_string(Total - int(Skipped.size())) + " of " + std::to_string(Total) +
         " textures - " + std::to_string(Skipped.size()) +
         " not written: their pixel format cannot be decoded (" + Names + ")";
}

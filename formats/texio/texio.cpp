#include "texio.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QIODevice>
#include <QImageReader>
#include <jpeglib.h>

#include "bmpfile.h"
#include "bytes.h"
#include "savefile.h"
#include "stream.h"

namespace {

// The header fields of a BMP file that the checks and the reader go by.
struct TBmpHeader {
  bool Known = false;  // "BM" and headers long enough to read
  bool Core = false;   // the old core header: 16-bit sides, 3-byte colours
  uint32_t Head = 0;   // size of the information header
  int64_t W = 0, H = 0;
  uint32_t Bits = 0, Comp = 0;
  uint64_t Offset = 0;  // where the file header says the pixels begin
};

TBmpHeader ParseBmpHeader(TByteView P) {
  TBmpHeader B;
  if (P.Size() < 26 || P.U8(0) != 'B' || P.U8(1) != 'M') return B;
  // The picture reader takes a header of any other size than these four as
  // the old core header.
  B.Head = P.U32(14);
  B.Core = B.Head != 40 && B.Head != 64 && B.Head != 108 && B.Head != 124;
  if (!B.Core && P.Size() < 50) return B;
  B.Known = true;
  B.W = B.Core ? P.I16(18) : P.I32(18);
  B.H = B.Core ? P.I16(20) : P.I32(22);
  B.Bits = P.U16(B.Core ? 24 : 28);
  B.Comp = B.Core ? 0 : P.U32(30);
  B.Offset = P.U32(10);
  return B;
}

// Run-length data: RLE8 at 8 bits, RLE4 at 4.
bool IsRunLength(const TBmpHeader& B) { return (B.Comp == 1 && B.Bits == 8) || (B.Comp == 2 && B.Bits == 4); }

// Bytes enough for every header check: the file header, the largest
// information header and three colour masks.
constexpr size_t kBmpHeadBytes = 14 + 124 + 12;

// The three colour masks of a BI_BITFIELDS picture follow an information
// header of 40 or 64 bytes; one of 108 or 124 holds them itself.
bool MasksAfterHeader(const TBmpHeader& B) { return B.Head == 40 || B.Head == 64; }
size_t MaskOffset(const TBmpHeader& B) { return MasksAfterHeader(B) ? 14 + B.Head : 54; }

// The stream as a device the picture reader takes its rows from, one by
// one, instead of the whole file at once.
class TStreamDevice : public QIODevice {
 public:
  explicit TStreamDevice(TStream& S) : S_(S) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return S_.GetSize(); }
  // No seek past the end, as in a picture held in memory: pixel rows that
  // begin past it are no picture.
  bool seek(qint64 Pos) override {
    if (Pos < 0 || Pos > S_.GetSize()) return false;
    S_.SetPosition(Pos);
    return QIODevice::seek(Pos);
  }

 protected:
  qint64 readData(char* Data, qint64 Max) override { return S_.Read(Data, Max); }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  TStream& S_;
};

// The picture reader's allocation limit raised, for one read, to the
// largest picture a texture is made from.
class TPictureRoom {
 public:
  TPictureRoom() : Old_(QImageReader::allocationLimit()) {
    const int Mb = int(TXD_MAX_PIXELS * 4 / (1 << 20)) + 1;
    if (Old_ != 0 && Old_ < Mb) QImageReader::setAllocationLimit(Mb);
  }
  ~TPictureRoom() { QImageReader::setAllocationLimit(Old_); }

 private:
  int Old_;
};

// A BMP file's first bytes and what its headers say.
struct TBmpFile {
  uint8_t Bytes[kBmpHeadBytes] = {};
  size_t N = 0;
  TBmpHeader Header;
};

// The headers of the file in F, checked against what the file holds.
TBmpFile CheckedHeader(const std::string& FileName, TStream& F) {
  TBmpFile B;
  const int64_t Size = F.GetSize();
  B.N = size_t(std::min<int64_t>(Size, int64_t(kBmpHeadBytes)));
  F.SetPosition(0);
  F.ReadBuffer(B.Bytes, int64_t(B.N));
  CheckBitmapData(FileName, B.Bytes, B.N, uint64_t(Size));
  F.SetPosition(0);
  B.Header = ParseBmpHeader(TByteView(B.Bytes, B.N));
  return B;
}

[[noreturn]] void Unreadable(const std::string& FileName) {
  throw EInvalidGraphic("\"" + FileName + "\" is not a readable BMP picture.");
}

// The colour masks of a 16-bit picture: 5-5-5 unless the file gives its own.
bool ChannelBits16(const TBmpFile& F, int (&Bits)[3]) {
  const TBmpHeader& B = F.Header;
  if (!B.Known || B.Core || B.Bits != 16) return false;
  if (B.Comp == 0) {
    Bits[0] = Bits[1] = Bits[2] = 5;
    return true;
  }
  const size_t Masks = MaskOffset(B);
  if (B.Comp != 3 || F.N < Masks + 12) return false;
  for (int C = 0; C < 3; ++C) {
    Bits[C] = __builtin_popcount(TByteView(F.Bytes, F.N).U32(Masks + 4 * C));
    if (Bits[C] < 1 || Bits[C] > 8) return false;
  }
  return true;
}

// Channels of fewer than 8 bits widened as the game and graphics cards do,
// by repeating their bits: 5-bit 31 is 255, not 248.
void WidenChannels(QImage& Img, const int (&Bits)[3]) {
  uint8_t Lut[3][256];
  for (int C = 0; C < 3; ++C)
    for (int V = 0; V < 256; ++V) {
      const int B = Bits[C], Code = V >> (8 - B);
      int Out = 0;
      for (int Shift = 8 - B; Shift > -B; Shift -= B) Out |= Shift >= 0 ? Code << Shift : Code >> -Shift;
      Lut[C][V] = uint8_t(Out);
    }
  Img.convertTo(QImage::Format_RGB32);
  for (int Y = 0; Y < Img.height(); ++Y) {
    QRgb* Row = reinterpret_cast<QRgb*>(Img.scanLine(Y));
    for (int X = 0; X < Img.width(); ++X)
      Row[X] = qRgb(Lut[0][qRed(Row[X])], Lut[1][qGreen(Row[X])], Lut[2][qBlue(Row[X])]);
  }
}

// The file as a BMP picture in 32-bit RGB, resampled to W x H when its size
// differs; a null image when the name is empty or names no file.
QImage LoadBitmapAt(const std::string& FileName, int W, int H) {
  if (FileName.empty() || !FileExists(FileName)) return QImage();
  TFileStream F(FileName, fmOpenRead);
  const TBmpFile Head = CheckedHeader(FileName, F);
  QImage Img;
  {
    TPictureRoom Room;
    TStreamDevice Device(F);
    QImageReader Reader(&Device, "BMP");
    // Pixels that run-length data skip (an early end of a row or of the
    // picture, a jump) the reader leaves as memory held them; in a picture
    // made here first, which it fills in, they are colour 0 of the table.
    const TBmpHeader& B = Head.Header;
    if (B.Known && IsRunLength(B) && B.W > 0 && B.H != 0) {
      Img = QImage(int(B.W), int(B.H < 0 ? -B.H : B.H), QImage::Format_Indexed8);
      Img.fill(0);
    }
    if (!Reader.read(&Img) || Img.isNull()) Unreadable(FileName);
  }
  int Bits[3];
  if (ChannelBits16(Head, Bits)) WidenChannels(Img, Bits);
  Img.convertTo(QImage::Format_RGB32);
  if (Img.width() != W || Img.height() != H) Img = Img.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (Img.width() != W || Img.height() != H) return QImage();
  Img.convertTo(QImage::Format_RGB32);
  return Img;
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

// One JPEG compression. Its state lives here, owned by the caller, so that
// no local of the function that calls setjmp changes between the setjmp and
// the error exit's jump (such a local would be undefined after it).
struct TJpegJob {
  jpeg_error_mgr Mgr;  // first: the library hands its address back as C.err
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
  jpeg_compress_struct C{};
  unsigned char* Mem = nullptr;  // the compressed bytes, grown by the library
  unsigned long MemSize = 0;

  TJpegJob() { C.err = jpeg_std_error(&Mgr); }
  ~TJpegJob() {
    jpeg_destroy_compress(&C);
    std::free(Mem);
  }
  TJpegJob(const TJpegJob&) = delete;
  TJpegJob& operator=(const TJpegJob&) = delete;
};

void JpegErrorExit(j_common_ptr C) {
  auto* Job = reinterpret_cast<TJpegJob*>(C->err);
  Job->Mgr.format_message(C, Job->Message);
  std::longjmp(Job->Jump, 1);
}

// Compresses H rows of W pixels of R, G, B (Stride bytes apart) into
// Job.Mem. False, with Job.Message, when the library reports an error. Only
// Job and the unchanged arguments are used after the jump; no object with a
// destructor lives in this frame.
bool CompressJpeg(TJpegJob& Job, const uint8_t* Rgb, int W, int H, size_t Stride, int Quality) {
  Job.Mgr.error_exit = JpegErrorExit;
  if (setjmp(Job.Jump)) return false;
  jpeg_create_compress(&Job.C);
  jpeg_mem_dest(&Job.C, &Job.Mem, &Job.MemSize);
  Job.C.image_width = JDIMENSION(W);
  Job.C.image_height = JDIMENSION(H);
  Job.C.input_components = 3;
  Job.C.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Job.C);
  jpeg_set_quality(&Job.C, Quality, TRUE);
  jpeg_start_compress(&Job.C, TRUE);
  while (Job.C.next_scanline < Job.C.image_height) {
    JSAMPROW Row = const_cast<JSAMPROW>(Rgb + size_t(Job.C.next_scanline) * Stride);
    jpeg_write_scanlines(&Job.C, &Row, 1);
  }
  jpeg_finish_compress(&Job.C);
  return true;
}

}  // namespace

void CheckBitmapData(const std::string& FileName, const uint8_t* P, size_t HeadSize, uint64_t Size) {
  const TByteView Head(P, HeadSize);
  const TBmpHeader B = ParseBmpHeader(Head);
  if (!B.Known) return;
  const int64_t W = B.W, Rows = B.H < 0 ? -B.H : B.H;
  const uint32_t Bits = B.Bits, Comp = B.Comp;
  // The size is checked before the reader makes room for the pixels.
  if (W > 0 && Rows > 0 && (W > TXD_MAX_PIXELS / Rows))
    throw EInvalidGraphic("\"" + FileName + "\" is " + PixelSizeText(W, Rows) +
                          ": Delvane reads pictures of at most 268,435,456 pixels (16384 x 16384).");
  // Run-length data fill at most 255 pixels with every two bytes; a file
  // that declares far more is damaged, and would be made room for whole.
  if (IsRunLength(B)) {
    const uint64_t Data = Size > B.Offset ? Size - B.Offset : 0, Fill = Data / 2 * 255;
    const uint64_t Pixels = uint64_t(std::max<int64_t>(W, 0)) * uint64_t(Rows);
    if (Pixels > std::max<uint64_t>(Fill, uint64_t(1) << 20))
      throw EInvalidGraphic("\"" + FileName + "\" is cut short or damaged: its header declares " +
                            PixelSizeText(W, Rows) + ", but its " + std::to_string(Data) +
                            " bytes of run-length data can fill at most " + std::to_string(Fill) + " of them.");
    return;
  }
  // Other compressed data hold no fixed number of bytes; what the reader
  // does not take it refuses itself.
  if (Comp != 0 && Comp != 3) return;
  if (W <= 0 || B.H == 0 || (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32)) return;
  uint64_t Table = 0;  // bytes of the colour table, at 8 bits and fewer
  if (Bits <= 8) {
    const uint32_t Used = B.Core ? 0 : Head.U32(46), Colours = Used ? Used : 1u << Bits;
    if (Colours > 256) return;
    Table = uint64_t(Colours) * (B.Core ? 3 : 4);
  }
  // The rows start at the offset the file header gives, or after the
  // colour table and masks where it points inside them.
  const uint64_t After = 14 + uint64_t(B.Head) + Table + (Comp == 3 && MasksAfterHeader(B) ? 12 : 0);
  const uint64_t Start = std::max<uint64_t>(B.Offset, After);
  const uint64_t RowBytes = (uint64_t(W) * Bits + 31) / 32 * 4;
  if (Start + RowBytes * uint64_t(Rows) <= Size) return;
  throw EInvalidGraphic("\"" + FileName + "\" is cut short or damaged: its header declares " + std::to_string(W) +
                        " x " + std::to_string(Rows) + " pixels of " + std::to_string(Bits) + " bits, " +
                        std::to_string(RowBytes * uint64_t(Rows)) + " bytes from byte " + std::to_string(Start) +
                        ", but the file holds " + std::to_string(Size) + " bytes.");
}

QSize BitmapSize(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead);
  CheckedHeader(FileName, F);
  TPictureRoom Room;
  TStreamDevice Device(F);
  QImageReader Reader(&Device, "BMP");
  const QSize Size = Reader.canRead() ? Reader.size() : QSize();
  if (!Size.isValid() || Size.isEmpty()) Unreadable(FileName);
  return Size;
}

void CheckTextureSize(int64_t W, int64_t H) {
  if (const std::string Limit = TextureSizeLimit(W, H); !Limit.empty())
    throw Exception("A texture of " + PixelSizeText(W, H) + " cannot be made: " + Limit + ".");
}

void TTGAHeader::Pack(uint8_t* Out) const {
  Out[0] = IdLength;
  Out[1] = ColourMapType;
  Out[2] = ImageType;
  PutU16(Out + 3, ColourMapFirst);
  PutU16(Out + 5, ColourMapLength);
  Out[7] = ColourMapEntrySize;
  PutU16(Out + 8, XOrigin);
  PutU16(Out + 10, YOrigin);
  PutU16(Out + 12, Width);
  PutU16(Out + 14, Height);
  Out[16] = BitsPerPixel;
  Out[17] = Descriptor;
}

void LoadImageRGBA(uint8_t* Dst, const std::string& ImageFile, const std::string& AlphaFile, int W, int H) {
  if (W <= 0 || H <= 0) return;
  // One picture at a time beside the buffer.
  {
    const QImage Img = LoadBitmapAt(ImageFile, W, H);
    for (int y = 0; y < Img.height(); ++y) {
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
  for (int y = 0; y < Alpha.height(); ++y) {
    const QRgb* Row = reinterpret_cast<const QRgb*>(Alpha.constScanLine(y));
    uint8_t* Out = Dst + size_t(y) * W * 4;
    for (int x = 0; x < W; ++x) Out[x * 4 + 3] = uint8_t((qRed(Row[x]) + qGreen(Row[x]) + qBlue(Row[x])) / 3);
  }
}

bool AddTexture(TTXDArchive& Txd, const std::string& Name, const std::string& MaskName,
                const std::string& ImageFile, const std::string& AlphaFile, int Format, int W, int H,
                std::string* Why) {
  // The size is checked before room is made for the pixels; the pictures
  // load next, so a broken file raises whatever the format code.
  CheckTextureSize(W, H);
  std::vector<uint8_t> Rgba(size_t(W) * size_t(H) * 4, 0);
  LoadImageRGBA(Rgba.data(), ImageFile, AlphaFile, W, H);
  const bool HasAlpha = !AlphaFile.empty() && FileExists(AlphaFile);
  return Txd.AddTextureRGBA(Name, MaskName, Rgba.data(), HasAlpha, Format, W, H, Why);
}

bool ReplaceTexture(TTXDArchive& Txd, int Index, const std::string& ImageFile, const std::string& AlphaFile,
                    std::string* Why) {
  const TTexture& T = Txd.Texture(Index);
  Txd.CheckNotCutShort();
  // No images are loaded for a texture that has no data to overwrite.
  if (const std::string Problem = ReplaceProblem(T); !Problem.empty()) {
    if (Why) *Why = Problem;
    return false;
  }
  std::vector<uint8_t> Rgba(size_t(T.Width) * T.Height * 4, 0);
  LoadImageRGBA(Rgba.data(), ImageFile, AlphaFile, T.Width, T.Height);
  const bool HasAlpha = !AlphaFile.empty() && FileExists(AlphaFile);
  return Txd.ReplaceTextureRGBA(Index, Rgba.data(), HasAlpha, Why);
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
  const std::vector<uint8_t> Bmp = EncodeBmp24(Img.constBits(), Img.width(), Img.height(), size_t(Img.bytesPerLine()));
  SaveFileWhole(FileName, Bmp.data(), int64_t(Bmp.size()));
}

void SaveBitmapJPEG(const QImage& Source, const std::string& FileName, int Quality) {
  const QImage Img = Source.convertToFormat(QImage::Format_RGB888);
  TJpegJob Job;
  if (!CompressJpeg(Job, Img.constBits(), Img.width(), Img.height(), size_t(Img.bytesPerLine()), Quality))
    throw EWriteError("\"" + FileName + "\" could not be written: the JPEG encoder failed: " + Job.Message);
  SaveFileWhole(FileName, Job.Mem, int64_t(Job.MemSize));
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
  SaveFileWhole(FileName, B.data(), int64_t(B.size()));
  return true;
}

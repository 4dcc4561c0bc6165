// Texture import and export: a BMP picture and an alpha picture loaded into
// an RGBA buffer at a required size, added to a new dictionary as a 32-bit
// texture (from the buffer and from the files, which must agree) and
// replaced from the files; then exported as TGA, BMP and JPEG files, which
// must hold exactly the pixels (JPEG: a whole stream).
//
// Input: width, height, flags, a u16-counted alpha picture, the picture.
#include <QImage>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "fuzzcheck.h"
#include "fuzztextures.h"
#include "texio.h"

namespace fuzz {
namespace {

enum TBmpState { bmpWhole, bmpShort, bmpRunLength, bmpOther };

// Whether an uncompressed BMP file holds the pixels its headers declare;
// bmpRunLength for run-length data that may be read, bmpOther for what this
// does not read (what Qt refuses).
// Qt reads a header of any other size than 40, 64, 108 or 124 bytes as the
// old core header (16-bit sides, 3-byte colours), and the rows from the
// file header's offset, or after the colour table and masks where the
// offset points inside them.
TBmpState BmpState(const Bytes& F) {
  if (F.size() < 26 || F[0] != 'B' || F[1] != 'M') return bmpOther;
  const uint32_t Off = Get32(&F[10]), Head = Get32(&F[14]);
  const bool Core = Head != 40 && Head != 64 && Head != 108 && Head != 124;
  if (!Core && F.size() < 50) return bmpOther;
  const int64_t W = Core ? int16_t(Get16(&F[18])) : int32_t(Get32(&F[18]));
  const int64_t H = Core ? int16_t(Get16(&F[20])) : int32_t(Get32(&F[22]));
  const uint32_t Bits = Get16(&F[Core ? 24 : 28]), Comp = Core ? 0 : Get32(&F[30]);
  const uint64_t Rows = uint64_t(H < 0 ? -H : H);
  // More pixels than a texture holds are refused by their size.
  if (W > 0 && Rows > 0 && uint64_t(W) * Rows > uint64_t(TXD_MAX_PIXELS)) return bmpShort;
  // Run-length data fill at most 255 pixels with two bytes; up to 2^20
  // pixels pass whatever the data.
  if ((Comp == 1 && Bits == 8) || (Comp == 2 && Bits == 4)) {
    const uint64_t Data = F.size() > Off ? F.size() - Off : 0;
    const uint64_t Pixels = uint64_t(std::max<int64_t>(W, 0)) * Rows;
    return Pixels > std::max<uint64_t>(Data / 2 * 255, uint64_t(1) << 20) ? bmpShort : bmpRunLength;
  }
  if ((Comp != 0 && Comp != 3) || W <= 0 || H == 0) return bmpOther;
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32) return bmpOther;
  uint64_t Table = 0;
  if (Bits <= 8) {
    const uint32_t Used = Core ? 0 : Get32(&F[46]), Colours = Used ? Used : 1u << Bits;
    if (Colours > 256) return bmpOther;
    Table = uint64_t(Colours) * (Core ? 3 : 4);
  }
  // The masks follow a header of 40 or 64 bytes.
  const uint64_t After = 14 + uint64_t(Head) + Table + (Comp == 3 && (Head == 40 || Head == 64) ? 12 : 0);
  const uint64_t Row = ((uint64_t(W) * Bits + 31) / 32) * 4;
  const uint64_t Need = std::max<uint64_t>(Off, After) + Row * uint64_t(H < 0 ? -H : H);
  return Need <= F.size() ? bmpWhole : bmpShort;
}

// A 16-bit picture's channel widths: 5-5-5, or the bits of the three masks
// of a BI_BITFIELDS file (after a header of 40 or 64 bytes, inside a larger
// one); false for other pictures and masks of no width
// or more than 8 bits.
bool Widths16(const Bytes& F, int (&Bits)[3]) {
  if (F.size() < 50) return false;
  const uint32_t Head = Get32(&F[14]);
  if ((Head != 40 && Head != 64 && Head != 108 && Head != 124) || Get16(&F[28]) != 16) return false;
  const uint32_t Comp = Get32(&F[30]);
  if (Comp == 0) {
    Bits[0] = Bits[1] = Bits[2] = 5;
    return true;
  }
  const size_t Masks = Head == 40 || Head == 64 ? 14 + Head : 54;
  if (Comp != 3 || F.size() < Masks + 12) return false;
  for (int C = 0; C < 3; ++C) {
    uint32_t M = Get32(&F[Masks + 4 * C]);
    for (Bits[C] = 0; M; M &= M - 1) ++Bits[C];
    if (Bits[C] == 0 || Bits[C] > 8) return false;
  }
  return true;
}

// The top B bits of V repeated down to bit 0, as 565 colours are read.
int Repeated(int V, int B) {
  const int Code = V >> (8 - B);
  int Out = 0;
  for (int Filled = 0; Filled < 8; Filled += B) Out = (Out << B) | Code;
  return (Out >> (((8 + B - 1) / B) * B - 8)) & 255;
}

// The picture as Qt's BMP reader sees it (16-bit channels widened by bit
// repetition), or a null image.
QImage Reference(const Bytes& File) {
  QImage Img;
  if (File.empty() || !Img.loadFromData(File.data(), int(File.size()), "BMP")) return QImage();
  Img = Img.convertToFormat(QImage::Format_RGB32);
  int Bits[3];
  if (Widths16(File, Bits))
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X) {
        const QRgb C = Img.pixel(X, Y);
        Img.setPixel(X, Y, qRgb(Repeated(qRed(C), Bits[0]), Repeated(qGreen(C), Bits[1]), Repeated(qBlue(C), Bits[2])));
      }
  return Img;
}

std::unique_ptr<TTXDArchive> NewDictionary(uint32_t Version) {
  return std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(), true, Version);
}

}  // namespace

void Run_texio(const uint8_t* Data, size_t Size) {
  // Qt's image reader reports damaged files on the console as well.
  static const bool Quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);
  (void)Quiet;
  TFuzzInput In(Data, Size);
  const int W = 1 + In.U8() % 48, H = 1 + In.U8() % 48;
  const uint8_t Flags = In.U8();
  const Bytes AlphaFile = In.Take(In.U16());
  const Bytes ImageFile = In.Rest();
  const std::string Image = ScratchPath("in.bmp"), Alpha = ScratchPath("alpha.bmp");
  WriteWholeFile(Image, ImageFile);
  RemoveFile(Alpha);
  const bool WithAlpha = Flags & 1;
  if (WithAlpha) WriteWholeFile(Alpha, AlphaFile);
  const std::string AlphaName = WithAlpha ? Alpha : "";

  // A picture shorter than its header is never loaded here: Qt would make
  // room for the pixels the header declares.
  const TBmpState ImageState = BmpState(ImageFile), AlphaState = WithAlpha ? BmpState(AlphaFile) : bmpWhole;
  Bytes Rgba(size_t(W) * H * 4, 0);
  const QImage RefImage = ImageState == bmpShort ? QImage() : Reference(ImageFile);
  const QImage RefAlpha = WithAlpha && AlphaState != bmpShort ? Reference(AlphaFile) : QImage();
  try {
    LoadImageRGBA(Rgba.data(), Image, AlphaName, W, H);
  } catch (const Exception& E) {
    FUZZ_CHECK(RefImage.isNull() || (WithAlpha && RefAlpha.isNull()), "a picture the BMP reader takes was refused",
               E.Message());
    // A short file is refused by name; the picture is read before its alpha.
    const std::string Short = ImageState == bmpShort ? Image : !RefImage.isNull() && AlphaState == bmpShort ? Alpha : "";
    FUZZ_CHECK(Short.empty() || E.Message().find("\"" + Short + "\"") != std::string::npos,
               "a refusal of a cut-short BMP file does not name it", E.Message());
    return;
  }
  // The pixels such a file lacks would be whatever memory held: every load
  // of it a different picture.
  FUZZ_CHECK(ImageState != bmpShort && AlphaState != bmpShort,
             "a BMP picture that holds fewer pixels than its header declares was taken", "");
  FUZZ_CHECK(!RefImage.isNull() || ImageFile.empty(), "a file that is no readable BMP picture was taken", "");
  FUZZ_CHECK(!WithAlpha || !RefAlpha.isNull() || AlphaFile.empty(), "an alpha file that is no readable BMP was taken",
             "");
  // Whole pictures are compared with what Qt reads; what this does not read
  // is driven through the same steps without comparing pixels. Run-length
  // pictures load the same every time (the pixels their runs skip are
  // colour 0), though Qt alone leaves those as memory held them.
  const bool Comparable = ImageState == bmpWhole && AlphaState == bmpWhole;
  const auto Repeats = [](TBmpState S) { return S == bmpWhole || S == bmpRunLength; };
  const bool Repeatable = Repeats(ImageState) && Repeats(AlphaState);
  for (int Y = 0; Comparable && Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const uint8_t* P = &Rgba[(size_t(Y) * W + X) * 4];
      if (RefImage.width() == W && RefImage.height() == H) {
        const QRgb C = RefImage.pixel(X, Y);
        FUZZ_CHECK(P[0] == qRed(C) && P[1] == qGreen(C) && P[2] == qBlue(C),
                   "a loaded picture of the required size has other colours",
                   "pixel " + std::to_string(X) + "," + std::to_string(Y));
      }
      if (!WithAlpha || RefAlpha.isNull())
        FUZZ_CHECK(P[3] == 0, "a picture without an alpha picture got alpha", "");
      else if (RefAlpha.width() == W && RefAlpha.height() == H) {
        const QRgb C = RefAlpha.pixel(X, Y);
        FUZZ_CHECK(P[3] == (qRed(C) + qGreen(C) + qBlue(C)) / 3, "alpha is not the alpha picture's grey",
                   "pixel " + std::to_string(X) + "," + std::to_string(Y));
      }
    }

  const uint32_t Version = Flags & 2 ? TXD_VERSION_SA : TXD_VERSION_III_VC;
  auto FromBuffer = NewDictionary(Version), FromFiles = NewDictionary(Version);
  FUZZ_CHECK(FromBuffer->AddTextureRGBA("picture", "", Rgba.data(), WithAlpha, tf32Bit, W, H),
             "a 32-bit texture could not be added", "");
  FUZZ_CHECK(AddTexture(*FromFiles, "picture", "", Image, AlphaName, tf32Bit, W, H),
             "a 32-bit texture could not be added from its files", "");
  const Bytes& A = dynamic_cast<TMemoryStream&>(*FromBuffer->Stream).Bytes();
  const Bytes& B = dynamic_cast<TMemoryStream&>(*FromFiles->Stream).Bytes();
  FUZZ_CHECK(!Repeatable || A == B, "adding from the files and from the loaded pixels gave other dictionaries",
             DiffText(A, B));
  Bytes Decoded;
  FUZZ_CHECK(FromBuffer->DecodeTexture(0, Decoded) && Decoded == Rgba,
             "an added 32-bit texture does not decode to its pixels", "");
  CheckExports(*FromBuffer, 0, false, Rgba);
  CheckExports(*FromBuffer, 0, true, Rgba);

  // Replacing from the same files at the texture's own size changes nothing.
  const Bytes Was = A;
  FUZZ_CHECK(ReplaceTexture(*FromBuffer, 0, Image, AlphaName), "a 32-bit texture could not be replaced", "");
  FUZZ_CHECK(!Repeatable || dynamic_cast<TMemoryStream&>(*FromBuffer->Stream).Bytes() == Was,
             "replacing a texture by the picture it holds changed it", "");
}

namespace {

// A BMP file: Bits 1, 8, 24 or 32; TopDown stores a negative height.
Bytes Bmp(int W, int H, int Bits, bool TopDown, uint32_t Seed) {
  const int Colours = Bits <= 8 ? 1 << Bits : 0;
  const size_t Row = ((size_t(W) * Bits + 31) / 32) * 4;
  const size_t Off = 14 + 40 + size_t(Colours) * 4;
  Bytes B = {'B', 'M'};
  Put32(B, uint32_t(Off + Row * H));
  Put32(B, 0);
  Put32(B, uint32_t(Off));
  Put32(B, 40);
  Put32(B, uint32_t(W));
  Put32(B, uint32_t(TopDown ? -H : H));
  Put16(B, 1);
  Put16(B, uint16_t(Bits));
  Put32(B, 0);
  Put32(B, uint32_t(Row * H));
  Put32(B, 2835);
  Put32(B, 2835);
  Put32(B, uint32_t(Colours));
  Put32(B, 0);
  const Bytes Pal = Pattern(size_t(Colours) * 4, Seed + 1);
  B.insert(B.end(), Pal.begin(), Pal.end());
  const Bytes Px = Pattern(Row * H, Seed);
  B.insert(B.end(), Px.begin(), Px.end());
  return B;
}

Bytes Grey(int W, int H) {
  Bytes B = Bmp(W, H, 24, false, 5);
  const size_t Row = ((size_t(W) * 24 + 31) / 32) * 4;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < 3; ++C) B[54 + Y * Row + X * 3 + C] = uint8_t((X * 40 + Y * 13) & 255);
  return B;
}

// An 8-bit picture in run-length form: every row one run of colour 1, then
// the end of the picture; Declared > H declares rows the runs never fill.
Bytes Rle8(int W, int H, int Declared) {
  Bytes B = Bmp(W, H, 8, false, 11);
  B.resize(14 + 40 + 1024);
  Put32(B, 22, uint32_t(Declared));
  Put32(B, 30, 1);
  for (int Y = 0; Y < H; ++Y) B.insert(B.end(), {uint8_t(W), 1, 0, 0});
  B.insert(B.end(), {0, 1});
  Put32(B, 2, uint32_t(B.size()));
  return B;
}

Bytes Input(int W, int H, uint8_t Flags, const Bytes& Alpha, const Bytes& Image) {
  return TInputWriter().U8(uint8_t(W - 1)).U8(uint8_t(H - 1)).U8(Flags).Blob16(Alpha).Raw(Image).Done();
}

}  // namespace

std::vector<TSeed> Seeds_texio() {
  return {
      {"bmp24", Input(4, 4, 0, {}, Bmp(4, 4, 24, false, 1))},
      {"bmp24-alpha", Input(6, 3, 1, Grey(6, 3), Bmp(6, 3, 24, false, 2))},
      {"bmp32-sa", Input(5, 5, 2, {}, Bmp(5, 5, 32, false, 3))},
      {"bmp8", Input(7, 2, 0, {}, Bmp(7, 2, 8, false, 4))},
      {"bmp1-alpha", Input(8, 2, 1, Bmp(8, 2, 1, false, 9), Bmp(8, 2, 1, false, 6))},
      {"bmp24-top-down", Input(3, 4, 0, {}, Bmp(3, 4, 24, true, 7))},
      {"resampled", Input(8, 8, 1, Grey(3, 5), Bmp(13, 6, 24, false, 8))},
      {"no-picture", Input(4, 4, 0, {}, {})},
      {"not-a-bmp", Input(4, 4, 0, {}, Pattern(100, 3))},
      {"bmp16", Input(4, 4, 0, {}, Bmp(4, 4, 16, false, 10))},
      {"rle8", Input(6, 3, 0, {}, Rle8(6, 3, 3))},
      {"rle8-overdeclared", Input(6, 3, 0, {}, Rle8(6, 3, 300000))},
  };
}

}  // namespace fuzz

#include "texio.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <csignal>
#include <cmath>
#include <functional>

#include "../ifp/alloctrack.h"
#include "bmpfile.h"
#include "bytebuilder.h"
#include "filelimit.h"
#include "testutil.h"
#include "txdfixture.h"
#include "txdprocess.h"

using Bytes = std::vector<uint8_t>;
using txdfix::Get16;
using txdfix::Get32;

namespace {

class TexIO : public testing::Test {
 protected:
  testutil::TempDir Dir;

  std::string Bmp(const std::string& Name, const Bytes& Rgba, int W, int H) {
    QImage Img(W, H, QImage::Format_RGB888);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint8_t* P = &Rgba[(size_t(y) * W + x) * 4];
        Img.setPixel(x, y, qRgb(P[0], P[1], P[2]));
      }
    const std::string Path = Dir.File(Name);
    SaveBitmapBMP(Img, Path);
    return Path;
  }
  std::string Solid(const std::string& Name, int W, int H, QRgb C) {
    QImage Img(W, H, QImage::Format_RGB888);
    Img.fill(C);
    const std::string Path = Dir.File(Name);
    SaveBitmapBMP(Img, Path);
    return Path;
  }
};

std::unique_ptr<TTXDArchive> NewDict(uint32_t V) {
  return std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(), true, V);
}
Bytes& Mem(TTXDArchive& T) { return static_cast<TMemoryStream&>(*T.Stream).Bytes(); }

Bytes Decode(TTXDArchive& T, int I) {
  Bytes Img;
  EXPECT_TRUE(T.DecodeTexture(I, Img));
  return Img;
}

double Rmse(const Bytes& A, const Bytes& B, int FirstChannel, int Channels) {
  double S = 0;
  const size_t N = A.size() / 4;
  for (size_t i = 0; i < N; ++i)
    for (int c = FirstChannel; c < FirstChannel + Channels; ++c) {
      const double D = double(A[i * 4 + c]) - B[i * 4 + c];
      S += D * D;
    }
  return std::sqrt(S / double(N * Channels));
}

// Smooth colours, alpha as a grey picture of its own.
Bytes Picture(int W, int H) {
  Bytes P(size_t(W) * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* Px = &P[(size_t(y) * W + x) * 4];
      Px[0] = uint8_t(x * 4);
      Px[1] = uint8_t(y * 4);
      Px[2] = uint8_t(128 + (x - y));
      Px[3] = uint8_t((x * 4 + y * 2) & 255);
    }
  return P;
}

Bytes AlphaAsGrey(const Bytes& P) {
  Bytes G = P;
  for (size_t i = 0; i < G.size(); i += 4) G[i] = G[i + 1] = G[i + 2] = P[i + 3];
  return G;
}

}  // namespace

TEST_F(TexIO, RoundTripFromBmpForEveryFormatCode) {
  const int W = 64, H = 32;
  const Bytes Src = Picture(W, H);
  const std::string Image = Bmp("img.bmp", Src, W, H);
  const std::string Alpha = Bmp("alpha.bmp", AlphaAsGrey(Src), W, H);
  // A picture of few colours for the 8-bit format.
  Bytes Few = Src;
  for (size_t i = 0; i < Few.size(); i += 4) {
    Few[i] &= 0xE0;
    Few[i + 1] &= 0xC0;
    Few[i + 2] = 0x55;
    Few[i + 3] = (i / 4) % 2 ? 0 : 255;
  }
  const std::string FewImage = Bmp("few.bmp", Few, W, H);
  const std::string FewAlpha = Bmp("fewa.bmp", AlphaAsGrey(Few), W, H);
  for (uint32_t V : {TXD_VERSION_III_VC, TXD_VERSION_SA}) {
    auto T = NewDict(V);
    ASSERT_TRUE(AddTexture(*T, "p8", "p8a", FewImage, FewAlpha, 0, W, H));
    ASSERT_TRUE(AddTexture(*T, "c32", "c32a", Image, Alpha, 1, W, H));
    ASSERT_TRUE(AddTexture(*T, "d1", "", Image, "", 2, W, H));
    ASSERT_TRUE(AddTexture(*T, "d1a", "d1m", Image, Alpha, 2, W, H));
    ASSERT_TRUE(AddTexture(*T, "d3", "d3m", Image, Alpha, 3, W, H));
    ASSERT_EQ(T->GetCount(), 5);
    EXPECT_EQ(Decode(*T, 0), Few);
    EXPECT_EQ(Decode(*T, 1), Src);
    const Bytes D1 = Decode(*T, 2);
    EXPECT_LT(Rmse(D1, Src, 0, 3), 5.0);
    for (size_t i = 3; i < D1.size(); i += 4) ASSERT_EQ(D1[i], 255);
    const Bytes D1A = Decode(*T, 3);
    for (size_t i = 0; i < D1A.size(); i += 4) ASSERT_EQ(D1A[i + 3], Src[i + 3] >= 128 ? 255 : 0) << i;
    const Bytes D3 = Decode(*T, 4);
    EXPECT_LT(Rmse(D3, Src, 0, 3), 5.0);
    for (size_t i = 3; i < D3.size(); i += 4) ASSERT_NEAR(D3[i], Src[i], 8);
  }
}

TEST_F(TexIO, AlphaImageAveragesItsChannels) {
  struct { QRgb C; uint8_t A; } Cases[] = {
      {qRgb(255, 255, 255), 255}, {qRgb(128, 128, 128), 128}, {qRgb(255, 0, 0), 85}, {qRgb(1, 1, 0), 0}};
  const std::string Image = Solid("c.bmp", 4, 4, qRgb(10, 20, 30));
  for (const auto& K : Cases) {
    const std::string Alpha = Solid("a.bmp", 4, 4, K.C);
    Bytes Dst(4 * 4 * 4, 0);
    LoadImageRGBA(Dst.data(), Image, Alpha, 4, 4);
    for (size_t i = 0; i < Dst.size(); i += 4) {
      ASSERT_EQ(Dst[i + 3], K.A);
      ASSERT_EQ(Dst[i], 10);
      ASSERT_EQ(Dst[i + 2], 30);
    }
  }
  // Missing files are skipped: colours and alpha stay 0.
  Bytes Dst(16 * 4, 0);
  LoadImageRGBA(Dst.data(), Dir.File("none.bmp"), "", 4, 4);
  EXPECT_EQ(Dst, Bytes(Dst.size(), 0));
  LoadImageRGBA(Dst.data(), Image, Dir.File("none.bmp"), 4, 4);
  EXPECT_EQ(Dst[0], 10);
  EXPECT_EQ(Dst[3], 0);
}

TEST_F(TexIO, WithoutAlphaImageAlphaIsZero) {
  const std::string Image = Solid("c.bmp", 8, 8, qRgb(200, 100, 50));
  auto T = NewDict(TXD_VERSION_SA);
  for (int F = 0; F < 4; ++F) ASSERT_TRUE(AddTexture(*T, "t", "", Image, "", F, 8, 8));
  for (int F = 0; F < 4; ++F) {
    const Bytes D = Decode(*T, F);
    for (size_t i = 3; i < D.size(); i += 4) ASSERT_EQ(D[i], F == 2 ? 255 : 0) << F;
  }
  // Format 2 is then compressed without alpha, with or without an alpha image in SA.
  const TTexture& R = T->Texture(2);
  EXPECT_EQ(R.Platform, 9u);
  EXPECT_EQ(R.Compression, 8);
  EXPECT_EQ(R.FormatText(), "DXT1");
}

TEST_F(TexIO, FailuresLeaveTheDictionaryUnchanged) {
  Bytes Many(32 * 32 * 4);
  for (size_t i = 0; i < Many.size(); i += 4) {
    Many[i] = uint8_t(i / 4);
    Many[i + 1] = uint8_t(i / 1024);
  }
  const std::string Image = Bmp("many.bmp", Many, 32, 32);
  for (uint32_t V : {TXD_VERSION_III_VC, TXD_VERSION_SA}) {
    auto T = NewDict(V);
    ASSERT_TRUE(AddTexture(*T, "ok", "", Image, "", 1, 32, 32));
    const Bytes Before = Mem(*T);
    EXPECT_FALSE(AddTexture(*T, "p8", "", Image, "", 0, 32, 32));
    EXPECT_FALSE(AddTexture(*T, "bad", "", Image, "", -1, 32, 32));
    EXPECT_FALSE(AddTexture(*T, "bad", "", Image, "", 4, 32, 32));
    EXPECT_EQ(Mem(*T), Before);
    // A file that is not a BMP raises before anything is written.
    testutil::WriteFile(Dir.File("junk.bmp"), Bytes(100, 0x42));
    EXPECT_THROW(AddTexture(*T, "j", "", Dir.File("junk.bmp"), "", 1, 4, 4), EInvalidGraphic);
    EXPECT_THROW(ReplaceTexture(*T, 0, Image, Dir.File("junk.bmp")), EInvalidGraphic);
    EXPECT_EQ(Mem(*T), Before);
  }
  EXPECT_STREQ(TXD_DEPTH_ERROR_TEXT, "Error!, change texture depth");
}

TEST_F(TexIO, NamesAndResampling) {
  const std::string Image = Solid("c.bmp", 16, 16, qRgb(60, 120, 180));
  auto T = NewDict(TXD_VERSION_III_VC);
  ASSERT_TRUE(AddTexture(*T, std::string(40, 'n'), std::string(32, 'm'), Image, "", 1, 8, 4));
  const TTexture& R = T->Texture(0);
  EXPECT_EQ(R.NameStr(), std::string(32, 'n'));
  EXPECT_EQ(R.MaskStr(), std::string(32, 'm'));
  EXPECT_EQ(R.Width, 8);
  EXPECT_EQ(R.Height, 4);
  const Bytes D = Decode(*T, 0);
  for (size_t i = 0; i < D.size(); i += 4) {
    ASSERT_EQ(D[i], 60);
    ASSERT_EQ(D[i + 1], 120);
    ASSERT_EQ(D[i + 2], 180);
  }
  // Halftone-like averaging: a 2x1 black/white picture shrunk to 1x1 is grey.
  QImage BW(2, 2, QImage::Format_RGB888);
  BW.setPixel(0, 0, qRgb(0, 0, 0));
  BW.setPixel(1, 0, qRgb(255, 255, 255));
  BW.setPixel(0, 1, qRgb(0, 0, 0));
  BW.setPixel(1, 1, qRgb(255, 255, 255));
  SaveBitmapBMP(BW, Dir.File("bw.bmp"));
  Bytes One(4, 0);
  LoadImageRGBA(One.data(), Dir.File("bw.bmp"), "", 1, 1);
  EXPECT_NEAR(One[0], 128, 2);
}

TEST_F(TexIO, ReplaceKeepsSizeAndFormat) {
  const Bytes Src = Picture(32, 32);
  const std::string Big = Bmp("big.bmp", Picture(64, 64), 64, 64);
  const std::string Image = Bmp("img.bmp", Src, 32, 32);
  const std::string Alpha = Bmp("a.bmp", AlphaAsGrey(Src), 32, 32);
  Bytes Zero(32 * 32 * 4, 0);
  auto T = NewDict(TXD_VERSION_SA);
  ASSERT_TRUE(T->AddTextureRGBA("d3", "m", Zero.data(), true, 3, 32, 32));
  ASSERT_TRUE(T->AddTextureRGBA("c32", "", Zero.data(), false, 1, 32, 32));
  const size_t Size = Mem(*T).size();
  EXPECT_TRUE(ReplaceTexture(*T, 0, Image, Alpha));
  EXPECT_EQ(Mem(*T).size(), Size);
  EXPECT_EQ(T->Texture(0).Compression, 9);
  const Bytes D3 = Decode(*T, 0);
  EXPECT_LT(Rmse(D3, Src, 0, 3), 5.0);
  EXPECT_LT(Rmse(D3, Src, 3, 1), 5.0);
  EXPECT_TRUE(ReplaceTexture(*T, 1, Big, ""));
  EXPECT_EQ(T->Texture(1).Width, 32);
  EXPECT_EQ(Mem(*T).size(), Size);
  EXPECT_NE(Decode(*T, 1), Zero);

  // An uncompressed 16-bit texture has no encoder.
  const Bytes U = txdfix::Dictionary({{.W = 4, .H = 4, .Depth = 16, .Comp = 0, .Data = Bytes(32, 1)}});
  TTXDArchive UT(std::make_unique<TMemoryStream>(U), false, TXD_VERSION_III_VC);
  EXPECT_FALSE(ReplaceTexture(UT, 0, Image, ""));
  EXPECT_EQ(Mem(UT), U);
}

TEST_F(TexIO, AlphaBitmapOfThreeColourBlock) {
  // One DXT1 block: top two rows index 3 (transparent), the rest index 0.
  Bytes Blk = {0x00, 0x00, 0x1F, 0x00, 0xFF, 0xFF, 0x00, 0x00};
  TTXDArchive T(std::make_unique<TMemoryStream>(txdfix::Dictionary({{.Data = Blk}})), false, 0);
  QImage Bmp;
  GetBitmap(T, Bmp, 0, true);
  ASSERT_EQ(Bmp.size(), QSize(4, 4));
  EXPECT_EQ(Bmp.format(), QImage::Format_RGB888);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Bmp.pixel(x, y), y < 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  TextureToBitmap(T, 0, false, Bmp);
  EXPECT_EQ(Bmp.pixel(0, 0), qRgb(255, 0, 255));
  EXPECT_EQ(Bmp.pixel(0, 3), qRgb(0, 0, 0));
  // No selection and undecodable textures leave the bitmap alone.
  QImage Keep(3, 3, QImage::Format_RGB888);
  Keep.fill(qRgb(1, 2, 3));
  QImage B2 = Keep;
  GetBitmap(T, B2, -1, false);
  EXPECT_EQ(B2, Keep);
}

TEST_F(TexIO, TgaBytes) {
  const Bytes Px = {255, 0, 0, 255, 0, 255, 0, 255};
  auto T = NewDict(TXD_VERSION_III_VC);
  ASSERT_TRUE(T->AddTextureRGBA("rg", "", Px.data(), false, 1, 2, 1));
  ExportTGA(*T, 0, Dir.File("a.tga"), false);
  ExportTGA(*T, 0, Dir.File("r.tga"), true);
  Bytes Head = {0, 0, 2, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 2, 0, 1, 0, 0x20, 0x28};
  Bytes A = Head, R = Head;
  for (uint8_t b : {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF}) A.push_back(b);
  for (uint8_t b : {0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF}) R.push_back(b);
  EXPECT_EQ(testutil::ReadFile(Dir.File("a.tga")), A);
  EXPECT_EQ(testutil::ReadFile(Dir.File("r.tga")), R);

  Bytes Big(256 * 128 * 4, 0);
  ASSERT_TRUE(T->AddTextureRGBA("big", "", Big.data(), false, 1, 256, 128));
  ExportTGA(*T, 1, Dir.File("b.tga"), false);
  const Bytes B = testutil::ReadFile(Dir.File("b.tga"));
  EXPECT_EQ(Bytes(B.begin(), B.begin() + 18),
            (Bytes{0, 0, 2, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 1, 0x80, 0, 0x20, 0x28}));
  EXPECT_EQ(B.size(), 18u + Big.size());
}

TEST_F(TexIO, BmpAndJpegExports) {
  const Bytes Src = Picture(24, 16);
  auto T = NewDict(TXD_VERSION_III_VC);
  ASSERT_TRUE(T->AddTextureRGBA("c", "", Src.data(), false, 1, 24, 16));
  ExportBMP(*T, 0, false, Dir.File("c.bmp"));
  ExportBMP(*T, 0, true, Dir.File("ca.bmp"));
  ExportJPEG(*T, 0, false, Dir.File("c.jpg"));
  const Bytes Bmp = testutil::ReadFile(Dir.File("c.bmp"));
  ASSERT_EQ(Bmp.size(), 54u + 24 * 3 * 16);
  EXPECT_EQ(Get16(Bmp, 28), 24);
  EXPECT_EQ(Get32(Bmp, 30), 0u);
  // Bottom-up rows: the first stored pixel is the last row's first pixel, as B, G, R.
  const uint8_t* Last = &Src[(15 * 24) * 4];
  EXPECT_EQ(Bmp[54], Last[2]);
  EXPECT_EQ(Bmp[56], Last[0]);
  // Read back through the importer: exact colours, and the alpha picture as grey.
  Bytes Back(Src.size(), 0);
  LoadImageRGBA(Back.data(), Dir.File("c.bmp"), Dir.File("ca.bmp"), 24, 16);
  EXPECT_EQ(Back, Src);

  const Bytes Jpg = testutil::ReadFile(Dir.File("c.jpg"));
  ASSERT_GT(Jpg.size(), 4u);
  EXPECT_EQ(Jpg[0], 0xFF);
  EXPECT_EQ(Jpg[1], 0xD8);
  bool Baseline = false;
  for (size_t i = 0; i + 1 < Jpg.size(); ++i)
    if (Jpg[i] == 0xFF && Jpg[i + 1] == 0xC0) Baseline = true;
  EXPECT_TRUE(Baseline);
  QImage J;
  ASSERT_TRUE(J.load(QString::fromStdString(Dir.File("c.jpg")), "JPEG"));
  EXPECT_EQ(J.size(), QSize(24, 16));
  EXPECT_NEAR(qRed(J.pixel(20, 4)), Src[(4 * 24 + 20) * 4], 12);

  // Nothing is written for an undecodable texture or no selection.
  const Bytes U = txdfix::Dictionary({{.W = 4, .H = 4, .Depth = 16, .Comp = 0, .Data = Bytes(32, 1)}});
  TTXDArchive UT(std::make_unique<TMemoryStream>(U), false, TXD_VERSION_III_VC);
  ExportBMP(UT, 0, false, Dir.File("u.bmp"));
  ExportJPEG(UT, 0, false, Dir.File("u.jpg"));
  ExportTGA(UT, 0, Dir.File("u.tga"), false);
  ExportTGA(*T, -1, Dir.File("n.tga"), false);
  for (const char* N : {"u.bmp", "u.jpg", "u.tga", "n.tga"}) EXPECT_FALSE(FileExists(Dir.File(N))) << N;
  EXPECT_THROW(ExportTGA(*T, 0, Dir.File("no/dir.tga"), false), EFCreateError);
}

TEST_F(TexIO, ExportsRefuseTheDictionarysOwnFile) {
  const std::string Path = Dir.File("own.txd");
  {
    const Bytes Px = {255, 0, 0, 255, 0, 255, 0, 255};
    TTXDArchive New(std::make_unique<TFileStream>(Path, fmCreate), true, TXD_VERSION_III_VC);
    ASSERT_TRUE(New.AddTextureRGBA("rg", "", Px.data(), false, 1, 2, 1));
  }
  const Bytes Dict = testutil::ReadFile(Path);
  TTXDArchive T(std::make_unique<TFileStream>(Path, fmOpenReadWrite | fmShareDenyNone), false, TXD_VERSION_III_VC);
  EXPECT_THROW(ExportBMP(T, 0, false, Path), EFCreateError);
  EXPECT_THROW(ExportBMP(T, 0, true, Dir.Path() + "/./own.txd"), EFCreateError);
  EXPECT_THROW(ExportJPEG(T, 0, false, Path), EFCreateError);
  EXPECT_THROW(ExportTGA(T, 0, Path, false), EFCreateError);
  EXPECT_EQ(testutil::ReadFile(Path), Dict);
  EXPECT_EQ(T.GetCount(), 1);
  // Other names are written as usual.
  ExportTGA(T, 0, Dir.File("own.tga"), false);
  EXPECT_EQ(FileSizeOf(Dir.File("own.tga")), 18 + 8);
}

TEST_F(TexIO, BmpBytesWithRowPadding) {
  // 3 x 2: rows of 9 bytes padded to 12, stored bottom-up as B, G, R.
  const Bytes Src = {1, 2, 3, 40, 4, 5, 6, 50, 7, 8, 9, 60, 11, 12, 13, 70, 14, 15, 16, 80, 17, 18, 19, 90};
  auto T = NewDict(TXD_VERSION_III_VC);
  ASSERT_TRUE(T->AddTextureRGBA("c", "", Src.data(), false, 1, 3, 2));
  ExportBMP(*T, 0, false, Dir.File("c.bmp"));
  ExportBMP(*T, 0, true, Dir.File("a.bmp"));
  Bytes Head = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
                0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes C = Head, A = Head;
  for (uint8_t b : {13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}) C.push_back(b);
  for (uint8_t b : {70, 70, 70, 80, 80, 80, 90, 90, 90, 0, 0, 0, 40, 40, 40, 50, 50, 50, 60, 60, 60, 0, 0, 0})
    A.push_back(b);
  EXPECT_EQ(testutil::ReadFile(Dir.File("c.bmp")), C);
  EXPECT_EQ(testutil::ReadFile(Dir.File("a.bmp")), A);
  // Loading keeps the buffer's alpha bytes when there is no alpha image.
  Bytes Back(Src.size(), 0x77);
  LoadImageRGBA(Back.data(), Dir.File("c.bmp"), "", 3, 2);
  for (size_t i = 0; i < Src.size(); ++i) ASSERT_EQ(Back[i], i % 4 == 3 ? 0x77 : Src[i]) << i;
}

TEST_F(TexIO, BmpFilesDecodeBackAtEverySizeAndRowPadding) {
  // Widths 1 to 5 and 7 give every row padding, and the picture's own rows
  // are padded in memory too.
  const struct {
    int W, H;
  } Sizes[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 7}, {7, 1}, {16, 9}};
  uint32_t Seed = 1;
  for (const auto& S : Sizes) {
    SCOPED_TRACE(std::to_string(S.W) + " x " + std::to_string(S.H));
    const Bytes Src = testutil::RandomBytes(size_t(S.W) * S.H * 4, Seed++);
    const std::string Path = Bmp("p.bmp", Src, S.W, S.H);
    const Bytes File = testutil::ReadFile(Path);
    const uint32_t RowBytes = (uint32_t(S.W) * 3 + 3) & ~3u, Pixels = RowBytes * uint32_t(S.H);
    const Bytes Head = testutil::TBuilder()
                           .Str("BM").U32(54 + Pixels).U32(0).U32(54)
                           .U32(40).U32(uint32_t(S.W)).U32(uint32_t(S.H)).U16(1).U16(24).U32(0).U32(Pixels).Zeros(16)
                           .B;
    ASSERT_EQ(File.size(), 54u + Pixels);
    EXPECT_EQ(Bytes(File.begin(), File.begin() + 54), Head);
    // Qt's reader and ours give back every pixel.
    const QImage Back(QString::fromStdString(Path));
    ASSERT_EQ(Back.size(), QSize(S.W, S.H));
    Bytes Ours(Src.size(), 0);
    LoadImageRGBA(Ours.data(), Path, "", S.W, S.H);
    for (int y = 0; y < S.H; ++y)
      for (int x = 0; x < S.W; ++x) {
        const uint8_t* P = &Src[(size_t(y) * S.W + x) * 4];
        ASSERT_EQ(Back.pixel(x, y), qRgb(P[0], P[1], P[2])) << x << ", " << y;
        for (int C = 0; C < 3; ++C) ASSERT_EQ(Ours[(size_t(y) * S.W + x) * 4 + C], P[C]) << x << ", " << y;
      }
  }
  // Too large for the header: refused before room is made for it.
  EXPECT_THROW(EncodeBmp24(nullptr, 65536, 65536, 0), Exception);
  EXPECT_THROW(EncodeBmp24(nullptr, -1, 1, 0), Exception);
}

TEST_F(TexIO, JpegIsBaselineColourAtQuality90) {
  const Bytes Src = Picture(16, 8);
  auto T = NewDict(TXD_VERSION_III_VC);
  ASSERT_TRUE(T->AddTextureRGBA("c", "", Src.data(), false, 1, 16, 8));
  ExportJPEG(*T, 0, true, Dir.File("a.jpg"));
  const Bytes J = testutil::ReadFile(Dir.File("a.jpg"));
  size_t Sof = 0, Dqt = 0;
  for (size_t i = 2; i + 10 < J.size() && !(Sof && Dqt); ++i) {
    if (J[i] == 0xFF && J[i + 1] == 0xC0 && !Sof) Sof = i;
    if (J[i] == 0xFF && J[i + 1] == 0xDB && !Dqt) Dqt = i;
  }
  ASSERT_TRUE(Sof && Dqt);
  EXPECT_EQ(J[Sof + 4], 8);                      // 8-bit samples
  EXPECT_EQ(J[Sof + 5] << 8 | J[Sof + 6], 8);   // height, big-endian
  EXPECT_EQ(J[Sof + 7] << 8 | J[Sof + 8], 16);  // width
  EXPECT_EQ(J[Sof + 9], 3);                      // colour, also for the alpha picture
  // libjpeg's luminance table scaled to quality 90: 16 -> 3, 11 -> 2.
  EXPECT_EQ(J[Dqt + 5], 3);
  EXPECT_EQ(J[Dqt + 6], 2);
}

TEST_F(TexIO, JpegErrorsNameTheFileAndWriteNothing) {
  const Bytes Src = Picture(16, 16);
  auto T = NewDict(TXD_VERSION_III_VC);
  ASSERT_TRUE(T->AddTextureRGBA("c", "", Src.data(), false, 1, 16, 16));
  const auto Refused = [&](const std::function<void()>& Fn, const std::string& Path, const std::string& Why) {
    try {
      Fn();
      ADD_FAILURE() << "no error for " << Path;
    } catch (const EStreamError& E) {
      const std::string Text = E.what();
      EXPECT_NE(Text.find("\"" + Path + "\""), std::string::npos) << Text;
      EXPECT_NE(Text.find(Why), std::string::npos) << Text;
    }
    EXPECT_FALSE(FileExists(Path)) << Path;
  };
  // The encoder itself refuses, once it is set up and holds its output
  // buffer: its error comes back through the jump.
  const std::string Wide = Dir.File("wide.jpg"), Empty = Dir.File("empty.jpg");
  Refused([&] { SaveBitmapJPEG(QImage(65501, 2, QImage::Format_RGB888), Wide); }, Wide,
          "could not be written: the JPEG encoder failed: Maximum supported image dimension is 65500 pixels");
  Refused([&] { SaveBitmapJPEG(QImage(), Empty); }, Empty, "could not be written: the JPEG encoder failed: Empty JPEG image");
  // A target that cannot be created, and a write that fails part-way.
  const std::string Missing = Dir.File("no/such/folder.jpg"), Folder = Dir.File("folder.jpg"), Full = Dir.File("full.jpg");
  std::filesystem::create_directory(Folder);
  Refused([&] { ExportJPEG(*T, 0, false, Missing); }, Missing, "Cannot create file");
  EXPECT_THROW(ExportJPEG(*T, 0, false, Folder), EFCreateError);
  {
    testutil::TFileSizeLimit Limit(256);
    ASSERT_TRUE(Limit.Ok());
    EXPECT_THROW(ExportJPEG(*T, 0, false, Full), EWriteError);
  }
  EXPECT_FALSE(FileExists(Full));
  // Each picture is a job of its own: the next one is written whole.
  const std::string Good = Dir.File("good.jpg");
  ASSERT_TRUE(ExportJPEG(*T, 0, false, Good));
  EXPECT_EQ(QImage(QString::fromStdString(Good)).size(), QSize(16, 16));
}

TEST_F(TexIO, FailedWritesLeaveNoHalfFile) {
  const Bytes Src = Picture(16, 16);
  auto T = NewDict(TXD_VERSION_III_VC);
  ASSERT_TRUE(T->AddTextureRGBA("c", "", Src.data(), false, 1, 16, 16));
  // Files may grow to 256 bytes only: every write below fails part-way.
  rlimit Old{}, Small{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
  Small = Old;
  Small.rlim_cur = 256;
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  int Failed = 0;
  const auto Try = [&](auto&& Fn) {
    try {
      Fn();
    } catch (const EWriteError&) {
      ++Failed;
    }
  };
  Try([&] { ExportTGA(*T, 0, Dir.File("c.tga"), false); });
  Try([&] { ExportBMP(*T, 0, false, Dir.File("c.bmp")); });
  Try([&] { T->SaveToFile(Dir.File("c.txd")); });
  setrlimit(RLIMIT_FSIZE, &Old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(Failed, 3);
  for (const char* N : {"c.tga", "c.bmp", "c.txd"}) EXPECT_FALSE(FileExists(Dir.File(N))) << N;
  // A device is written into and stays after the failure; a link to it is
  // refused and stays too.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_THROW(T->SaveToFile("/dev/full"), EWriteError);
    EXPECT_THROW(ExportTGA(*T, 0, "/dev/full", false), EWriteError);
    struct stat St;
    ASSERT_EQ(lstat("/dev/full", &St), 0);
    EXPECT_TRUE(S_ISCHR(St.st_mode));
    const std::string Link = Dir.File("full.txd");
    ASSERT_EQ(symlink("/dev/full", Link.c_str()), 0);
    EXPECT_THROW(T->SaveToFile(Link), EFCreateError);
    EXPECT_THROW(ExportTGA(*T, 0, Link, false), EFCreateError);
    ASSERT_EQ(lstat(Link.c_str(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
  }
}

TEST_F(TexIO, AlphaImageIsResampledOnItsOwn) {
  // Image at the requested size, alpha image of another size: each is
  // brought to W x H by itself.
  const std::string Image = Solid("c.bmp", 4, 2, qRgb(10, 20, 30));
  QImage Stripes(8, 4, QImage::Format_RGB888);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) Stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  SaveBitmapBMP(Stripes, Dir.File("s.bmp"));
  Bytes Dst(4 * 2 * 4, 0);
  LoadImageRGBA(Dst.data(), Image, Dir.File("s.bmp"), 4, 2);
  for (size_t i = 0; i < Dst.size(); i += 4) {
    ASSERT_EQ(Dst[i], 10);
    ASSERT_NEAR(Dst[i + 3], 128, 2) << i;  // two columns averaged
  }
  auto T = NewDict(TXD_VERSION_III_VC);
  ASSERT_TRUE(AddTexture(*T, "t", "m", Image, Dir.File("s.bmp"), 1, 4, 2));
  const Bytes D = Decode(*T, 0);
  EXPECT_EQ(D, Dst);
}

TEST_F(TexIO, TexturesWithoutAPictureAreSkippedByExportsAndReplace) {
  // A 16-bit texture of a layout the decoders do not know between two that
  // decode: no file for it, the others are written, and the status text
  // names what was skipped.
  const Bytes Dxt(32, 0x55);
  auto T = std::make_unique<TTXDArchive>(
      std::make_unique<TMemoryStream>(txdfix::Dictionary({{.Name = "a", .W = 8, .H = 8, .Data = Dxt},
                                                          {.Name = "raw16", .W = 8, .H = 8, .Depth = 16, .Comp = 0,
                                                           .Data = Bytes(128, 7)},
                                                          {.Name = "c", .W = 8, .H = 8, .Data = Dxt}})),
      false, TXD_VERSION_III_VC);
  ASSERT_FALSE(T->IsDecodable(1));
  std::vector<std::string> Skipped;
  for (int I = 0; I < 3; ++I) {
    const std::string Base = Dir.File(T->Texture(I).NameStr());
    const bool Bmp = ExportBMP(*T, I, false, Base + ".bmp");
    EXPECT_EQ(ExportJPEG(*T, I, false, Base + ".jpg"), Bmp);
    EXPECT_EQ(ExportTGA(*T, I, Base + ".tga", false), Bmp);
    EXPECT_EQ(FileExists(Base + ".bmp") && FileExists(Base + ".jpg") && FileExists(Base + ".tga"), Bmp);
    if (!Bmp) Skipped.push_back(T->Texture(I).NameStr());
  }
  EXPECT_EQ(Skipped, std::vector<std::string>{"raw16"});
  // Replace loads nothing for it: even a broken image file is not read.
  testutil::WriteFile(Dir.File("broken.bmp"), Bytes(10, 1));
  const Bytes Before = Mem(*T);
  EXPECT_FALSE(ReplaceTexture(*T, 1, Dir.File("broken.bmp"), ""));
  EXPECT_EQ(Mem(*T), Before);
}

namespace {

// A BMP file byte by byte: Head 40 (32-bit sizes) or any size the picture
// reader takes as the old core header (12 among them); Off 0 puts the rows
// right after the colour table.
Bytes RawBmp(int W, int H, int Bits, const Bytes& Rows, uint32_t Head = 40, uint32_t Comp = 0, uint32_t Off = 0) {
  const bool Core = Head != 40 && Head != 64 && Head != 108 && Head != 124;
  const uint32_t Colours = Bits <= 8 ? 1u << Bits : 0, Entry = Core ? 3 : 4;
  Bytes B = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t Start = Off ? Off : 14 + Head + Colours * Entry;
  txdfix::Put32(B, Start);
  txdfix::Put32(B, Head);
  if (Core) {
    txdfix::Put16(B, uint16_t(W));
    txdfix::Put16(B, uint16_t(H));
    txdfix::Put16(B, 1);
    txdfix::Put16(B, uint16_t(Bits));
  } else {
    txdfix::Put32(B, uint32_t(W));
    txdfix::Put32(B, uint32_t(H));
    txdfix::Put16(B, 1);
    txdfix::Put16(B, uint16_t(Bits));
    txdfix::Put32(B, Comp);
    txdfix::Put32(B, uint32_t(Rows.size()));
    B.resize(14 + Head, 0);
  }
  for (uint32_t I = 0; I < Colours; ++I)
    for (uint32_t C = 0; C < Entry; ++C) B.push_back(uint8_t(I * 16 + C));
  B.resize(std::max<size_t>(B.size(), Start), 0);
  B.insert(B.end(), Rows.begin(), Rows.end());
  txdfix::Put32(B, 2, uint32_t(B.size()));
  return B;
}

// The same file with another colour count in its header.
Bytes Counted(Bytes B, uint32_t Colours) {
  txdfix::Put32(B, 46, Colours);
  return B;
}

}  // namespace

TEST_F(TexIO, BmpFilesHoldingFewerPixelsThanTheirHeadersDeclareAreRefused) {
  // 3 x 4 at 24 bits: rows of 12 bytes.
  const Bytes Rows(48, 0x41);
  const Bytes Whole = RawBmp(3, 4, 24, Rows);
  Bytes Os2 = RawBmp(3, 4, 16, Bytes(32, 0x41), 64, 3, 14 + 64 + 12);
  const uint32_t Masks565[3] = {0xF800, 0x07E0, 0x001F};
  for (int C = 0; C < 3; ++C) txdfix::Put32(Os2, 14 + 64 + 4 * C, Masks565[C]);
  struct {
    const char* What;
    Bytes File;
    bool Loads;
  } Cases[] = {
      {"whole", Whole, true},
      {"a byte short", Bytes(Whole.begin(), Whole.end() - 1), false},
      {"top-down, a row short", RawBmp(3, -4, 24, Bytes(36, 0x41)), false},
      {"top-down, whole", RawBmp(3, -4, 24, Rows), true},
      // 64506 x 512 at 1 bit in a few bytes: the reader would make a
      // picture of 130 MB first.
      {"a huge picture in a few bytes", RawBmp(64506, 512, 1, Bytes(9, 0xFF)), false},
      {"old core header, whole", RawBmp(3, 4, 24, Rows, 12), true},
      {"old core header, short", RawBmp(3, 4, 24, Bytes(40, 0x41), 12), false},
      // A header size of no known kind is read as the old core header.
      {"header size 0, whole", RawBmp(3, 4, 24, Rows, 0), true},
      {"header size 0, 10498 x 2003 in a few bytes", RawBmp(10498, 2003, 1, Bytes(4, 0xFF), 0), false},
      // 24 bits use no colour table, whatever colour count the header gives.
      {"24 bits with a colour count, short", Counted(RawBmp(9502724, 3, 24, Bytes(1, 0x41)), 0xFF2EFF40), false},
      {"24 bits with a colour count, whole", Counted(Whole, 0xFF2EFF40), true},
      // The rows would fit from the offset, but the reader takes them after
      // the colour table the offset points into.
      {"offset inside the colour table", RawBmp(4, 2, 8, Bytes(4, 1), 40, 0, 60), false},
      // The masks of a 64-byte header follow it, and the rows them.
      {"masks after a 64-byte header, whole", Os2, true},
      {"masks after a 64-byte header, rows where they would be", RawBmp(3, 4, 16, Bytes(32, 0x41), 64, 3), false},
      // Run-length data: one run of 4 pixels per row, then the end.
      {"RLE8", RawBmp(4, 2, 8, {4, 3, 0, 0, 4, 5, 0, 1}, 40, 1), true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Path = Dir.File("pic.bmp");
    testutil::WriteFile(Path, C.File);
    Bytes Dst(3 * 4 * 4, 0);
    if (C.Loads) {
      EXPECT_NO_THROW(LoadImageRGBA(Dst.data(), Path, "", 3, 4));
      EXPECT_NE(Dst, Bytes(Dst.size(), 0));
      continue;
    }
    try {
      LoadImageRGBA(Dst.data(), Path, "", 3, 4);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(std::string(E.what()).find("\"" + Path + "\" is cut short"), std::string::npos) << E.what();
    }
    // As alpha picture too; the dictionary is left as it was.
    auto T = NewDict(TXD_VERSION_III_VC);
    const std::string Good = Solid("good.bmp", 3, 4, qRgb(1, 2, 3));
    EXPECT_THROW(AddTexture(*T, "t", "", Good, Path, 1, 3, 4), EInvalidGraphic);
    EXPECT_EQ(T->GetCount(), 0);
  }
}

namespace {

// A 16-bit BMP: 5-5-5 without masks, or the three masks given (BI_BITFIELDS)
// after an information header of Head bytes, 40 or 64; the rows follow them.
Bytes Bmp16(int W, int H, const std::vector<uint16_t>& Pixels, const std::vector<uint32_t>& Masks = {},
            uint32_t Head = 40) {
  Bytes Rows;
  for (int Y = H - 1; Y >= 0; --Y) {
    for (int X = 0; X < W; ++X) txdfix::Put16(Rows, Pixels[size_t(Y) * W + X]);
    while (Rows.size() % 4) Rows.push_back(0);
  }
  if (Masks.empty()) return RawBmp(W, H, 16, Rows);
  Bytes B = RawBmp(W, H, 16, Rows, Head, 3, 14 + Head + 12);
  for (int C = 0; C < 3; ++C) txdfix::Put32(B, 14 + Head + 4 * C, Masks[size_t(C)]);
  return B;
}

// RLE8 or RLE4 rows of runs: each row its runs of (count, index byte), an
// end of line, and the end of the picture.
Bytes RunLength(int Bits, int W, int H, const std::vector<std::pair<int, uint8_t>>& RowRuns) {
  Bytes Data;
  for (int Y = 0; Y < H; ++Y) {
    for (const auto& [N, K] : RowRuns) Data.insert(Data.end(), {uint8_t(N), K});
    Data.insert(Data.end(), {0, 0});
  }
  Data.insert(Data.end(), {0, 1});
  return RawBmp(W, H, Bits, Data, 40, Bits == 8 ? 1 : 2);
}

}  // namespace

TEST_F(TexIO, SixteenBitPicturesWidenTheirChannelsByBitReplication) {
  // White, 565 (16, 32, 16), and red 31 / green 0 / blue 1.
  const Bytes F565 = Bmp16(3, 1, {0xFFFF, 0x8410, 0xF801}, {0xF800, 0x07E0, 0x001F});
  const Bytes F555 = Bmp16(3, 1, {0x7FFF, 0x4210, 0x7C01});
  // A 64-byte header, its place of the larger headers' masks filled with
  // others: the masks after it count.
  Bytes F565Os2 = Bmp16(3, 1, {0xFFFF, 0x8410, 0xF801}, {0xF800, 0x07E0, 0x001F}, 64);
  for (int C = 0; C < 3; ++C) txdfix::Put32(F565Os2, 54 + 4 * C, 0x000F);
  struct {
    const char* What;
    Bytes File;
    uint8_t Want[3][3];
  } Cases[] = {
      {"565", F565, {{255, 255, 255}, {132, 130, 132}, {255, 0, 8}}},
      {"555", F555, {{255, 255, 255}, {132, 132, 132}, {255, 0, 8}}},
      {"565 after a 64-byte header", F565Os2, {{255, 255, 255}, {132, 130, 132}, {255, 0, 8}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Path = Dir.File("p16.bmp");
    testutil::WriteFile(Path, C.File);
    Bytes Dst(3 * 4, 0);
    LoadImageRGBA(Dst.data(), Path, "", 3, 1);
    for (int X = 0; X < 3; ++X)
      for (int Ch = 0; Ch < 3; ++Ch) EXPECT_EQ(Dst[size_t(X) * 4 + Ch], C.Want[X][Ch]) << X << "/" << Ch;
  }
}

TEST_F(TexIO, SizesNoTextureCanHaveAreRefusedBeforeAnythingIsMadeForThem) {
  auto T = NewDict(TXD_VERSION_III_VC);
  const std::string Image = Solid("s.bmp", 4, 4, qRgb(1, 2, 3));
  const struct {
    int W, H;
    const char* Says;
  } Sizes[] = {
      {70000, 64, "A texture of 70000 x 64 pixels cannot be made: a texture dictionary stores sides of at most 65535 pixels."},
      {65535, 65535, "A texture of 65535 x 65535 pixels cannot be made: Delvane holds textures of at most 268,435,456 "
                     "pixels (16384 x 16384)."},
      {-4, 4, "A texture of -4 x 4 pixels cannot be made: a texture has no negative side."},
  };
  for (const auto& S : Sizes) {
    SCOPED_TRACE(S.Says);
    alloctrack::Reset();
    try {
      AddTexture(*T, "big", "", Image, "", 1, S.W, S.H);
      ADD_FAILURE() << "added";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), S.Says);
    }
    EXPECT_LT(alloctrack::Largest(), size_t(1) << 16);
    std::string Why;
    const Bytes One(4, 0);
    EXPECT_FALSE(T->AddTextureRGBA("big", "", One.data(), false, 1, S.W, S.H, &Why));
    EXPECT_NE(Why.find("pixels cannot be held"), std::string::npos) << Why;
  }
  EXPECT_EQ(T->GetCount(), 0);
  EXPECT_NO_THROW(CheckTextureSize(16384, 16384));
  EXPECT_NO_THROW(CheckTextureSize(65535, 4));

  // A picture that declares more pixels than a texture holds, in a few bytes.
  const std::string Huge = Dir.File("huge.bmp");
  testutil::WriteFile(Huge, RawBmp(65535, 65535, 24, Bytes(12, 0)));
  for (const auto& Load : std::vector<std::function<void()>>{
           [&] { BitmapSize(Huge); }, [&] { AddTexture(*T, "h", "", Huge, "", 1, 4, 4); }}) {
    try {
      Load();
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), "\"" + Huge + "\" is 65535 x 65535 pixels: Delvane reads pictures of at most 268,435,456 "
                                           "pixels (16384 x 16384).");
    }
  }
  EXPECT_EQ(BitmapSize(Image), QSize(4, 4));
}

TEST_F(TexIO, RunLengthPicturesAreCheckedAgainstWhatTheirDataCanFill) {
  for (const int Bits : {8, 4}) {
    SCOPED_TRACE(Bits);
    // 13,697,032 x 2 pixels declared, four bytes of runs: refused before the
    // reader makes room for 27 million pixels.
    const std::string Bomb = Dir.File("bomb.bmp");
    testutil::WriteFile(Bomb, RawBmp(13697032, 2, Bits, {8, 1, 0, 1}, 40, Bits == 8 ? 1 : 2));
    Bytes Dst(8 * 8 * 4, 0);
    try {
      LoadImageRGBA(Dst.data(), Bomb, "", 8, 8);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), "\"" + Bomb + "\" is cut short or damaged: its header declares 13697032 x 2 pixels, but "
                                           "its 4 bytes of run-length data can fill at most 510 of them.");
    }
    EXPECT_THROW(BitmapSize(Bomb), EInvalidGraphic);
    // A picture whose runs fill it takes as many pixels as it likes.
    const std::string Big = Dir.File("rle.bmp");
    const uint8_t Three = Bits == 8 ? 3 : 0x33;  // colour 3, in both nibbles at 4 bits
    testutil::WriteFile(Big, RunLength(Bits, 2000, 600, std::vector<std::pair<int, uint8_t>>(8, {250, Three})));
    EXPECT_EQ(BitmapSize(Big), QSize(2000, 600));
    LoadImageRGBA(Dst.data(), Big, "", 8, 8);
    // Colour 3 of the table RawBmp writes: B, G, R = 48, 49, 50.
    EXPECT_EQ(Dst[0], 50);
    EXPECT_EQ(Dst[1], 49);
    EXPECT_EQ(Dst[2], 48);

    // Runs that end early: the pixels they do not reach are colour 0
    // (B, G, R = 0, 1, 2), whatever memory held before.
    const int W = 200, H = 100;
    Bytes Runs = {2, Three, 0, 0, 0, 1};  // two pixels in the bottom row, then the end
    const std::string Early = Dir.File("early.bmp");
    testutil::WriteFile(Early, RawBmp(W, H, Bits, Runs, 40, Bits == 8 ? 1 : 2));
    for (const uint8_t Held : {0xAB, 0x5C}) {
      {
        // Memory the reader may be given next, filled.
        const std::vector<uint8_t> Dirty(size_t(W) * H, Held);
        volatile uint8_t Keep = Dirty.back();
        (void)Keep;
      }
      Bytes Out(size_t(W) * H * 4, 0);
      LoadImageRGBA(Out.data(), Early, "", W, H);
      for (int I = 0; I < W * H; ++I) {
        const bool Run = I >= (H - 1) * W && I < (H - 1) * W + 2;
        ASSERT_EQ(Out[size_t(I) * 4], Run ? 50 : 2) << I;
        ASSERT_EQ(Out[size_t(I) * 4 + 2], Run ? 48 : 0) << I;
      }
    }
  }
}

TEST_F(TexIO, AddingALargeTextureHoldsAboutTwiceItsPixelData) {
  const int W = 1024, H = 1024;
  const std::string Image = Solid("big.bmp", W, H, qRgb(10, 20, 30));
  const std::string Path = Dir.File("big.txd");
  for (int Format : {0, 1, 2}) {
    SCOPED_TRACE(Format);
    TTXDArchive T(std::make_unique<TFileStream>(Path, fmCreate), true, TXD_VERSION_III_VC);
    alloctrack::Reset();
    ASSERT_TRUE(AddTexture(T, "big", "", Image, "", Format, W, H));
    // The RGBA pixels and the encoded data; no copy of the file nor of the data.
    EXPECT_LE(alloctrack::PeakAbove(), size_t(W) * H * 4 * 2 + (size_t(1) << 16));
    EXPECT_EQ(T.GetCount(), 1);
  }
}

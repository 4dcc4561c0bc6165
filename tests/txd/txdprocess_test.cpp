/*
 * Checks TXDProcess's texture decoders and encoders against hand-built DXT1, DXT3 and 8-bit
 * paletted data whose expected pixels are worked out by hand. It then runs gradient images through
 * the compressors and measures the error. Later tests decode single blocks with the game's decoder
 * or the viewer's, code them again with dxtpack, and require the same pixels back. When AVX2 is
 * built in, the AVX2 fitter must give the portable fitter's blocks byte for byte.
 */
#include "txdprocess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "dxtfit.h"
#include "dxtpack.h"
#include "dxtreference.h"
#include "txdfixture.h"

using namespace TXDProcess;
using testutil::DecodeReplicatedBlock;
using Px = std::array<uint8_t, 4>;

namespace {

// Returns the RGBA texel at (x, y) of a tightly packed image that is W texels wide.
Px At(const std::vector<uint8_t>& Img, int W, int x, int y) {
  const uint8_t* P = &Img[(size_t(y) * W + x) * 4];
  return {P[0], P[1], P[2], P[3]};
}

// Root-mean-square difference over the red, green and blue bytes only; alpha never counts. B must
// hold at least as many bytes as A.
double RmseRGB(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  double S = 0;
  size_t N = A.size() / 4;
  for (size_t i = 0; i < N; ++i)
    for (int c = 0; c < 3; ++c) {
      double D = double(A[i * 4 + c]) - B[i * 4 + c];
      S += D * D;
    }
  return std::sqrt(S / (N * 3));
}

// Builds one 8-byte DXT colour block: the two 565 endpoints, then 32 bits of 2-bit texel indices,
// in the order TBuilder writes them.
std::vector<uint8_t> Block(uint16_t C0, uint16_t C1, uint32_t Rows) {
  return testutil::TBuilder().U16(C0).U16(C1).U32(Rows).B;
}

}  // namespace

// The expected bytes equal c*255/31 and c*255/63 rounded down. For example, 0x8410 holds red 16,
// green 32 and blue 16, which give 131, 129 and 131, and alpha is 255 in every case.
TEST(Decode565, TableOfColours) {
  struct { uint16_t C; Px P; } Cases[] = {
      {0xFFFF, {255, 255, 255, 255}}, {0x0000, {0, 0, 0, 255}},
      {0x8410, {131, 129, 131, 255}}, {0x0821, {8, 4, 8, 255}},
      {0xF800, {255, 0, 0, 255}},     {0x07E0, {0, 255, 0, 255}},
  };
  for (const auto& K : Cases) {
    Px P{};
    Decode565(K.C, P.data());
    EXPECT_EQ(P, K.P) << std::hex << K.C;
  }
}

// Red over blue (0xF800 > 0x001F) selects four colours, so the two thirds are (2*255)/3 = 170 and
// 255/3 = 85. Swapping the endpoints selects three colours: the midpoint 127, and a magenta with
// alpha 0 at index 3.
TEST(DXT1Palette, FourAndThreeColourModes) {
  Px C0, C1, C2, C3;
  auto B = Block(0xF800, 0x001F, 0);
  BuildDXT1Palette(B.data(), C0.data(), C1.data(), C2.data(), C3.data());
  EXPECT_EQ(C2, (Px{170, 0, 85, 255}));
  EXPECT_EQ(C3, (Px{85, 0, 170, 255}));
  B = Block(0x001F, 0xF800, 0);
  BuildDXT1Palette(B.data(), C0.data(), C1.data(), C2.data(), C3.data());
  EXPECT_EQ(C2, (Px{127, 0, 127, 255}));
  EXPECT_EQ(C3, (Px{255, 0, 255, 0}));
}

// Equal endpoints fail C0 > C1, so DXT1 uses three colours and index 3 is transparent. DXT3 reads
// its colour block as four colours, so index 3 is the endpoint colour and only the explicit alpha
// changes.
TEST(DecodeDXT, EqualColoursAreThreeColourInDXT1Only) {
  // Every pixel uses index 3; both colours 0x8410.
  auto B = Block(0x8410, 0x8410, 0xFFFFFFFF);
  std::vector<uint8_t> Img(4 * 4 * 4, 0);
  DecodeDXT1(B.data(), Img.data(), 4, 4);
  EXPECT_EQ(At(Img, 4, 2, 3), (Px{255, 0, 255, 0}));

  // Each alpha byte covers two texels, low nibble first, and each nibble is scaled by 17. So 0x88
  // gives 136, and the last row's 0x0F, 0xF0 gives 255, 0, 0, 255.
  std::vector<uint8_t> D3 = {0x88, 0x88, 0xFF, 0xFF, 0x00, 0x00, 0x0F, 0xF0};  // nibbles 8,8,8,8 / 15.. / 0.. / 15,0,0,15
  D3.insert(D3.end(), B.begin(), B.end());
  std::fill(Img.begin(), Img.end(), 0);
  DecodeDXT3(D3.data(), Img.data(), 4, 4);
  EXPECT_EQ(At(Img, 4, 0, 0), (Px{131, 129, 131, 136}));
  EXPECT_EQ(At(Img, 4, 3, 1), (Px{131, 129, 131, 255}));
  EXPECT_EQ(At(Img, 4, 1, 2), (Px{131, 129, 131, 0}));
  EXPECT_EQ(At(Img, 4, 0, 3), (Px{131, 129, 131, 255}));
  EXPECT_EQ(At(Img, 4, 1, 3), (Px{131, 129, 131, 0}));
}

// Each 0xE4 row byte is 11 10 01 00 in binary, so texel 0 of a row takes index 0 and texel 3 takes
// index 3. The second block fills x 4..7 in solid green.
TEST(DecodeDXT, IndexBitsAndBlockOrder) {
  // 8x4: two blocks; the first red/blue with row indices 0,1,2,3, the second green solid.
  auto B = Block(0xF800, 0x001F, 0xE4E4E4E4);
  auto G = Block(0x07E0, 0x0000, 0);
  B.insert(B.end(), G.begin(), G.end());
  std::vector<uint8_t> Img(8 * 4 * 4, 0);
  DecodeDXT1(B.data(), Img.data(), 8, 4);
  EXPECT_EQ(At(Img, 8, 0, 2), (Px{255, 0, 0, 255}));
  EXPECT_EQ(At(Img, 8, 1, 2), (Px{0, 0, 255, 255}));
  EXPECT_EQ(At(Img, 8, 2, 2), (Px{170, 0, 85, 255}));
  EXPECT_EQ(At(Img, 8, 3, 2), (Px{85, 0, 170, 255}));
  EXPECT_EQ(At(Img, 8, 5, 3), (Px{0, 255, 0, 255}));
}

// Blocks cover 4x4 texels, so 3x8 and 8x2 hold no whole block and nothing is written. A 6x6 image
// gets only its top-left block.
TEST(DecodeDXT, SmallSizesWriteOnlyWholeBlocks) {
  std::vector<uint8_t> Src(64, 0xFF);  // index 3 everywhere, colour 0xFFFF both
  for (auto [W, H] : {std::pair{3, 8}, {8, 2}, {0, 0}}) {
    std::vector<uint8_t> Img(size_t(W) * H * 4, 0);
    DecodeDXT1(Src.data(), Img.data(), W, H);
    DecodeDXT3(Src.data(), Img.data(), W, H);
    EXPECT_EQ(Img, std::vector<uint8_t>(Img.size(), 0)) << W << "x" << H;
  }
  for (int Dxt3 = 0; Dxt3 < 2; ++Dxt3) {
    std::vector<uint8_t> Img(6 * 6 * 4, 0);
    if (Dxt3)
      DecodeDXT3(Src.data(), Img.data(), 6, 6);
    else
      DecodeDXT1(Src.data(), Img.data(), 6, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        bool Inside = x < 4 && y < 4;
        EXPECT_EQ(At(Img, 6, x, y)[0], Inside ? 255 : 0) << x << "," << y;
      }
  }
}

// The row bytes 0x10, 0x32, ... give alpha nibbles 0 to 15 in texel order, each times 17, and the
// colour bytes keep 0x5A.
TEST(DecodeAlphaBlock, KeepsColourBytes) {
  std::vector<uint8_t> Img(16 * 4, 0x5A);
  const uint8_t Rows[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  DecodeAlphaBlock(Img.data(), Rows, 4);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(Img[i * 4 + 3], i * 17);
    EXPECT_EQ(Img[i * 4], 0x5A);
  }
}

TEST(Pal8, DecodeAndSwap) {
  // The layout is 256 four-byte palette entries, then 4 bytes (the colour count, as the encoder
  // test reads), then one index per texel from byte 1028. Entry i is (i, 0, 0, 255 - i), so index
  // 7 decodes with alpha 248.
  std::vector<uint8_t> Src(1028 + 4, 0);
  for (int i = 0; i < 256; ++i) {
    Src[i * 4] = uint8_t(i);
    Src[i * 4 + 3] = uint8_t(255 - i);
  }
  Src[1028] = 7;
  Src[1029] = 255;
  Src[1030] = 0;
  Src[1031] = 7;
  std::vector<uint8_t> Img(16, 0);
  DecodePal8(Src.data(), Img.data(), 2, 2);
  EXPECT_EQ(At(Img, 2, 0, 0), (Px{7, 0, 0, 248}));
  EXPECT_EQ(At(Img, 2, 1, 0), (Px{255, 0, 0, 0}));

  // Encode32 trades bytes 0 and 2 and SwapRB trades them back, so the round trip returns the
  // gradient unchanged.
  auto G = txdfix::Gradient(5, 3, true), Stored = G, Back = G;
  EXPECT_TRUE(Encode32(G.data(), Stored.data(), 5, 3));
  EXPECT_EQ(Stored[0], G[2]);
  EXPECT_EQ(Stored[2], G[0]);
  SwapRB(Stored.data(), Back.data(), 5, 3);
  EXPECT_EQ(Back, G);
}

TEST(EncodePal8, OrderAndLimit) {
  // Palette entries are numbered in order of first appearance, and the count goes at byte 1024.
  // Red then blue therefore gets indices 0 and 1.
  std::vector<uint8_t> RB = {255, 0, 0, 255, 0, 0, 255, 255};
  std::vector<uint8_t> Out(2 + 1028, 0xEE);
  ASSERT_TRUE(EncodePal8(RB.data(), Out.data(), 2, 1));
  EXPECT_EQ(std::vector<uint8_t>(Out.begin(), Out.begin() + 8), RB);
  EXPECT_EQ(txdfix::Get32(Out, 1024), 2u);
  EXPECT_EQ(Out[1028], 0);
  EXPECT_EQ(Out[1029], 1);

  // 16x16 distinct colours that differ only in alpha: 256 fit, one more fails.
  std::vector<uint8_t> Img(257 * 4, 9);
  for (int i = 0; i < 257; ++i) Img[i * 4 + 3] = uint8_t(i);
  Img[256 * 4] = 10;  // the 257th differs in red
  std::vector<uint8_t> Dst(256 + 1028, 0x77);
  ASSERT_TRUE(EncodePal8(Img.data(), Dst.data(), 16, 16));
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(Dst[1028 + i], i);
    EXPECT_EQ(Dst[i * 4 + 3], i);
  }
  std::vector<uint8_t> Dst2(257 + 1028, 0x77);
  // A 257th distinct colour must fail, and the 0x77 check shows that nothing was written.
  EXPECT_FALSE(EncodePal8(Img.data(), Dst2.data(), 257, 1));
  EXPECT_EQ(Dst2, std::vector<uint8_t>(257 + 1028, 0x77));
  // Repeated colours need no new entries.
  for (int i = 128; i < 257; ++i) std::copy_n(&Img[(i - 128) * 4], 4, &Img[i * 4]);
  // After texels 0..128 are copied over 128..256, only 128 colours remain; texel 200 repeats texel
  // 72, so its index is 72.
  EXPECT_TRUE(EncodePal8(Img.data(), Dst2.data(), 257, 1));
  EXPECT_EQ(Dst2[1028 + 200], 72);
}

// CompressDXT1 must give the same 512 bytes (64 blocks of 8) as the generic call on an opaque
// copy. Its decode must keep alpha at 255 and the RGB error under 6.
TEST(CompressDXT, PlainDXT1IgnoresAlphaAndIsNeverTransparent) {
  auto G = txdfix::Gradient(32, 32, true);
  auto Opaque = G;
  for (size_t i = 3; i < Opaque.size(); i += 4) Opaque[i] = 255;
  std::vector<uint8_t> A(512), B(512);
  ASSERT_TRUE(CompressDXT1(G.data(), A.data(), 32, 32));
  ASSERT_TRUE(CompressDXT(Opaque.data(), B.data(), false, 0, 32, 32, false));
  EXPECT_EQ(A, B);
  std::vector<uint8_t> Img(32 * 32 * 4, 0);
  DecodeDXT1(A.data(), Img.data(), 32, 32);
  for (size_t i = 3; i < Img.size(); i += 4) ASSERT_EQ(Img[i], 255);
  EXPECT_LT(RmseRGB(Img, Opaque), 6.0);
}

TEST(CompressDXT, SolidBlocksNeverDecodeToMagenta) {
  std::mt19937 Rng(5);
  // In DXT1's three-colour mode, index 3 is transparent magenta. A solid opaque block must never
  // end up there; the test tries 300 random colours, with greys 0, 127 and 254 first.
  for (int k = 0; k < 300; ++k) {
    std::vector<uint8_t> Img(64);
    uint8_t C[3] = {uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng())};
    if (k < 3) C[0] = C[1] = C[2] = uint8_t(k * 127);
    for (int i = 0; i < 16; ++i) {
      std::copy_n(C, 3, &Img[i * 4]);
      Img[i * 4 + 3] = 255;
    }
    uint8_t Blk[8];
    ASSERT_TRUE(CompressDXT1Alpha(Img.data(), Blk, 4, 4));
    std::vector<uint8_t> Out(64, 0);
    DecodeDXT1(Blk, Out.data(), 4, 4);
    for (int i = 0; i < 16; ++i) {
      ASSERT_EQ(Out[i * 4 + 3], 255);
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(Out[i * 4 + c], C[c], 8);
    }
  }
}

TEST(CompressDXT, DXT1AlphaMakesLowAlphaTransparent) {
  auto G = txdfix::Gradient(16, 16, false);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) G[(y * 16 + x) * 4 + 3] = (x + y) % 3 == 0 ? 20 : (y < 4 ? 0 : 200);
  std::vector<uint8_t> D(128);
  ASSERT_TRUE(CompressDXT1Alpha(G.data(), D.data(), 16, 16));
  std::vector<uint8_t> Img(16 * 16 * 4, 0);
  DecodeDXT1(D.data(), Img.data(), 16, 16);
  for (int i = 0; i < 256; ++i) {
    // The expectation is that alpha below 128 becomes transparent and everything else opaque.
    // Colour is checked only on opaque texels, within 40.
    const bool Transparent = G[i * 4 + 3] < 128;
    EXPECT_EQ(Img[i * 4 + 3], Transparent ? 0 : 255) << i;
    if (!Transparent) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(Img[i * 4 + c], G[i * 4 + c], 40);
    }
  }
}

TEST(CompressDXT, DXT3AlphaAndColour) {
  auto G = txdfix::Gradient(32, 16, true);
  std::vector<uint8_t> D(512);
  ASSERT_TRUE(CompressDXT3(G.data(), D.data(), 32, 16));
  std::vector<uint8_t> Img(32 * 16 * 4, 0);
  DecodeDXT3(D.data(), Img.data(), 32, 16);
  // Four-bit alpha steps by 17, so a tolerance of 8 allows for half a step.
  for (size_t i = 3; i < Img.size(); i += 4) EXPECT_NEAR(Img[i], G[i], 8);
  EXPECT_LT(RmseRGB(Img, G), 8.0);
}

TEST(CompressDXT, OnlyTheRoundedDownGridIsWritten) {
  auto G = txdfix::Gradient(10, 7, true);
  for (bool Dxt3 : {false, true}) {
    // 10x7 rounds down to 2 by 1 blocks, which is 16 bytes in DXT1 and 32 in DXT3. The 0xCD bytes
    // after them must survive, and a negative width must fail without writing anything.
    const size_t Need = Dxt3 ? 2 * 16 : 2 * 8;
    EXPECT_EQ(dxtpack::BlockDataSize(10, 7, Dxt3), Need);
    std::vector<uint8_t> D(70, 0xCD);
    ASSERT_TRUE(CompressDXT(G.data(), D.data(), Dxt3, 0, 10, 7, true));
    for (size_t i = Need; i < D.size(); ++i) ASSERT_EQ(D[i], 0xCD) << i;
  }
  std::vector<uint8_t> D(8, 0xCD);
  EXPECT_FALSE(CompressDXT(G.data(), D.data(), false, 0, -4, 4, false));
  EXPECT_EQ(D, std::vector<uint8_t>(8, 0xCD));
}

// ---- the encoder as the game sees its blocks

namespace {

// The viewer's decoder on one block.
void DecodeByViewer(const uint8_t* Blk, bool ForceFour, uint8_t* Out) {
  std::fill(Out, Out + 64, 0);
  // Eight 0xFF alpha bytes go in front and the block is decoded as DXT3. The colours are then read
  // as four colours with alpha 255, whatever the endpoint order.
  if (ForceFour) {
    uint8_t D3[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(Blk, Blk + 8, D3 + 8);
    DecodeDXT3(D3, Out, 4, 4);
  } else {
    DecodeDXT1(Blk, Out, 4, 4);
  }
}

}  // namespace

TEST(CompressDXT, OneColourIsExactAsTheGameShowsIt) {
  // Every value a replicated 5-bit endpoint takes (and a 6-bit green one)
  // comes back exactly in the game's view, in every block kind.
  for (int Q = 0; Q < 32; ++Q) {
    // V5 copies the 5-bit Q into 8 bits by replicating its top bits: Q = 16 gives 128 | 4 = 132.
    // V6 does the same for the even 6-bit value 2Q: Q = 16 gives 128 | 2 = 130.
    const uint8_t V5 = uint8_t((Q << 3) | (Q >> 2)), V6 = uint8_t((2 * Q << 2) | (2 * Q >> 4));
    std::vector<uint8_t> Img(64);
    for (int i = 0; i < 16; ++i) Img[i * 4] = V5, Img[i * 4 + 1] = V6, Img[i * 4 + 2] = V5, Img[i * 4 + 3] = 255;
    uint8_t D1[8], D3[16], Out[64];
    dxtpack::CompressBlockDXT1(Img.data(), false, D1);
    DecodeReplicatedBlock(D1, false, Out);
    EXPECT_TRUE(std::equal(Out, Out + 64, Img.begin())) << Q;
    dxtpack::CompressBlockDXT3(Img.data(), true, D3);
    DecodeReplicatedBlock(D3 + 8, true, Out);
    // Alpha is reset to 255 so that only the colour half is compared.
    for (int i = 0; i < 16; ++i) Out[i * 4 + 3] = 255;
    EXPECT_TRUE(std::equal(Out, Out + 64, Img.begin())) << Q;
  }
}

TEST(CompressDXT, DecodedBlocksComeBackAsTheyWere) {
  // Blocks of every kind, decoded by the game's decoder or by the viewer's
  // (as an export writes them), are coded again into blocks that both
  // decoders show as before.
  std::mt19937 Rng(16);
  struct Kind {
    const char* Name;
    bool Dxt3, Alpha;
  } Kinds[] = {{"DXT1 four colours", false, false}, {"DXT1 with transparent texels", false, true},
               {"DXT3 colour", true, false}};
  for (const Kind& K : Kinds) {
    for (int Viewer = 0; Viewer < 2; ++Viewer) {
      SCOPED_TRACE(testing::Message() << K.Name << (Viewer ? ", viewer's decoder" : ", game's decoder"));
      int Same = 0, Blocks = 0;
      for (int n = 0; n < 400; ++n) {
        uint16_t C0 = uint16_t(Rng()), C1 = uint16_t(Rng());
        // The alpha kind gets C0 <= C1 for three-colour mode, the other kinds C0 >= C1; equal
        // pairs are skipped.
        if (K.Alpha ? C0 > C1 : C0 < C1) std::swap(C0, C1);
        if (C0 == C1) continue;
        uint32_t Rows = Rng();
        // Setting the two lowest and the two highest bits puts index 3 on the first texel and on
        // the last.
        if (K.Alpha) Rows |= 0xC0000003u;  // a transparent texel for sure
        const std::vector<uint8_t> Src = Block(C0, C1, Rows);
        uint8_t Shown[64], Again[8], A[64], B[64];
        (Viewer ? DecodeByViewer : DecodeReplicatedBlock)(Src.data(), K.Dxt3, Shown);
        if (K.Dxt3) {
          uint8_t D3[16];
          dxtpack::CompressBlockDXT3(Shown, false, D3);
          std::copy(D3 + 8, D3 + 16, Again);
        } else {
          dxtpack::CompressBlockDXT1(Shown, K.Alpha, Again);
        }
        ++Blocks;
        bool Equal = true;
        // A block counts as unchanged only if the original and the recoded form match under both
        // decoders.
        for (int Dec = 0; Dec < 2 && Equal; ++Dec) {
          (Dec ? DecodeByViewer : DecodeReplicatedBlock)(Src.data(), K.Dxt3, A);
          (Dec ? DecodeByViewer : DecodeReplicatedBlock)(Again, K.Dxt3, B);
          Equal = std::equal(A, A + 64, B);
        }
        Same += Equal;
      }
      // Blocks whose colours leave the pair open (all texels on one
      // interpolated entry) are the rare exception.
      EXPECT_GE(Same, Blocks * 98 / 100) << Same << " of " << Blocks;
    }
  }
}

#ifdef DXTPACK_HAVE_AVX2
TEST(CompressDXT, EveryProcessorGetsTheSameBlocks) {
  // The fit built for AVX2 gives the blocks of the one for every processor.
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 Rng(3);
  for (int n = 0; n < 3000; ++n) {
    std::vector<uint8_t> Px(64);
    // Texels fall within a random spread above a random base. Every third block sets alpha 0 on
    // texels 0, 5, 10 and 15 so that the transparency paths run too.
    const int Spread = 1 + int(Rng() % 128), Base = int(Rng() % 128);
    for (auto& P : Px) P = uint8_t(Base + int(Rng() % unsigned(Spread)));
    for (int i = 0; i < 16; ++i) Px[i * 4 + 3] = (n % 3 == 0 && i % 5 == 0) ? 0 : 255;
    for (dxtpack::TModes M : {dxtpack::kFourOnly, dxtpack::kFourOrThree, dxtpack::kThreeOnly}) {
      uint8_t A[8], B[8];
      dxtpack::fit_base::Fitter.ColourBlock(Px.data(), M == dxtpack::kThreeOnly, M, A);
      dxtpack::fit_avx2::Fitter.ColourBlock(Px.data(), M == dxtpack::kThreeOnly, M, B);
      ASSERT_TRUE(std::equal(A, A + 8, B)) << n << " mode " << int(M);
    }
  }
}
#endif

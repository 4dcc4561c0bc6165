/*
 * Exercises TTXDArchive, a texture dictionary kept in a stream, through creation, adding,
 * renaming, deleting, conversion to DXT1, pixel replacement, decoding, opening cut or corrupted
 * bytes, and saving. Most tests open an archive over a TMemoryStream, so Mem can compare the whole
 * stream byte for byte before and after an edit; the txdfix helpers build dictionaries with chosen
 * header fields. The offsets checked follow one layout: a 28-byte dictionary header, texture
 * chunks from offset 28 (chunk header, struct header, fields, pixel data, a 12-byte extension
 * header), then a closing 12-byte extension. A refused or failed edit is expected to leave the
 * stream exactly as it was.
 */
#include "txd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <random>

#include "../ifp/alloctrack.h"
#include "dxtreference.h"
#include "testutil.h"
#include "txdfixture.h"
#include "txdprocess.h"

using txdfix::Get16;
using txdfix::Get32;
using Bytes = std::vector<uint8_t>;

namespace {

// With the flag false the archive reads the dictionary already in the bytes; the stamp passed here
// gives way to the one the bytes carry, as TheStoredStampChoosesTheLayout checks.
std::unique_ptr<TTXDArchive> OpenBytes(const Bytes& B) {
  return std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(B), false, TXD_VERSION_III_VC);
}

// With the flag true the archive writes a fresh empty dictionary of stamp V into an empty stream:
// 40 bytes, no textures, DictSize 28, as TXDNew checks.
std::unique_ptr<TTXDArchive> NewDict(uint32_t V) {
  return std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(), true, V);
}

// The cast holds only while the archive's stream is a TMemoryStream or derives from one, so the
// file-backed archives in TXDSave and TXDFile are never passed here.
Bytes& Mem(TTXDArchive& T) { return static_cast<TMemoryStream&>(*T.Stream).Bytes(); }

// The image comes back even when decoding fails; callers that need to know pass Ok.
Bytes Decode(TTXDArchive& T, int I, bool* Ok = nullptr) {
  Bytes Img;
  bool R = T.DecodeTexture(I, Img);
  if (Ok) *Ok = R;
  return Img;
}

// An 8-bit 64x64 picture with few colours.
Bytes Pal8Picture(int W, int H) {
  // Four RGBA bytes per pixel, W pixels to a row. Red steps by 32 every 8 columns and green every
  // 8 rows, with blue and alpha fixed, so a 64x64 picture holds 8 x 8 = 64 colours, few enough for
  // a 256-entry palette, and a 16x16 one holds 4.
  Bytes P(size_t(W) * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* Px = &P[(size_t(y) * W + x) * 4];
      Px[0] = uint8_t((x / 8) * 32);
      Px[1] = uint8_t((y / 8) * 32);
      Px[2] = 0x40;
      Px[3] = 255;
    }
  return P;
}

}  // namespace

TEST(TXDNew, FortyBytesForBothStamps) {
  // Only the bytes at 11, 23 and 39 differ for SA; every other byte is shared by both stamps.
  const Bytes VC = {0x16, 0, 0, 0, 0x1C, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x10, 1, 0, 0, 0, 4, 0, 0, 0, 0xFF,
                    0xFF, 0x03, 0x10, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x10};
  for (uint32_t V : {TXD_VERSION_III_VC, TXD_VERSION_SA}) {
    auto T = NewDict(V);
    Bytes Want = VC;
    if (V == TXD_VERSION_SA) Want[11] = Want[23] = Want[39] = 0x18;
    EXPECT_EQ(Mem(*T), Want);
    EXPECT_EQ(T->GetCount(), 0);
    // DictSize counts every byte after the first 12: 40 - 12 = 28.
    EXPECT_EQ(T->DictSize, 28u);
    EXPECT_EQ(T->Version, V);
  }
}

TEST(TXDAdd, HeaderOfEachFormatCodeInBothEditions) {
  // Each case gives one format code and edition with the header bytes expected. ChunkSize is the
  // pixel data plus 116, or plus 112 for 8-bit, whose 1028 bytes of palette and index count come
  // first; 8x8 gives 64 indices, 256 bytes of 32-bit pixels, 32 bytes of DXT1 and 64 of DXT3.
  // Under SA the DXT codes take compression 8 or 9, platform 9 and a four-character word.
  struct Case {
    uint32_t V;
    int Format;
    bool Alpha;
    uint8_t Depth, Comp;
    uint32_t Platform;
    const char* Word;
    uint32_t ChunkSize;
    uint32_t Raster;  // as real files of the kind carry it
  } Cases[] = {
      {TXD_VERSION_III_VC, 0, false, 8, 0, 8, "", 64 + 1028 + 112, 0x2500},
      {TXD_VERSION_III_VC, 1, false, 32, 0, 8, "", 256 + 116, 0x0500},
      {TXD_VERSION_III_VC, 2, false, 16, 1, 8, "", 32 + 116, 0x0200},
      {TXD_VERSION_III_VC, 2, true, 16, 1, 8, "", 32 + 116, 0x0100},
      {TXD_VERSION_III_VC, 3, true, 16, 3, 8, "", 64 + 116, 0x0300},
      {TXD_VERSION_SA, 0, false, 8, 0, 8, "", 64 + 1028 + 112, 0x2500},
      {TXD_VERSION_SA, 1, false, 32, 1, 8, "\x15", 256 + 116, 0x0500},
      {TXD_VERSION_SA, 2, false, 16, 8, 9, "DXT1", 32 + 116, 0x0200},
      {TXD_VERSION_SA, 2, true, 16, 8, 9, "DXT1", 32 + 116, 0x0100},
      {TXD_VERSION_SA, 3, true, 16, 9, 9, "DXT3", 64 + 116, 0x0300},
  };
  const Bytes Img = txdfix::Gradient(8, 8, true);
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << C.V << " format " << C.Format);
    auto T = NewDict(C.V);
    // Format codes as the cases show them: 0 is 8-bit paletted, 1 is 32-bit, 2 is DXT1 and 3 is
    // DXT3.
    ASSERT_TRUE(T->AddTextureRGBA("name", "mask", Img.data(), C.Alpha, C.Format, 8, 8));
    const Bytes& B = Mem(*T);
    // Dictionary header, texture chunk header, chunk body, closing extension; for format 1, 28 +
    // 12 + 372 + 12 = 424.
    ASSERT_EQ(B.size(), 28 + 12 + C.ChunkSize + 12);
    EXPECT_EQ(Get32(B, 4), B.size() - 12);
    EXPECT_EQ(Get16(B, 24), 1);
    EXPECT_EQ(Get32(B, 28), 21u);
    EXPECT_EQ(Get32(B, 32), C.ChunkSize);
    EXPECT_EQ(Get32(B, 36), C.V);
    EXPECT_EQ(Get32(B, 40), 1u);
    // The struct holds the chunk body less its own 12-byte header and the 12-byte extension header
    // that follows it.
    EXPECT_EQ(Get32(B, 44), C.ChunkSize - 24);
    EXPECT_EQ(Get32(B, 48), C.V);
    EXPECT_EQ(Get32(B, 52), C.Platform);
    EXPECT_EQ(Get32(B, 56), 0x1101u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&B[60])), "name");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&B[92])), "mask");
    EXPECT_EQ(Get32(B, 124), C.Raster);
    // The format word need not be zero-terminated inside its 4 bytes, so strnlen bounds the read.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&B[128]), strnlen(reinterpret_cast<const char*>(&B[128]), 4)), C.Word);
    EXPECT_EQ(Get16(B, 132), 8);
    EXPECT_EQ(Get16(B, 134), 8);
    EXPECT_EQ(B[136], C.Depth);
    EXPECT_EQ(B[137], 1);
    EXPECT_EQ(B[138], 4);
    EXPECT_EQ(B[139], C.Comp);
    // An 8-bit texture has no size word at 140; its data, beginning with the palette, starts
    // there.
    if (C.Depth != 8) { EXPECT_EQ(Get32(B, 140), C.ChunkSize - 116); }
    // Chunk start 28, plus 24 bytes of chunk and struct headers, plus the struct size, lands on
    // the texture's extension header; the closing extension follows 12 bytes later.
    const size_t Ext = 28 + 24 + (C.ChunkSize - 24);
    EXPECT_EQ(Get32(B, Ext), 3u);
    EXPECT_EQ(Get32(B, Ext + 4), 0u);
    EXPECT_EQ(Get32(B, Ext + 8), C.V);
    EXPECT_EQ(Get32(B, Ext + 12), 3u);
    EXPECT_EQ(Get32(B, Ext + 20), C.V);
    TTexture R;
    T->GetTexture(0, R);
    // Pixel bytes only: for 8-bit, 1092 - 1028 leaves the 64 indices, plus the palette and count;
    // for DXT1, 148 - 116 = 32.
    EXPECT_EQ(R.DataSize, C.ChunkSize - (C.Depth == 8 ? 112 : 116));
    bool Ok;
    Bytes Out = Decode(*T, 0, &Ok);
    EXPECT_TRUE(Ok);
    // Only the paletted and 32-bit codes must round-trip exactly, since DXT blocks are lossy.
    if (C.Format <= 1) { EXPECT_EQ(Out, Img); }
  }
}

TEST(TXDAdd, SixtyFourSquarePal8AndConversionToDXT1) {
  auto T = NewDict(TXD_VERSION_III_VC);
  const Bytes Img = Pal8Picture(64, 64);
  ASSERT_TRUE(T->AddTextureRGBA("pal", "", Img.data(), false, 0, 64, 64));
  // 64 x 64 = 4096 indices + 1028 + 112 gives a chunk of 5236; 28 + 12 + 5236 + 12 = 5288 bytes,
  // with the closing extension at 5276 = DictSize.
  EXPECT_EQ(Mem(*T).size(), 5288u);
  EXPECT_EQ(Get32(Mem(*T), 32), 5236u);
  EXPECT_EQ(T->DictSize, 5276u);
  EXPECT_EQ(Get32(Mem(*T), 5276), 3u);
  // The data follows the 112 bytes of chunk header, struct header and fields.
  EXPECT_EQ(T->Texture(0).DataOffset, 28u + 112u);
  const Bytes Before = Decode(*T, 0);
  EXPECT_EQ(Before, Img);

  T->CompressTexture(0);
  // DXT1 at 64x64 is 16 x 16 blocks of 8 bytes = 2048, so the chunk becomes 2048 + 116 = 2164, and
  // everything shrinks by 5236 - 2164 = 3072.
  EXPECT_EQ(Mem(*T).size(), 5288u - 3072u);
  EXPECT_EQ(Get32(Mem(*T), 32), 2164u);
  const TTexture& R = T->Texture(0);
  EXPECT_EQ(R.Depth, 16);
  EXPECT_EQ(R.Compression, 1);
  EXPECT_EQ(R.DataSize, 2048u);
  // Conversion keeps platform 8, the name and the flags of the III/VC layout.
  EXPECT_EQ(R.Platform, 8u);
  EXPECT_EQ(R.NameStr(), "pal");
  EXPECT_EQ(R.Flags, 0x1101u);
  EXPECT_EQ(T->DictSize, 5276u - 3072u);
  const Bytes After = Decode(*T, 0);
  // Each channel may drift by up to 12 through the lossy DXT1 blocks.
  for (size_t i = 0; i < After.size(); ++i) ASSERT_NEAR(After[i], Before[i], 12) << i;
}

TEST(TXDRename, OnlyTheNameFieldsChange) {
  auto T = OpenBytes(txdfix::Dictionary({{.Name = "a", .Depth = 8, .Comp = 0, .Data = Bytes(1028 + 16, 1)},
                                         {.Name = "b", .Mask = "bm", .Data = Bytes(8, 2)}}));
  // A 31-character name fits, 40 are cut to 31, and empty stays empty; the mask gets an "m" in
  // front, so 32 and 41 characters are cut to 31 too.
  struct { std::string In; std::string Stored; } Cases[] = {
      {std::string(31, 'x'), std::string(31, 'x')},
      {std::string(40, 'y'), std::string(31, 'y')},
      {"", ""},
  };
  for (int I = 0; I < 2; ++I)
    for (const auto& C : Cases) {
      const Bytes Before = Mem(*T);
      T->RenameTexture(I, C.In, "m" + C.In);
      const Bytes& After = Mem(*T);
      ASSERT_EQ(After.size(), Before.size());
      const size_t Start = T->Texture(I).ChunkStart();
      for (size_t k = 0; k < After.size(); ++k)
        if (k < Start + 32 || k >= Start + 96) { ASSERT_EQ(After[k], Before[k]) << k; }
      EXPECT_EQ(T->Texture(I).NameStr(), C.Stored);
      EXPECT_EQ(T->Texture(I).MaskStr(), ("m" + C.In).substr(0, 31));
      // Byte 31 of each field stays zero, so even a 31-character name ends inside it.
      EXPECT_EQ(After[Start + 32 + 31], 0);
      EXPECT_EQ(After[Start + 64 + 31], 0);
    }
}

TEST(TXDDelete, FirstOfThreeAndTheOnlyOne) {
  const Bytes A = Pal8Picture(8, 8);
  for (uint32_t V : {TXD_VERSION_III_VC, TXD_VERSION_SA}) {
    auto T = NewDict(V);
    ASSERT_TRUE(T->AddTextureRGBA("one", "", A.data(), false, 0, 8, 8));
    ASSERT_TRUE(T->AddTextureRGBA("two", "", A.data(), false, 2, 8, 8));
    ASSERT_TRUE(T->AddTextureRGBA("three", "m", A.data(), true, 3, 8, 8));
    const Bytes Before = Mem(*T);
    // Deleting texture 0 removes the bytes from 28 up to the second chunk's start, Second - 28 in
    // all.
    const size_t Second = T->Texture(1).ChunkStart();
    T->DeleteTexture(0);
    const Bytes& After = Mem(*T);
    ASSERT_EQ(After.size(), Before.size() - (Second - 28));
    // The later chunks move down to offset 28 unchanged; the last 12 bytes are left out of the
    // comparison.
    EXPECT_TRUE(std::equal(Before.begin() + Second, Before.end() - 12, After.begin() + 28));
    EXPECT_EQ(T->GetCount(), 2);
    EXPECT_EQ(T->Texture(0).NameStr(), "two");
    EXPECT_EQ(T->Texture(1).NameStr(), "three");
    EXPECT_EQ(T->Texture(0).ChunkStart(), 28);
    EXPECT_EQ(T->DictSize, After.size() - 12);
    T->DeleteTexture(1);
    T->DeleteTexture(0);
    auto Empty = NewDict(V);
    // Deleting every texture leaves exactly the bytes a new dictionary of that stamp holds.
    EXPECT_EQ(Mem(*T), Mem(*Empty));
  }
}

TEST(TXDDecode, TableOfCombinations) {
  struct Case {
    uint8_t Depth, Comp;
    std::string Word;
    size_t Data;
    bool Decodes;
    uint32_t DataSize;
    bool AllZero;
  } Cases[] = {
      {8, 0, "", 1028 + 64, true, 1092, false},
      {32, 0, "", 256, true, 256, false},
      {16, 0, "", 128, false, 0, true},        // uncompressed 16-bit: no decoder
      {32, 1, "\x15", 256, true, 256, false},
      {32, 1, "", 256, false, 0, true},        // no data size: not decoded
      {24, 1, "", 64, false, 0, true},
      {16, 1, "", 32, true, 32, false},
      {16, 3, "", 64, true, 64, false},
      {32, 3, "", 64, false, 0, true},
      {16, 8, "DXT1", 32, true, 32, false},
      {16, 9, "DXT3", 64, true, 64, false},
      {16, 8, "dxt1", 32, false, 0, true},     // other text: no picture
      {16, 9, "PVR", 32, false, 0, true},
      {16, 2, "", 32, false, 0, true},
      {16, 10, "", 32, false, 0, true},
  };
  // A DataSize of 0 marks a combination with no decoder; every such case must also refuse
  // replacement and leave all pixels zero.
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Depth) << "/" << int(C.Comp) << " " << C.Word);
    Bytes Data(C.Data, 0x9C);
    // 64 indices for 8 x 8 pixels, stored right after the 1024-byte palette.
    if (C.Depth == 8) txdfix::Put32(Data, 1024, 64);  // the index count after the palette
    auto T = OpenBytes(txdfix::Dictionary({{.Format = C.Word, .W = 8, .H = 8, .Depth = C.Depth, .Comp = C.Comp,
                                            .Data = Data}}));
    EXPECT_EQ(T->Texture(0).DataSize, C.DataSize);
    EXPECT_EQ(T->IsDecodable(0), C.Decodes);
    // The buffer starts all zero, so AllZero holds only when decoding wrote nothing.
    Bytes Img(8 * 8 * 4, 0);
    EXPECT_EQ(T->DecodeTexture(0, Img.data()), C.Decodes);
    EXPECT_EQ(Img == Bytes(Img.size(), 0), C.AllZero);
    // Replacing is refused exactly for the combinations without a data size.
    const Bytes Before = Mem(*T);
    const Bytes Src = txdfix::Gradient(8, 8, false);
    const bool Replaced = T->ReplaceTextureRGBA(0, Src.data(), false);
    // Decodable cases replace: 32-bit, DXT1 and DXT3 all took new pixels here.
    EXPECT_EQ(Replaced, C.DataSize != 0);
    if (!Replaced) { EXPECT_EQ(Mem(*T), Before); }
  }
}

TEST(TXDDecode, SmallDXTAndSA32BitConversion) {
  // Sides that are not multiples of 4 take half a byte (DXT1) or one byte (DXT3) per pixel: 2x2
  // gives 2 bytes and 3x8 gives 24. Both decode, to all-zero pixels.
  auto T = OpenBytes(txdfix::Dictionary({{.W = 2, .H = 2, .Comp = 1, .Data = Bytes(2, 0xFF)},
                                         {.W = 3, .H = 8, .Comp = 3, .Data = Bytes(24, 0xFF)}}));
  for (int I = 0; I < 2; ++I) {
    bool Ok;
    Bytes Img = Decode(*T, I, &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Img, Bytes(Img.size(), 0));
  }
  const Bytes Px = Pal8Picture(8, 8);
  Bytes Stored(Px.size());
  // Encode32 gives the stored 32-bit layout that SA files with the "\x15" word use; decoding must
  // give Px back exactly.
  TXDProcess::Encode32(Px.data(), Stored.data(), 8, 8);
  auto S = OpenBytes(txdfix::Dictionary(
      {{.Platform = 8, .Format = "\x15", .W = 8, .H = 8, .Depth = 32, .Comp = 1, .Data = Stored}}, TXD_VERSION_SA));
  EXPECT_EQ(Decode(*S, 0), Px);
  // Converted under SA, the texture keeps its word and chunk stamp; 8 x 8 / 2 = 32 bytes of DXT1.
  S->CompressTexture(0);
  EXPECT_EQ(S->Texture(0).Depth, 16);
  EXPECT_EQ(S->Texture(0).FormatText(), "\x15");
  EXPECT_EQ(S->Texture(0).DataSize, 32u);
  EXPECT_EQ(S->Texture(0).ChunkVersion, TXD_VERSION_SA);
  Bytes Img = Decode(*S, 0);
  // Tolerance of 6 per channel for the lossy blocks.
  for (size_t i = 0; i < Img.size(); ++i) ASSERT_NEAR(Img[i], Px[i], 6) << i;
}

TEST(TXDEdit, FurtherMipLevelsAreCarriedAlongAndDroppedByConversion) {
  Bytes Level0 = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};  // red block
  Bytes Data = Level0;
  for (uint8_t b : {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}) Data.push_back(b);  // level 1 as stored
  const Bytes Dict =
      txdfix::Dictionary({{.Name = "m", .Mips = 2, .Data = Data, .Stored = 8}, {.Name = "next", .Data = Level0}});
  auto T = OpenBytes(Dict);
  EXPECT_EQ(T->Texture(0).DataSize, 8u);
  // 28 + 12 chunk header + 12 struct header + 92 + 20 data bytes + 12 extension header = 176.
  EXPECT_EQ(T->Texture(1).ChunkStart(), int64_t(28 + 36 + 92 + Data.size()));
  Bytes Img = Decode(*T, 0);
  EXPECT_EQ(Img[0], 255);
  // Renaming writes in place, so the size is unchanged even with the extra level present.
  T->RenameTexture(1, "b", "");
  EXPECT_EQ(Mem(*T).size(), Dict.size());
  // Conversion drops level 1 with its size word, 12 bytes, leaving a struct of 92 + 8.
  T->CompressTexture(0);
  EXPECT_EQ(T->Texture(0).MipCount, 1);
  EXPECT_EQ(T->Texture(0).StructSize, 92u + 8u);
  EXPECT_EQ(Mem(*T).size(), Dict.size() - 12);
  EXPECT_EQ(T->Texture(1).NameStr(), "b");
  // Texture 1 moved down 12 bytes and still decodes to the red block.
  EXPECT_EQ(Decode(*T, 1)[0], 255);
}

TEST(TXDEdit, UnconvertibleTexturesSayWhyAndChangeNothing) {
  struct Case {
    const char* Name;
    txdfix::TTex Tex;
    const char* Why;
  } Cases[] = {
      {"an uncompressed 16-bit texture", {.W = 8, .H = 8, .Depth = 16, .Comp = 0, .Data = Bytes(128, 1)},
       "its pixel format cannot be decoded"},
      {"data past its chunk", {.W = 8, .H = 8, .Comp = 1, .Data = Bytes(16, 1), .Stored = 32},
       "its pixel data runs past its chunk"},
      {"sides of no whole block", {.W = 6, .H = 8, .Depth = 32, .Comp = 0, .Data = Bytes(6 * 8 * 4, 9)},
       "DXT1 stores blocks of 4 x 4 pixels, and its size 6 x 8 is not a multiple of 4"},
      {"a 2 x 2 texture", {.W = 2, .H = 2, .Depth = 32, .Comp = 0, .Data = Bytes(16, 9)},
       "DXT1 stores blocks of 4 x 4 pixels, and its size 2 x 2 is not a multiple of 4"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A second texture follows the refused one, so the comparison also covers the bytes after it.
    const Bytes Dict = txdfix::Dictionary({C.Tex, {.Name = "next", .Data = Bytes(8, 3)}});
    auto T = OpenBytes(Dict);
    std::string Why;
    // Each refusal returns false with a reason: no decoder for 16-bit uncompressed, a stored size
    // of 32 against 16 bytes of data, and sides of 6 or 2 that do not fill whole 4 x 4 blocks.
    EXPECT_FALSE(T->CompressTexture(0, &Why));
    EXPECT_EQ(Why, C.Why);
    EXPECT_EQ(Mem(*T), Dict);
  }
  const Bytes Dict = txdfix::Dictionary({{.W = 8, .H = 8, .Depth = 16, .Comp = 0, .Data = Bytes(128, 1)}});
  auto T = OpenBytes(Dict);
  // Index 1 in a one-texture dictionary and index -1 both throw EListError before anything is
  // written.
  EXPECT_THROW(T->DeleteTexture(1), EListError);
  EXPECT_THROW(T->RenameTexture(-1, "x", ""), EListError);
  EXPECT_EQ(Mem(*T), Dict);
}

TEST(TXDEdit, DictionarySizeInsideTheTexturesRefusesEdits) {
  Bytes Dict = txdfix::Dictionary({{.Data = Bytes(8, 1)}, {.Data = Bytes(8, 2)}});
  Dict[4] = 40;  // DictSize ends inside the first texture
  auto T = OpenBytes(Dict);
  const Bytes Img(16 * 4, 0);
  // With the dictionary size ending inside texture 0, delete, conversion and add all throw
  // EReadError and write nothing.
  EXPECT_THROW(T->DeleteTexture(0), EReadError);
  EXPECT_THROW(T->CompressTexture(1), EReadError);
  EXPECT_THROW(T->AddTextureRGBA("n", "", Img.data(), false, 1, 4, 4), EReadError);
  EXPECT_EQ(Mem(*T), Dict);
}

TEST(TXDSave, CopyAndRefusalOnItsOwnFile) {
  testutil::TempDir Dir;
  const std::string Path = Dir.File("a.txd");
  const Bytes Dict = txdfix::Dictionary({{.Data = Bytes(8, 3)}});
  testutil::WriteFile(Path, Dict);
  TTXDArchive T(std::make_unique<TFileStream>(Path, fmOpenReadWrite), false, TXD_VERSION_III_VC);
  T.SaveToFile(Dir.File("b.txd"));
  EXPECT_EQ(testutil::ReadFile(Dir.File("b.txd")), Dict);
  // The hard link is a second name for the same file.
  ASSERT_EQ(::link(Path.c_str(), Dir.File("hard.txd").c_str()), 0);
  // A direct path, the hard link and a path through "./" all name the source file; each save must
  // throw EFCreateError and leave the file untouched.
  for (const std::string& Same : {Path, Dir.File("hard.txd"), Dir.Path() + "/./a.txd"}) {
    EXPECT_THROW(T.SaveToFile(Same), EFCreateError) << Same;
    EXPECT_EQ(testutil::ReadFile(Path), Dict);
  }
  // The archive stays usable after the refused saves.
  EXPECT_EQ(T.GetCount(), 1);
  Bytes Img;
  EXPECT_TRUE(T.DecodeTexture(0, Img));
  EXPECT_THROW(T.SaveToFile(Dir.File("no/such/dir.txd")), EFCreateError);
  // A memory dictionary saves to any name.
  auto M = OpenBytes(Dict);
  M->SaveToFile(Dir.File("c.txd"));
  EXPECT_EQ(testutil::ReadFile(Dir.File("c.txd")), Dict);
}

TEST(TXDFile, EditsOnAFileMatchEditsInMemory) {
  testutil::TempDir Dir;
  const std::string Path = Dir.File("f.txd");
  const Bytes Img = Pal8Picture(16, 16);
  auto M = NewDict(TXD_VERSION_SA);
  {
    // fmCreate with the flag true starts an empty SA dictionary on disk.
    TTXDArchive F(std::make_unique<TFileStream>(Path, fmCreate), true, TXD_VERSION_SA);
    // The same edits on the memory and the file archive: four textures t0 to t3 of codes 0 to 3,
    // t0 converted, t2 deleted, t1 renamed.
    for (auto* T : {M.get(), &F}) {
      for (int Fmt = 0; Fmt < 4; ++Fmt) ASSERT_TRUE(T->AddTextureRGBA("t" + std::to_string(Fmt), "", Img.data(), false, Fmt, 16, 16));
      T->CompressTexture(0);
      T->DeleteTexture(2);
      T->RenameTexture(1, "renamed", "mask");
    }
  }
  // F is destroyed at the end of the block above, so the file is complete before it is read back.
  EXPECT_EQ(testutil::ReadFile(Path), Mem(*M));
  // Opened with the III/VC stamp, the archive still reports the SA stamp the file carries.
  TTXDArchive Again(std::make_unique<TFileStream>(Path, fmOpenReadWrite), false, TXD_VERSION_III_VC);
  EXPECT_EQ(Again.Version, TXD_VERSION_SA);
  EXPECT_EQ(Again.GetCount(), 3);
  EXPECT_EQ(Again.Texture(1).NameStr(), "renamed");
}

TEST(TXDBadInput, CutDictionariesListTheTexturesBeforeTheCut) {
  const Bytes Img = Pal8Picture(8, 8);
  auto Src = NewDict(TXD_VERSION_SA);
  for (int F = 0; F < 4; ++F) ASSERT_TRUE(Src->AddTextureRGBA("t" + std::to_string(F), "", Img.data(), false, F, 8, 8));
  const Bytes Full = Mem(*Src);
  std::vector<Bytes> Pictures;
  for (int I = 0; I < 4; ++I) Pictures.push_back(Decode(*Src, I));
  // Every prefix of the full dictionary, from 0 bytes to one short of its length.
  for (size_t N = 0; N < Full.size(); ++N) {
    SCOPED_TRACE(N);
    const Bytes Cut(Full.begin(), Full.begin() + long(N));
    // Fewer than 28 bytes hold no full dictionary header and cannot open.
    if (N < 28) {
      EXPECT_THROW(OpenBytes(Cut), EReadError);
      continue;
    }
    std::unique_ptr<TTXDArchive> T;
    ASSERT_NO_THROW(T = OpenBytes(Cut));
    EXPECT_FALSE(T->CutShort.empty());
    // Every texture whose chunk lies whole before the cut, and the one it
    // falls in when its chunk header is there.
    int Whole = 0, Listed = 0;
    for (int I = 0; I < 4; ++I) {
      const TTexture& X = Src->Texture(I);
      if (X.ChunkEnd() <= int64_t(N)) ++Whole;
      // A texture is listed once its 12-byte chunk header and 12-byte struct header lie before the
      // cut.
      if (X.ChunkStart() + 24 <= int64_t(N)) ++Listed;
    }
    ASSERT_EQ(T->GetCount(), Listed);
    for (int I = 0; I < Whole; ++I) EXPECT_EQ(Decode(*T, I), Pictures[size_t(I)]);
    if (Listed > Whole) {
      EXPECT_EQ(T->Texture(Whole).Undecodable, "the file is cut short inside this texture");
      Bytes Out;
      EXPECT_FALSE(T->DecodeTexture(Whole, Out));
    }
    // Nothing is written into a dictionary cut short.
    EXPECT_THROW(T->AddTextureRGBA("n", "", Img.data(), false, 1, 8, 8), EReadError);
    if (T->GetCount() > 0) {
      EXPECT_THROW(T->DeleteTexture(0), EReadError);
      EXPECT_THROW(T->RenameTexture(0, "r", ""), EReadError);
      EXPECT_THROW(T->ReplaceTextureRGBA(0, Bytes(8 * 8 * 4, 1).data(), false), EReadError);
      // Where texture 0 itself is the cut one, conversion is refused by returning false, as for
      // any texture without a picture.
      if (Whole > 0) EXPECT_THROW(T->CompressTexture(0), EReadError);
      else EXPECT_FALSE(T->CompressTexture(0));
    }
    // None of the refused edits changed a byte.
    EXPECT_EQ(Mem(*T), Cut);
  }
  EXPECT_EQ(OpenBytes(Full)->GetCount(), 4);
  EXPECT_TRUE(OpenBytes(Full)->CutShort.empty());

  // The three places a real file is found cut.
  const int64_t Third = Src->Texture(2).ChunkStart();
  // One byte short cuts into the closing extension; 12 short removes it whole; 100 bytes into t2
  // lists t0, t1 and the cut t2.
  const struct {
    size_t Keep;
    const char* Says;
    int Listed;
  } Places[] = {
      {Full.size() - 1, "it ends inside the dictionary's closing extension", 4},
      {Full.size() - 12, "it ends before the dictionary's closing extension", 4},
      {size_t(Third) + 100, "it ends inside texture 3 of 4 (\"t2\")", 3},
  };
  for (const auto& P : Places) {
    auto T = OpenBytes(Bytes(Full.begin(), Full.begin() + long(P.Keep)));
    EXPECT_EQ(T->CutShort, P.Says);
    EXPECT_EQ(T->GetCount(), P.Listed);
    // t1 lies whole before every one of these cuts.
    EXPECT_EQ(T->Texture(1).NameStr(), "t1");
  }
}

TEST(TXDBadInput, WalksPastTheStreamEndTheList) {
  const Bytes Good = txdfix::Dictionary({{.W = 8, .H = 8, .Comp = 1, .Data = Bytes(32, 5)}});
  const size_t Ext = 28 + 24 + 92 + 32;  // the texture's extension header
  // Patches: texture 0's struct size at 28 + 16 set huge or to 200, its extension size set to 13,
  // the closing extension's size set to 1, and the 16-bit count at 24 raised to 2 or 65535. Each
  // makes a size reach past the stream's end.
  struct Patch { size_t At; uint32_t V; int Bytes; const char* Says; int Listed; } Cases[] = {
      {28 + 16, 0xFFFFFFF0u, 4, "it ends inside texture 1 of 1 (\"tex\")", 1},  // struct size
      {28 + 16, 200u, 4, "it ends inside texture 1 of 1 (\"tex\")", 1},
      {Ext + 4, 13u, 4, "it ends inside texture 1 of 1 (\"tex\")", 1},  // the texture extension's size
      {Ext + 12 + 4, 1u, 4, "it ends inside the dictionary's closing extension", 1},
      {24, 0xFFFFu, 2, "it ends before texture 2 of 65535", 1},  // count
      {24, 2u, 2, "it ends before texture 2 of 2", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.At << " " << C.V);
    Bytes B = Good;
    // The count at 24 is written with Put16, every other field with Put32.
    C.Bytes == 2 ? txdfix::Put16(B, C.At, uint16_t(C.V)) : txdfix::Put32(B, C.At, C.V);
    auto T = OpenBytes(B);
    EXPECT_EQ(T->CutShort, C.Says);
    EXPECT_EQ(T->GetCount(), C.Listed);
    // A listed texture never claims a chunk end past the stream.
    EXPECT_LE(T->Texture(0).ChunkEnd(), int64_t(B.size()));
  }
  // Bytes that do not begin as a dictionary are none, cut short or not.
  Bytes Other = Good;
  // With the first byte changed and the count still 1, the bytes still open and list their one
  // texture.
  Other[0] = 23;
  EXPECT_EQ(OpenBytes(Other)->GetCount(), 1);
  // With count 2 as well, the altered bytes are refused with EReadError instead of being opened as
  // cut short.
  Other[24] = 2;
  EXPECT_THROW(OpenBytes(Other), EReadError);
  EXPECT_THROW(OpenBytes(Bytes(30, 0xEE)), EReadError);
}

TEST(TXDBadInput, TexturesWithoutAPictureStillOpen) {
  // The dictionary opens and lists the texture with its header fields; the
  // texture has no picture, and nothing is allocated for one.
  const Bytes Good = txdfix::Dictionary({{.W = 8, .H = 8, .Comp = 1, .Data = Bytes(32, 5)}, {.Name = "after"}});
  // Width at 28 + 104 set to 0xFFFF, height at 28 + 106 to 0x8000, the stored size at 28 + 112 to
  // 128 where the DXT1 data holds 32, and the dictionary size at 4 set past the end; only the last
  // leaves a picture.
  struct Patch { const char* Name; size_t At; uint32_t V; int Bytes; bool Decodes; } Cases[] = {
      {"data past the struct: width", 28 + 104, 0xFFFFu, 2, false},
      {"data past the struct: height", 28 + 106, 0x8000u, 2, false},
      {"a stored size of another layout", 28 + 112, 32u * 4, 4, false},
      {"a dictionary size past the end", 4, 0xFFFFFFFFu, 4, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes B = Good;
    C.Bytes == 2 ? txdfix::Put16(B, C.At, uint16_t(C.V)) : txdfix::Put32(B, C.At, C.V);
    std::unique_ptr<TTXDArchive> T;
    // In each case both textures are listed and the one after keeps its name.
    ASSERT_NO_THROW(T = OpenBytes(B));
    ASSERT_EQ(T->GetCount(), 2);
    EXPECT_EQ(T->Texture(1).NameStr(), "after");
    EXPECT_EQ(T->IsDecodable(0), C.Decodes);
    // Undecodable is empty exactly when the texture decodes.
    EXPECT_EQ(T->Texture(0).Undecodable.empty(), C.Decodes);
    Bytes Img;
    EXPECT_EQ(T->DecodeTexture(0, Img), C.Decodes);
  }
  {
    // A struct of 10 bytes: the fields past it are not the texture's.
    Bytes Short = {21, 0, 0, 0, 34, 0, 0, 0, 0xFF, 0xFF, 3, 0x10, 1, 0, 0, 0, 10, 0, 0, 0, 0xFF, 0xFF, 3, 0x10};
    for (int i = 0; i < 10; ++i) Short.push_back(uint8_t(i + 1));
    for (uint8_t b : {3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 3, 0x10}) Short.push_back(b);
    Bytes B = Good;
    // Inserted at 28 the short texture becomes texture 0; the count becomes 3 and the size at 4 is
    // made to match the longer bytes.
    B.insert(B.begin() + 28, Short.begin(), Short.end());
    B[24] = 3;
    txdfix::Put32(B, 4, uint32_t(B.size() - 12));
    auto T = OpenBytes(B);
    ASSERT_EQ(T->GetCount(), 3);
    EXPECT_FALSE(T->IsDecodable(0));
    EXPECT_TRUE(T->IsDecodable(1));
    EXPECT_EQ(T->Texture(2).NameStr(), "after");
    EXPECT_THROW(T->RenameTexture(0, "x", ""), EWriteError);  // no room for names in its struct
    T->DeleteTexture(0);
    // Deleting the short texture gives back the original dictionary exactly.
    EXPECT_EQ(Mem(*T), Good);
  }
  // A huge texture of an unknown layout: no picture and no allocation for
  // one, however often it is asked for.
  Bytes B = txdfix::Dictionary({{.Format = "PVR", .W = 0xFFFF, .H = 0xFFFF, .Comp = 8, .Data = Bytes(4, 0)}});
  auto T = OpenBytes(B);
  EXPECT_FALSE(T->IsDecodable(0));
  EXPECT_EQ(T->Texture(0).Undecodable, "its pixel format cannot be decoded");
  Bytes Img;
  // alloctrack records the largest allocation made after Reset.
  alloctrack::Reset();
  for (int I = 0; I < 3; ++I) EXPECT_FALSE(T->DecodeTexture(0, Img));
  T->CompressTexture(0);
  // No allocation reaches 64 KiB through three decodes and a conversion.
  EXPECT_LT(alloctrack::Largest(), size_t(1) << 16);
  EXPECT_TRUE(Img.empty());
  EXPECT_EQ(Mem(*T), B);
}

TEST(TXDBadInput, ATextureLargerThanDelvaneHoldsIsListedWithoutAPicture) {
  // 65535 x 65535 DXT1, its 2 GB of data in place: a sparse file.
  testutil::TempDir Dir;
  const std::string Path = Dir.File("huge.txd");
  // DXT1 takes half a byte per pixel: 65535 x 65535 / 2 = 2147418112, computed in 64 bits.
  const uint32_t N = uint32_t(uint64_t(65535) * 65535 / 2);
  txdfix::TTex Tex{.Name = "huge", .W = 65535, .H = 65535, .Comp = 1, .Stored = N};
  Bytes Head = txdfix::Chunk(Tex, TXD_VERSION_III_VC);
  // The chunk's last 12 bytes are its extension header, which belongs after the data, so Head ends
  // where the data starts.
  Head.resize(Head.size() - 12);  // the extension header lies after the data
  // Chunk size 116 + N and struct size 92 + N, as for any DXT1 texture of N data bytes.
  txdfix::Put32(Head, 4, 116 + N);
  txdfix::Put32(Head, 16, 92 + N);
  {
    TFileStream F(Path, fmCreate);
    Bytes Dict = txdfix::Dictionary({});
    // The dictionary size counts everything after its first 12 bytes: the total written below less
    // 12.
    txdfix::Put32(Dict, 4, uint32_t(28 + Head.size() + N + 12));
    Dict[24] = 1;
    F.WriteBuffer(Dict.data(), 28);
    F.WriteBuffer(Head.data(), int64_t(Head.size()));
    // Only the headers are written; growing the file to its full length leaves the data and both
    // trailing headers as zeros.
    F.SetSize(28 + int64_t(Head.size()) + N + 12 + 12);  // extension and closing headers: zeros
  }
  TTXDArchive T(std::make_unique<TFileStream>(Path, fmOpenRead), false, TXD_VERSION_III_VC);
  ASSERT_EQ(T.GetCount(), 1);
  EXPECT_TRUE(T.CutShort.empty());
  EXPECT_EQ(T.Texture(0).Undecodable,
            "it is 65535 x 65535 pixels, and Delvane holds textures of at most 268,435,456 pixels (16384 x 16384)");
  alloctrack::Reset();
  Bytes Img;
  EXPECT_FALSE(T.DecodeTexture(0, Img));
  std::string Why;
  // Conversion gives the same reason that opening recorded in Undecodable.
  EXPECT_FALSE(T.CompressTexture(0, &Why));
  EXPECT_EQ(Why, T.Texture(0).Undecodable);
  // Refusing the texture allocates nothing of its size.
  EXPECT_LT(alloctrack::Largest(), size_t(1) << 16);
}

TEST(TXDBadInput, RandomBitFlips) {
  const Bytes Img = txdfix::Gradient(8, 8, true);
  auto Src = NewDict(TXD_VERSION_SA);
  for (int F = 0; F < 4; ++F) ASSERT_TRUE(Src->AddTextureRGBA("t", "m", Img.data(), F == 2, F, 8, 8));
  const Bytes Full = Mem(*Src);
  // A fixed seed makes every run flip the same bits.
  std::mt19937 Rng(1234);
  int Loaded = 0;
  for (int Round = 0; Round < 10000; ++Round) {
    Bytes B = Full;
    // Each round flips 1 to 6 random bits of the full dictionary.
    const int Flips = 1 + int(Rng() % 6);
    for (int k = 0; k < Flips; ++k) B[Rng() % B.size()] ^= uint8_t(1u << (Rng() % 8));
    std::unique_ptr<TTXDArchive> T;
    try {
      T = OpenBytes(B);
    } catch (const EReadError&) {
      continue;
    }
    ++Loaded;
    try {
      for (int I = 0; I < T->GetCount(); ++I) {
        Bytes Out;
        // Every listed texture is decoded; results are ignored, and only a crash or a stray
        // exception fails.
        T->DecodeTexture(I, Out);
      }
      const int N = T->GetCount();
      if (N > 0) {
        const int I = int(Rng() % unsigned(N));
        // Round % 4 picks the edit tried on a random texture: convert, delete, rename or replace.
        switch (Round % 4) {
          case 0: T->CompressTexture(I); break;
          case 1: T->DeleteTexture(I); break;
          case 2: T->RenameTexture(I, "renamed", ""); break;
          case 3: {
            // A texture that takes no new pixels (its sides may be garbage) gets a picture of one pixel.
            const TTexture& X = T->Texture(I);
            // When ReplaceProblem reports nothing, a full W x H x 4 buffer is passed; otherwise 4
            // bytes, since the sides could be huge.
            const size_t N = ReplaceProblem(X).empty() ? size_t(X.Width) * X.Height * 4 : 4;
            T->ReplaceTextureRGBA(I, Bytes(N, 7).data(), true);
            break;
          }
        }
      }
      T->AddTextureRGBA("added", "", Img.data(), false, int(Round % 4), 8, 8);
    } catch (const Exception&) {
    }
  }
  // At least 100 of the 10000 flipped dictionaries must open, so the edits get exercised.
  EXPECT_GT(Loaded, 100);
}

TEST(TXDDataSize, TableIncludingOddSizes) {
  struct { uint8_t Depth, Comp; int W, H; const char* Text; uint32_t D; } Cases[] = {
      {8, 0, 3, 3, "", 9 + 1028},       {32, 0, 3, 5, "", 60},        {16, 0, 4, 4, "", 0},
      {32, 1, 2, 3, "\x15", 24},        {32, 1, 2, 3, "", 0},         {32, 1, 2, 3, "DXT1", 0},
      {16, 1, 5, 5, "", 12},            {8, 1, 4, 4, "", 0},          {24, 1, 4, 4, "", 0},
      {16, 3, 5, 3, "", 15},            {32, 3, 4, 4, "", 0},         {16, 8, 5, 5, "DXT1", 12},
      {32, 9, 3, 3, "DXT1", 4},         {16, 8, 4, 4, "DXT3", 16},    {16, 9, 4, 4, "dxt3", 0},
      {16, 8, 4, 4, "DXT", 0},          {16, 2, 4, 4, "", 0},         {16, 4, 4, 4, "DXT1", 0},
      {16, 10, 4, 4, "DXT1", 0},        {8, 0, 0, 7, "", 1028},       {16, 1, -4, 4, "", 0},
  };
  // Worked sizes: 8-bit 3x3 is 9 indices + 1028; 32-bit 3x5 is 60; DXT1 5x5 is 25 / 2 = 12,
  // rounding down; DXT3 5x3 is 15. Under compression 8 or 9 the word alone decides, so 9 with
  // "DXT1" at depth 32 gives 3 x 3 / 2 = 4, while "dxt3" and "DXT" give 0. Compression 1 at depth
  // 32 needs "\x15". A zero side still counts the palette; a negative side gives 0.
  for (const auto& C : Cases)
    EXPECT_EQ(TTXDArchive::CalcDataSize(C.Depth, C.Comp, C.W, C.H, C.Text), C.D)
        << int(C.Depth) << "/" << int(C.Comp) << " " << C.W << "x" << C.H << " '" << C.Text << "'";
}

TEST(TXDCompress, HeaderBytesAndTheAlphaOfTheResult) {
  // 8-bit 16x16, the left half transparent unless Opaque.
  for (uint32_t V : {TXD_VERSION_III_VC, TXD_VERSION_SA}) {
    for (const std::string Mask : {"", "alpha"}) {
      for (const bool Opaque : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << V << " mask '" << Mask << "'" << (Opaque ? " opaque" : ""));
        Bytes Img = Pal8Picture(16, 16);
        // The left 8 columns of each row become transparent unless Opaque.
        for (int y = 0; y < 16 && !Opaque; ++y)
          for (int x = 0; x < 8; ++x) Img[(size_t(y) * 16 + x) * 4 + 3] = 0;
        auto T = NewDict(V);
        // Texture 0 is 8-bit 16x16 with the alpha flag; texture 1, 32-bit 4x4, follows it.
        ASSERT_TRUE(T->AddTextureRGBA("first", Mask, Img.data(), true, 0, 16, 16));
        ASSERT_TRUE(T->AddTextureRGBA("second", "", Img.data(), false, 1, 4, 4));
        const Bytes Before = Mem(*T);
        // OldChunk counts the texture's 12-byte chunk header as well as the size at 32.
        const size_t OldChunk = 12 + Get32(Before, 32);
        ASSERT_TRUE(T->CompressTexture(0));
        const Bytes& B = Mem(*T);
        // The new chunk is 12 + 116 + 128, with 16 x 16 / 2 = 128 bytes of DXT1.
        ASSERT_EQ(B.size(), Before.size() - OldChunk + 116 + 128 + 12);
        EXPECT_EQ(Get32(B, 4), B.size() - 12);
        EXPECT_EQ(Get16(B, 24), 2);
        EXPECT_EQ(Get32(B, 28), 21u);
        EXPECT_EQ(Get32(B, 32), 128u + 116u);
        EXPECT_EQ(Get32(B, 36), V);
        EXPECT_EQ(Get32(B, 40), 1u);
        EXPECT_EQ(Get32(B, 44), 128u + 92u);
        EXPECT_EQ(Get32(B, 48), V);
        EXPECT_EQ(Get32(B, 52), 8u);  // platform 8 in both editions
        EXPECT_EQ(Get32(B, 56), 0x1101u);
        // Names and format word as they were; the raster format tells of 1-bit alpha.
        EXPECT_TRUE(std::equal(B.begin() + 60, B.begin() + 124, Before.begin() + 60));
        const bool WithAlpha = !Mask.empty() || !Opaque;
        // 0x0100 is expected whenever a mask name is set or a texel is transparent, else 0x0200.
        EXPECT_EQ(Get32(B, 124), WithAlpha ? 0x0100u : 0x0200u);
        EXPECT_TRUE(std::equal(B.begin() + 128, B.begin() + 132, Before.begin() + 128));
        EXPECT_EQ(Get16(B, 132), 16);
        EXPECT_EQ(Get16(B, 134), 16);
        EXPECT_EQ(B[136], 16);
        EXPECT_EQ(B[137], 1);
        EXPECT_EQ(B[138], 4);
        EXPECT_EQ(B[139], 1);
        EXPECT_EQ(Get32(B, 140), 128u);
        EXPECT_EQ(Get32(B, 28 + 244), 3u);  // texture extension header
        EXPECT_EQ(Get32(B, 28 + 244 + 4), 0u);
        EXPECT_EQ(Get32(B, 28 + 244 + 8), V);
        // The second texture is carried along byte for byte.
        EXPECT_TRUE(std::equal(Before.begin() + 28 + OldChunk, Before.end(), B.begin() + 28 + 12 + 244));
        // Transparent texels stay transparent, with a mask name or without.
        const Bytes D = Decode(*T, 0);
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x)
            ASSERT_EQ(D[(size_t(y) * 16 + x) * 4 + 3], !Opaque && x < 8 ? 0 : 255) << x << "," << y;
      }
    }
  }
}

TEST(TXDReplace, PalettedTextureGetsNewPaletteOrStaysOnFailure) {
  auto T = NewDict(TXD_VERSION_III_VC);
  const Bytes A = Pal8Picture(32, 32);
  ASSERT_TRUE(T->AddTextureRGBA("p", "", A.data(), false, 0, 32, 32));
  ASSERT_TRUE(T->AddTextureRGBA("q", "", A.data(), false, 1, 32, 32));
  Bytes Other = A;
  // Blue becomes red XOR 0x20: new colours, still 16 distinct at 32x32, so the 256-entry palette
  // holds them.
  for (size_t i = 0; i < Other.size(); i += 4) Other[i + 2] = uint8_t(Other[i] ^ 0x20);
  const size_t Size = Mem(*T).size();
  // New palette, same index count, so the stream keeps its size.
  ASSERT_TRUE(T->ReplaceTextureRGBA(0, Other.data(), false));
  EXPECT_EQ(Mem(*T).size(), Size);
  EXPECT_EQ(Decode(*T, 0), Other);
  // Replacing texture 0 leaves texture 1's pixels as they were.
  EXPECT_EQ(Decode(*T, 1), A);
  // 257 distinct colours and more: no change at all.
  Bytes Many = Other;
  // Red takes i >> 8 and alpha the low byte of i for i up to 1023, giving 1024 distinct colours.
  for (size_t i = 0; i < Many.size() / 4; ++i) {
    Many[i * 4] = uint8_t(i >> 8);
    Many[i * 4 + 3] = uint8_t(i);
  }
  const Bytes Before = Mem(*T);
  EXPECT_FALSE(T->ReplaceTextureRGBA(0, Many.data(), false));
  EXPECT_EQ(Mem(*T), Before);
}

TEST(TXDReplace, DXT1DataSayInTheRasterFormatWhetherTheyHoldAlpha) {
  // The top half of the picture transparent.
  Bytes Px = txdfix::Gradient(4, 4, false);
  // The first 8 pixels are the top two rows of the 4x4 picture.
  for (int I = 0; I < 8; ++I) Px[size_t(I) * 4 + 3] = 0;
  Bytes Mips(8, 0x11);
  for (uint8_t B : {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}) Mips.push_back(B);  // level 1 as stored
  // The fixture writes no level size where a palette flag is set.
  Bytes Sized = {8, 0, 0, 0};
  Sized.resize(12, 0x11);
  // Expected raster words: 0x0200 given alpha becomes 0x0100, 0x0100 given none becomes 0x0200,
  // the 0x2500 flag gives way to 0x0200, 0x8200 given alpha becomes 0x8100, and DXT3 stays 0x0300.
  const struct {
    const char* Name;
    txdfix::TTex Tex;
    bool Alpha;
    uint32_t Raster;
  } Cases[] = {
      {"565 given alpha", {.Raster = 0x0200, .Data = Bytes(8, 0x11)}, true, 0x0100},
      {"1555 given none", {.Raster = 0x0100, .Data = Bytes(8, 0x11)}, false, 0x0200},
      {"a palette flag kept over DXT1 data", {.Raster = 0x2500, .Data = Sized}, false, 0x0200},
      {"stored mipmaps", {.Raster = 0x8200, .Mips = 2, .Data = Mips, .Stored = 8}, true, 0x8100},
      {"edition SA", {.Platform = 9, .Raster = 0x0200, .Format = "DXT1", .Comp = 8, .Data = Bytes(8, 0x11)}, true,
       0x0100},
      {"DXT3", {.Raster = 0x0300, .Comp = 3, .Data = Bytes(16, 0x11)}, true, 0x0300},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto T = OpenBytes(txdfix::Dictionary({C.Tex, {.Name = "next", .Data = Bytes(8, 3)}}));
    const Bytes Before = Mem(*T);
    // A copy taken before the edit, since its offsets bound the only bytes allowed to change.
    const TTexture Was = T->Texture(0);
    ASSERT_TRUE(T->ReplaceTextureRGBA(0, Px.data(), C.Alpha));
    EXPECT_EQ(T->Texture(0).RasterFormat, C.Raster) << std::hex << T->Texture(0).RasterFormat;
    // Reopening the edited bytes reads the same word, so it reached the stream.
    EXPECT_EQ(OpenBytes(Mem(*T))->Texture(0).RasterFormat, C.Raster);
    // Only the raster format and the level-0 data are written.
    const Bytes& Now = Mem(*T);
    ASSERT_EQ(Now.size(), Before.size());
    for (size_t P = 0; P < Now.size(); ++P) {
      const bool Data = P >= Was.DataOffset && P < Was.DataOffset + Was.DataSize;
      const bool Word = P >= size_t(Was.ChunkStart()) + 96 && P < size_t(Was.ChunkStart()) + 100;
      if (!Data && !Word) { ASSERT_EQ(Now[P], Before[P]) << P; }
    }
    // Pixel 0 lies in the transparent top half.
    EXPECT_EQ(Decode(*T, 0)[3], C.Alpha ? 0 : 255);
  }
}

TEST(TXDAdd, TheStoredStampChoosesTheLayout) {
  const Bytes Img = txdfix::Gradient(8, 8, false);
  // Under the SA stamp DXT1 takes compression 8, platform 9 and the word "DXT1"; the other three
  // stamps take compression 1, platform 8 and no word.
  struct { uint32_t Stored; uint8_t Comp; uint32_t Platform; const char* Word; } Cases[] = {
      {TXD_VERSION_SA, 8, 9, "DXT1"}, {TXD_VERSION_III_VC, 1, 8, ""}, {0x0800FFFF, 1, 8, ""}, {0x1005FFFF, 1, 8, ""}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << C.Stored);
    // Opened with the other stamp (and with 0, as for a model's dictionary).
    for (uint32_t Given : {0u, C.Stored == TXD_VERSION_SA ? TXD_VERSION_III_VC : TXD_VERSION_SA}) {
      TTXDArchive T(std::make_unique<TMemoryStream>(txdfix::Dictionary({}, C.Stored)), false, Given);
      EXPECT_EQ(T.Version, C.Stored);
      ASSERT_TRUE(T.AddTextureRGBA("d", "", Img.data(), false, 2, 8, 8));
      const TTexture& R = T.Texture(0);
      EXPECT_EQ(R.Compression, C.Comp);
      EXPECT_EQ(R.Platform, C.Platform);
      EXPECT_EQ(R.FormatText(), C.Word);
      EXPECT_EQ(R.ChunkVersion, C.Stored);
      EXPECT_EQ(R.StructVersion, C.Stored);
      EXPECT_EQ(R.ExtVersion, C.Stored);
      // The stream's last 4 bytes, in the closing extension header, carry the stored stamp.
      EXPECT_EQ(Get32(Mem(T), Mem(T).size() - 4), C.Stored);
    }
  }
}

// ---- dictionaries as the games and other tools write them

namespace {

// A memory stream on a full disk: bytes past its size when made cannot be
// written, bytes inside it can.
class TFullDiskStream : public TMemoryStream {
 public:
  explicit TFullDiskStream(const std::vector<uint8_t>& B) : TMemoryStream(B), Limit_(int64_t(B.size())) {}
  // Clips the write to the bytes below Limit_: with a limit of 500 at position 490, a 20-byte
  // write writes 10 and returns 10; at or past the limit it writes 0.
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t Pos = GetPosition();
    return TMemoryStream::Write(Buffer, std::max<int64_t>(0, std::min(Count, Limit_ - Pos)));
  }
  // Growing past the size the stream was made with throws; shrinking goes through.
  void SetSize(int64_t NewSize) override {
    if (NewSize > Limit_) throw EWriteError();
    TMemoryStream::SetSize(NewSize);
  }

 private:
  int64_t Limit_;
};

// 4-bit paletted data: a 32-entry palette region, the index count, indices.
Bytes Pal4Data(int W, int H, bool Packed, uint32_t CountOverride = 0) {
  Bytes D;
  // Entry K holds red K * 8, green 255 - K * 8, blue K and alpha 255 below 16 or 7 above; the
  // indices reach only 0 to 15.
  for (int K = 0; K < 32; ++K)
    for (uint8_t V : {uint8_t(K * 8), uint8_t(255 - K * 8), uint8_t(K), uint8_t(K < 16 ? 255 : 7)}) D.push_back(V);
  const uint32_t N = uint32_t(W * H);
  // The count after the 128-byte palette region is N for one index a byte or (N + 1) / 2 packed:
  // 12 or 6 at 4x3. A non-zero CountOverride replaces it.
  txdfix::Put32(D, CountOverride ? CountOverride : Packed ? (N + 1) / 2 : N);
  for (uint32_t I = 0; I < N; ++I) {
    const uint8_t K = uint8_t((I * 7) % 16);
    if (!Packed)
      D.push_back(K);
    else if (I % 2 == 0)
      D.push_back(K);
    else
      D.back() |= uint8_t(K << 4);
  }
  return D;
}

txdfix::TTex Named(const std::string& Name, uint8_t Fill, Bytes Ext = {}) {
  // 8 x 4 DXT1 is 8 x 4 / 2 = 16 bytes; Ext becomes the texture's extension payload.
  return {.Name = Name, .W = 8, .H = 4, .Data = Bytes(16, Fill), .Ext = std::move(Ext)};
}

}  // namespace

TEST(TXDRealFiles, FourBitPalettedTexturesDecode) {
  struct Case {
    const char* Name;
    uint8_t Depth;
    bool Packed;
    uint32_t Count;  // 0: the right one
    bool Decodes;
  } Cases[] = {
      {"depth 4, one index a byte", 4, false, 0, true},
      {"depth 4, two indices a byte", 4, true, 0, true},
      {"depth 8, flagged 4-bit", 8, false, 0, true},
      {"an index count of neither layout", 4, false, 5, false},
  };
  // 4 x 3 gives 12 indices, 6 when packed.
  const int W = 4, H = 3;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Bytes Data = Pal4Data(W, H, C.Packed, C.Count);
    auto T = OpenBytes(txdfix::Dictionary({{.Name = "pal4", .Raster = 0x4500, .W = W, .H = H, .Depth = C.Depth,
                                            .Comp = 0, .Data = Data},
                                           {.Name = "next", .Data = Bytes(8, 3)}}));
    ASSERT_EQ(T->GetCount(), 2);
    EXPECT_EQ(T->Texture(1).NameStr(), "next");
    // The data follows the 112 bytes of headers and fields, as for 8-bit textures.
    EXPECT_EQ(T->Texture(0).DataOffset, 28u + 112u);
    Bytes Img;
    ASSERT_EQ(T->DecodeTexture(0, Img), C.Decodes);
    if (!C.Decodes) continue;
    // 128 bytes of palette region + 4 of count = 132, then 6 packed or 12 unpacked index bytes.
    EXPECT_EQ(T->Texture(0).DataSize, 132u + (C.Packed ? 6u : 12u));
    for (int I = 0; I < W * H; ++I) {
      const int K = (I * 7) % 16;
      // Each pixel takes its palette entry's colours, with alpha 255 because index K stays below
      // 16.
      EXPECT_EQ(Img[I * 4 + 0], K * 8) << I;
      EXPECT_EQ(Img[I * 4 + 1], 255 - K * 8) << I;
      EXPECT_EQ(Img[I * 4 + 3], 255) << I;
    }
    // No encoder for the layout: Replace changes nothing.
    const Bytes Before = Mem(*T), Src = txdfix::Gradient(W, H, false);
    EXPECT_FALSE(T->ReplaceTextureRGBA(0, Src.data(), false));
    EXPECT_EQ(Mem(*T), Before);
  }
}

TEST(TXDRealFiles, ExtensionPayloadsAreFollowedAndKept) {
  // The middle texture's extension and the dictionary's trailing extension
  // carry payloads; every edit gives the dictionary a fixture of the same
  // textures would have.
  const Bytes Plugin = {0x16, 1, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 3, 0x18, 1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes TailPayload = {0xFE, 0xF2, 0x53, 2, 4, 0, 0, 0, 0xFF, 0xFF, 3, 0x18, 9, 9, 9, 9};
  // B carries Plugin as its extension payload; A and C have none.
  const auto A = Named("a", 1), B = Named("b", 2, Plugin), C = Named("c", 3);
  const Bytes Dict = txdfix::Dictionary({A, B, C}, TXD_VERSION_SA, TailPayload);
  auto T = OpenBytes(Dict);
  ASSERT_EQ(T->GetCount(), 3);
  EXPECT_EQ(T->Texture(2).NameStr(), "c");
  EXPECT_EQ(T->Texture(1).ExtSize, Plugin.size());
  // TailExt points at the dictionary's closing extension header, whose size field counts the
  // 16-byte payload.
  EXPECT_EQ(Get32(Bytes(T->TailExt, T->TailExt + 12), 0), 3u);  // the dictionary's own
  EXPECT_EQ(Get32(Bytes(T->TailExt, T->TailExt + 12), 4), TailPayload.size());

  // Each step edits a fresh copy and must produce what the fixture builds from the textures left.
  struct Step {
    const char* Name;
    std::function<void(TTXDArchive&)> Edit;
    Bytes Want;
  } Steps[] = {
      {"delete the first", [](TTXDArchive& X) { X.DeleteTexture(0); },
       txdfix::Dictionary({B, C}, TXD_VERSION_SA, TailPayload)},
      {"delete the one with a payload", [](TTXDArchive& X) { X.DeleteTexture(1); },
       txdfix::Dictionary({A, C}, TXD_VERSION_SA, TailPayload)},
      {"delete the last", [](TTXDArchive& X) { X.DeleteTexture(2); },
       txdfix::Dictionary({A, B}, TXD_VERSION_SA, TailPayload)},
      {"rename the last", [](TTXDArchive& X) { X.RenameTexture(2, "d", ""); },
       txdfix::Dictionary({A, B, Named("d", 3)}, TXD_VERSION_SA, TailPayload)},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.Name);
    auto X = OpenBytes(Dict);
    S.Edit(*X);
    EXPECT_EQ(Mem(*X), S.Want);
    // After every edit the size field still counts all but the first 12 bytes.
    EXPECT_EQ(X->DictSize, Mem(*X).size() - 12);
  }
  {
    // Conversion keeps the texture's extension with its payload.
    auto X = OpenBytes(Dict);
    const Bytes Before = Decode(*X, 1);
    X->CompressTexture(1);
    EXPECT_EQ(X->Texture(1).ExtSize, Plugin.size());
    // The texture's chunk ends with its extension payload.
    const size_t End = size_t(X->Texture(1).ChunkEnd());
    EXPECT_TRUE(std::equal(Plugin.begin(), Plugin.end(), Mem(*X).begin() + long(End - Plugin.size())));
    // The chunk size field counts the chunk without its own 12-byte header.
    EXPECT_EQ(Get32(Mem(*X), size_t(X->Texture(1).ChunkStart()) + 4), End - X->Texture(1).ChunkStart() - 12);
    EXPECT_EQ(Decode(*X, 1), Before);
    // 8 x 4 DXT1 converts to 16 bytes again, so the total and everything after the chunk stay the
    // same.
    EXPECT_EQ(Mem(*X).size(), Dict.size());
    EXPECT_TRUE(std::equal(Dict.begin() + long(End), Dict.end(), Mem(*X).begin() + long(End)));
  }
  {
    // Add puts the texture where the trailing extension was; the extension
    // and its payload follow it.
    auto X = OpenBytes(Dict);
    const Bytes Img = txdfix::Gradient(8, 4, false);
    ASSERT_TRUE(X->AddTextureRGBA("new", "", Img.data(), false, tfDXT1, 8, 4));
    auto Again = OpenBytes(Mem(*X));
    ASSERT_EQ(Again->GetCount(), 4);
    EXPECT_EQ(Again->Texture(3).NameStr(), "new");
    EXPECT_TRUE(std::equal(TailPayload.begin(), TailPayload.end(), Mem(*X).end() - long(TailPayload.size())));
    EXPECT_EQ(X->DictSize, Mem(*X).size() - 12);
    // Everything from 28 up to the last 28 bytes (12-byte closing header and 16-byte payload)
    // stays in place; the new texture goes after the textures.
    EXPECT_TRUE(std::equal(Dict.begin() + 28, Dict.end() - 28, Mem(*X).begin() + 28));
  }
}

TEST(TXDRealFiles, EditsCutTheSectorPaddingAfterTheDictionary) {
  // A dictionary copied out of an archive entry keeps its sector's padding.
  const auto A = Named("a", 1), B = Named("b", 2);
  const Bytes Dict = txdfix::Dictionary({A, B});
  Bytes Padded = Dict;
  // 2048 bytes, zeros after the dictionary.
  Padded.resize(2048, 0);
  const Bytes Img = txdfix::Gradient(8, 4, false);
  struct Step {
    const char* Name;
    std::function<void(TTXDArchive&)> Edit;
  } Steps[] = {
      {"add", [&](TTXDArchive& X) { ASSERT_TRUE(X.AddTextureRGBA("c", "", Img.data(), false, tfDXT3, 8, 4)); }},
      {"delete", [](TTXDArchive& X) { X.DeleteTexture(0); }},
      {"convert", [](TTXDArchive& X) { X.CompressTexture(1); }},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.Name);
    auto X = OpenBytes(Padded);
    S.Edit(*X);
    const Bytes& M = Mem(*X);
    // After any edit the padding is gone: the size field counts all but the first 12 bytes, and
    // the closing header sits 12 bytes from the end.
    EXPECT_EQ(X->DictSize, M.size() - 12);
    EXPECT_EQ(Get32(M, M.size() - 12), 3u);  // the stream ends with the trailing header
    // The edited bytes reopen with the same count.
    EXPECT_EQ(OpenBytes(M)->GetCount(), X->GetCount());
  }
}

TEST(TXDRealFiles, AFailedEditLeavesFileAndObjectAsTheyWere) {
  const Bytes TailPayload = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes Dict = txdfix::Dictionary({Named("a", 1), Named("b", 2)}, TXD_VERSION_SA, TailPayload);
  // Writes may not reach past the dictionary's present length.
  TTXDArchive T(std::make_unique<TFullDiskStream>(Dict), false, TXD_VERSION_SA);
  const Bytes Img = txdfix::Gradient(8, 4, false);
  // Adding needs more room, so the write fails with EWriteError.
  EXPECT_THROW(T.AddTextureRGBA("new", "", Img.data(), false, tfDXT1, 8, 4), EWriteError);
  EXPECT_EQ(static_cast<TMemoryStream&>(*T.Stream).Bytes(), Dict);
  EXPECT_EQ(T.GetCount(), 2);
  // Both the reported count and the Count field stay at 2, alongside DictSize.
  EXPECT_EQ(T.Count, 2);
  EXPECT_EQ(T.DictSize, Dict.size() - 12);
  // The same dictionary with room edits as before.
  T.DeleteTexture(0);
  EXPECT_EQ(static_cast<TMemoryStream&>(*T.Stream).Bytes(),
            txdfix::Dictionary({Named("b", 2)}, TXD_VERSION_SA, TailPayload));
}

// A disk that dies during a write: once a write reaches past Limit, no
// write goes through any more.
class TDyingDiskStream : public TMemoryStream {
 public:
  TDyingDiskStream(const std::vector<uint8_t>& B, int64_t Limit) : TMemoryStream(B), Limit_(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    // Once any write reaches past Limit_, Dead_ stays set, so every later write and resize fails
    // as well.
    Dead_ = Dead_ || GetPosition() + Count > Limit_;
    return Dead_ ? 0 : TMemoryStream::Write(Buffer, Count);
  }
  void SetSize(int64_t NewSize) override {
    Dead_ = Dead_ || NewSize > Limit_;
    if (Dead_) throw EWriteError();
    TMemoryStream::SetSize(NewSize);
  }

 private:
  int64_t Limit_;
  bool Dead_ = false;
};

TEST(TXDRealFiles, AFailedRollBackSaysTheDictionaryMayBeDamaged) {
  const Bytes Dict = txdfix::Dictionary({Named("a", 1), Named("b", 2)}, TXD_VERSION_SA);
  const Bytes Img = txdfix::Gradient(8, 4, false);
  struct TCase {
    const char* What;
    int64_t Limit;
    std::function<void(TTXDArchive&)> Edit;
  };
  // A limit of 0 fails the rename's first write in place; a limit at the dictionary's length fails
  // the add's growth. In both the restoring writes fail too.
  const TCase Cases[] = {
      {"rename in place", 0, [](TTXDArchive& T) { T.RenameTexture(0, "c", ""); }},
      {"add at the end", int64_t(Dict.size()),
       [&](TTXDArchive& T) { T.AddTextureRGBA("new", "", Img.data(), false, tfDXT1, 8, 4); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TTXDArchive T(std::make_unique<TDyingDiskStream>(Dict, C.Limit), false, TXD_VERSION_SA);
    // FileName is the name the error message quotes.
    T.FileName = "cars.txd";
    std::string Message;
    try {
      C.Edit(T);
    } catch (const EWriteError& E) {
      Message = E.what();
    }
    EXPECT_EQ(Message, "\"cars.txd\" may now be damaged. The data could not be written. Putting its earlier bytes "
                       "back failed too: The data could not be written");
  }
}

TEST(TXDRealFiles, ConvertingTransparentDXT1KeepsItsTransparency) {
  // A DXT1 texture whose three-colour blocks make texels transparent, with
  // no mask name.
  Bytes Px(8 * 4 * 4);
  for (int I = 0; I < 32; ++I) {
    // Columns 0 to 2 of each 8-pixel row are holes.
    const bool Hole = (I % 8) < 3;
    Px[I * 4] = uint8_t(40 + I * 5), Px[I * 4 + 1] = 120, Px[I * 4 + 2] = uint8_t(200 - I * 3);
    Px[I * 4 + 3] = Hole ? 0 : 255;
  }
  // 8 x 4 / 2 = 16 bytes of DXT1.
  Bytes Data(16);
  ASSERT_TRUE(TXDProcess::CompressDXT1Alpha(Px.data(), Data.data(), 8, 4));
  for (uint32_t V : {TXD_VERSION_III_VC, TXD_VERSION_SA}) {
    SCOPED_TRACE(testing::Message() << std::hex << V);
    // The SA texture takes platform 9, the "DXT1" word and compression 8; the III/VC one takes
    // compression 1.
    auto T = V == TXD_VERSION_SA
                 ? OpenBytes(txdfix::Dictionary({{.Name = "fence", .Platform = 9, .Format = "DXT1", .W = 8, .H = 4,
                                                  .Comp = 8, .Data = Data}},
                                                V))
                 : OpenBytes(txdfix::Dictionary({{.Name = "fence", .W = 8, .H = 4, .Comp = 1, .Data = Data}}, V));
    const Bytes Before = Decode(*T, 0);
    T->CompressTexture(0);
    const Bytes After = Decode(*T, 0);
    for (int I = 0; I < 32; ++I) {
      // Alpha must come through exactly; colour only where the texel was opaque, within 2.
      EXPECT_EQ(After[I * 4 + 3], Before[I * 4 + 3]) << I;
      if (Before[I * 4 + 3]) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(After[I * 4 + c], Before[I * 4 + c], 2) << I;
      }
    }
  }
}

namespace {

// The level-0 pixels of a texture as a reader that goes by the raster
// format reads them: no palette bit, pixel format 565 or 1555, DXT1 blocks
// decoded by bit replication, transparent texels only in a 1555 texture.
bool ReadByRasterFormat(TTXDArchive& T, int I, Bytes& Rgba) {
  const TTexture& X = T.Texture(I);
  const uint32_t Pixels = X.RasterFormat & TXD_RASTER_PIXELS;
  // Any palette bit in the raster word makes this reader refuse.
  if (X.RasterFormat & (TXD_RASTER_PAL8 | TXD_RASTER_PAL4)) return false;
  if (X.Compression != 1 || (Pixels != TXD_RASTER_565 && Pixels != TXD_RASTER_1555)) return false;
  const Bytes& M = Mem(T);
  Rgba.assign(size_t(X.Width) * X.Height * 4, 0);
  // Width / 4 and Height / 4 round down, so partial edge blocks are not read.
  const int BW = X.Width / 4;
  for (int By = 0; By < X.Height / 4; ++By)
    for (int Bx = 0; Bx < BW; ++Bx) {
      uint8_t Block[64];
      // Block By * BW + Bx, 8 bytes per DXT1 block, from the texture's data offset.
      testutil::DecodeReplicatedBlock(&M[X.DataOffset + (size_t(By) * BW + Bx) * 8], false, Block);
      for (int P = 0; P < 16; ++P) {
        // Texel P of a block lies at row P / 4 and column P % 4 within it.
        uint8_t* Out = &Rgba[((size_t(By) * 4 + P / 4) * X.Width + Bx * 4 + P % 4) * 4];
        std::memcpy(Out, Block + P * 4, 4);
        // A 565 raster word means no transparency, so alpha is forced to 255.
        if (Pixels == TXD_RASTER_565) Out[3] = 255;
      }
    }
  return true;
}

// Largest difference in R, G, B over the texels opaque in Want, and whether
// alpha agrees everywhere (below 128 in Want: 0, else 255).
int ColourError(const Bytes& Got, const Bytes& Want, bool& AlphaAgrees) {
  int Max = 0;
  // Images of different sizes fail the alpha check and give 0 without comparing colours.
  AlphaAgrees = Got.size() == Want.size();
  // The loop stops at the first texel whose alpha disagrees.
  for (size_t I = 0; AlphaAgrees && I < Want.size(); I += 4) {
    const bool Clear = Want[I + 3] < 128;
    AlphaAgrees = Got[I + 3] == (Clear ? 0 : 255);
    // Colours count only where Want is opaque, since transparent texels may hold any colour.
    for (int C = 0; C < 3 && !Clear; ++C) Max = std::max(Max, std::abs(int(Got[I + C]) - int(Want[I + C])));
  }
  return Max;
}

}  // namespace

TEST(TXDRealFiles, ConvertedPalettedTexturesSayWhatTheyHold) {
  // A 16-colour palette on one line through colour space, and an 8-bit
  // palette of 8 x 8 squares, the second with a transparent entry.
  Bytes Pal8 = Pal8Picture(16, 16), Pal8Clear = Pal8;
  // Every third texel becomes transparent, giving the palette a transparent entry.
  for (int I = 0; I < 16 * 16; I += 3) Pal8Clear[size_t(I) * 4 + 3] = 0;
  auto Pal8Data = [](const Bytes& Px) {
    // 1028 bytes of palette and count + 256 indices for 16x16.
    Bytes D(1028 + Px.size() / 4);
    EXPECT_TRUE(TXDProcess::EncodePal8(Px.data(), D.data(), 16, 16));
    return D;
  };
  Bytes Level1 = Pal8Data(Pal8);  // a further mip level as stored
  Level1.resize(Level1.size() + 4 + 64, 5);
  // DXT1 data that an earlier conversion left under the 4-bit palette flag,
  // their level size first (the fixture writes none where the flag is set).
  Bytes Left = {128, 0, 0, 0};
  // 16 x 16 / 2 = 128 bytes of DXT1 after the 4-byte size.
  Left.resize(4 + 128);
  EXPECT_TRUE(TXDProcess::CompressDXT1(Pal8.data(), Left.data() + 4, 16, 16));
  // Each case gives a source texture, the raster word expected after conversion and the colour
  // error allowed.
  struct Case {
    const char* Name;
    txdfix::TTex Tex;
    uint32_t Raster;
    int MaxError;  // in R, G or B by either decoder, against the picture before
  } Cases[] = {
      {"4-bit, one index a byte", {.Raster = 0x4500, .W = 16, .H = 16, .Depth = 4, .Comp = 0, .Data = Pal4Data(16, 16, false)},
       0x0200, 16},
      {"4-bit, packed", {.Raster = 0x4600, .W = 16, .H = 16, .Depth = 4, .Comp = 0, .Data = Pal4Data(16, 16, true)},
       0x0200, 16},
      {"8-bit", {.Raster = 0x2500, .W = 16, .H = 16, .Depth = 8, .Comp = 0, .Data = Pal8Data(Pal8)}, 0x0200, 6},
      {"8-bit with a transparent entry", {.Raster = 0x2500, .W = 16, .H = 16, .Depth = 8, .Comp = 0,
                                          .Data = Pal8Data(Pal8Clear)}, 0x0100, 6},
      {"8-bit with a mask name", {.Mask = "m", .Raster = 0x2500, .W = 16, .H = 16, .Depth = 8, .Comp = 0,
                                  .Data = Pal8Data(Pal8)}, 0x0100, 6},
      {"8-bit with stored mipmaps", {.Raster = 0xA500, .W = 16, .H = 16, .Depth = 8, .Mips = 2, .Comp = 0,
                                     .Data = Level1}, 0x0200, 6},
      {"8-bit with engine-made mipmaps", {.Raster = 0xB500, .W = 16, .H = 16, .Depth = 8, .Comp = 0,
                                          .Data = Pal8Data(Pal8)}, 0x9200, 6},
      {"DXT1 left with a 4-bit palette flag", {.Raster = 0x4500, .W = 16, .H = 16, .Data = Left}, 0x0200, 6},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto T = OpenBytes(txdfix::Dictionary({C.Tex, {.Name = "next", .Data = Bytes(8, 3)}}));
    // The picture before conversion is the reference for both readers.
    const Bytes Before = Decode(*T, 0);
    ASSERT_FALSE(Before.empty());
    ASSERT_TRUE(T->CompressTexture(0));
    const TTexture& R = T->Texture(0);
    EXPECT_EQ(R.RasterFormat, C.Raster) << std::hex << R.RasterFormat;
    EXPECT_EQ(R.Depth, 16);
    EXPECT_EQ(R.Compression, 1);
    // Conversion keeps level 0 only, whatever levels were stored.
    EXPECT_EQ(R.MipCount, 1);
    EXPECT_EQ(T->Texture(1).NameStr(), "next");
    bool Ok = false, Alpha = false;
    const Bytes Ours = Decode(*T, 0, &Ok);
    ASSERT_TRUE(Ok);
    EXPECT_LE(ColourError(Ours, Before, Alpha), C.MaxError);
    EXPECT_TRUE(Alpha);
    Bytes Theirs;
    // An independent reader going only by the raster word must get the same picture within the
    // same error.
    ASSERT_TRUE(ReadByRasterFormat(*T, 0, Theirs));
    EXPECT_LE(ColourError(Theirs, Before, Alpha), C.MaxError);
    EXPECT_TRUE(Alpha);
    // The bytes open as they are listed.
    EXPECT_EQ(OpenBytes(Mem(*T))->Texture(0).RasterFormat, C.Raster);
  }
}

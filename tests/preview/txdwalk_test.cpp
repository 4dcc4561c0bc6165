// The flat walk over dictionary bytes, the name list and the child-frame
// name rules: nothing here needs a GL context.
#include <gtest/gtest.h>

#include <random>

#include "dffDraw.h"
#include "dffTxd.h"
#include "modelfixture.h"
#include "txd.h"

using namespace modelfix;

namespace {

// The returned level pointers lie inside B's storage, as the random-bytes test checks. B must
// therefore outlive the result, which is why later cases keep their dictionaries in named locals
// and not temporaries.
std::vector<dffTxd::TTexture> Walk(const Bytes& B) { return dffTxd::WalkTextures(B.data(), B.size()); }

// Names keep the walk's order, so comparing with a list also checks the order in which textures
// were found.
std::vector<std::string> NamesOf(const std::vector<dffTxd::TTexture>& T) {
  std::vector<std::string> N;
  for (const auto& X : T) N.push_back(X.Name);
  return N;
}

// The walk reads textures only when the dictionary's header checks pass: a non-texture chunk at
// offset 28, a PS2 id on the first texture, no textures, or bytes cut off before the first texture
// header all yield nothing. A PS2 id on a later texture changes nothing, so both textures named
// "a" are still listed.
TEST(TxdWalk, HeaderChecksDecideWhetherAnythingIsRead) {
  Bytes Three = Dictionary({SolidDxt1("a", 1, 1, 1), SolidDxt1("b", 1, 1, 1), SolidDxt1("c", 1, 1, 1)}, 2);
  Bytes NotTexture = Three;
  NotTexture[28] = 20;  // the chunk at 28 is not a texture
  TTex Ps2 = SolidDxt1("a", 1, 1, 1);
  Ps2.Platform = dffTxd::PlatformPS2;
  Bytes Ps2Later = Dictionary({SolidDxt1("a", 1, 1, 1), Ps2});  // only the first texture's id counts
  struct {
    const char* Why;
    Bytes B;
    std::vector<std::string> Want;
  } Cases[] = {
      {"three textures, device id 2", Three, {"a", "b", "c"}},
      {"type at 28 is not 21", NotTexture, {}},
      {"first texture of the PS2", Dictionary({Ps2, SolidDxt1("b", 1, 1, 1)}), {}},
      {"PS2 id on a later texture", Ps2Later, {"a", "a"}},
      {"no textures", Dictionary({}), {}},
      {"empty", {}, {}},
      {"shorter than the first texture header", Bytes(Three.begin(), Three.begin() + 39), {}},
  };
  // Each case is compared as a whole name list, and the Why text labels a failure.
  for (const auto& C : Cases) EXPECT_EQ(NamesOf(Walk(C.B)), C.Want) << C.Why;
}

// Names and masks come back without their padding ("  wheel  " gives "wheel"). The mip count
// equals the number of stored levels, and each level halves both sides: 64 x 8, then 32 x 4, then
// 16 x 2.
TEST(TxdWalk, FieldsAndLevelsOfATexture) {
  TTex T = SolidDxt1("  wheel  ", 1, 2, 3, 64, 8);
  T.Mask = "wheelm ";
  T.AlphaWord = 0x00050001;
  T.Levels = {Bytes(256, 1), Bytes(64, 2), Bytes(32, 3)};
  Bytes B = Dictionary({T});
  auto Found = Walk(B);
  ASSERT_EQ(Found.size(), 1u);
  const auto& X = Found[0];
  EXPECT_EQ(X.Name, "wheel");
  EXPECT_EQ(X.Mask, "wheelm");
  EXPECT_EQ(X.HasAlpha, 1);  // the low half of the word
  EXPECT_EQ(X.Width, 64);
  EXPECT_EQ(X.Height, 8);
  EXPECT_EQ(X.Depth, 16);
  EXPECT_EQ(X.Compression, 1);
  EXPECT_EQ(X.Mips, 3);
  ASSERT_EQ(X.Levels.size(), 3u);
  const struct {
    int W, H;
    uint32_t Size;
    uint8_t Byte;
  } Want[] = {{64, 8, 256, 1}, {32, 4, 64, 2}, {16, 2, 32, 3}};
  for (size_t L = 0; L < 3; ++L) {
    EXPECT_EQ(X.Levels[L].Width, Want[L].W) << L;
    EXPECT_EQ(X.Levels[L].Height, Want[L].H) << L;
    EXPECT_EQ(X.Levels[L].DataSize, Want[L].Size) << L;
    EXPECT_EQ(X.Levels[L].Data[0], Want[L].Byte) << L;
  }
  // The texture's own Data and DataSize are those of the last level read, here the third, 16 x 2
  // level of 32 bytes.
  EXPECT_EQ(X.Data, X.Levels[2].Data);  // the last level read
  EXPECT_EQ(X.DataSize, 32u);
  // Palettes come before each level of an 8-bit texture.
  const Bytes PalBytes = Dictionary({Texture8("p", 2, 2, 9, 8, 7)});  // the walk points into it
  auto Pal = Walk(PalBytes);
  ASSERT_EQ(Pal.size(), 1u);
  ASSERT_EQ(Pal[0].Levels.size(), 1u);
  // The first palette byte is the 9 passed to Texture8. The only level holds one index byte per
  // pixel, 2 x 2 = 4 bytes.
  EXPECT_EQ(Pal[0].Palette[0], 9);
  EXPECT_EQ(Pal[0].Levels[0].DataSize, 4u);
  // Level sizes stop halving at 1.
  TTex Thin = SolidDxt1("thin", 1, 2, 3, 4, 4);
  Thin.Levels = {Bytes(8), Bytes(8), Bytes(8), Bytes(8)};
  const Bytes ThinBytes = Dictionary({Thin});
  auto T4 = Walk(ThinBytes);
  ASSERT_EQ(T4[0].Levels.size(), 4u);
  EXPECT_EQ(T4[0].Levels[3].Width, 1);
  EXPECT_EQ(T4[0].Levels[3].Height, 1);
}

// The names the texture classes list for the bytes; none when they refuse them.
std::vector<std::string> ClassNames(const Bytes& B) {
  std::vector<std::string> N;
  try {
    // When the archive constructor throws EReadError, the loop never runs and the list stays
    // empty. This is the list that the walk is compared with in the later tests.
    TTXDArchive Txd(std::make_unique<TMemoryStream>(B), false, 0);
    for (const auto& T : Txd.Textures) N.push_back(T.NameStr());
  } catch (const EReadError&) {
  }
  return N;
}

TEST(TxdWalk, ExtensionPayloadsAndStructSizesAreFollowed) {
  // Real dictionaries carry plug-in data in a texture's Extension and bytes
  // behind the last level inside its struct; one payload here even starts
  // like a texture chunk.
  TTex A = SolidDxt1("first", 1, 1, 1, 8, 8);
  // The first payload is 16 bytes of what looks like a chunk header and a word. The walk must step
  // over it by the extension's size and not read it as a texture.
  A.ExtPayload = TBuilder().U32(0x110).U32(4).U32(0x1003FFFF).U32(0).B;
  TTex B = Texture8("second", 4, 4, 7, 7, 7);
  // This payload starts with type 21 and a size of 400, as a texture chunk does. It sits inside
  // the extension, so the walk must not enter it.
  B.ExtPayload = TBuilder().U32(21).U32(400).U32(0x1003FFFF).Zeros(29).B;
  TTex C = Texture32("third", 2, 2, Bytes(16, 3));
  C.ExtShift = 6;
  C.ExtPayload = Bytes(40, 0xEE);
  TTex D = SolidDxt1("fourth", 1, 1, 1);
  D.Levels = {Bytes(8, 4), Bytes(8, 5)};
  // The three extra bytes after two levels leave the next texture unaligned. The fifth texture is
  // still found only if the walk follows the struct and extension sizes.
  D.ExtPayload = Bytes(3, 1);
  const Bytes Dict = Dictionary({A, B, C, D, SolidDxt1("fifth", 9, 9, 9)});
  const auto Found = Walk(Dict);
  const std::vector<std::string> Want = {"first", "second", "third", "fourth", "fifth"};
  EXPECT_EQ(NamesOf(Found), Want);
  // The walk and the archive classes must agree on the same five names.
  EXPECT_EQ(ClassNames(Dict), Want);
  ASSERT_EQ(Found.size(), 5u);
  EXPECT_EQ(Found[1].Levels.at(0).Palette[0], 7);
  EXPECT_EQ(Found[2].Levels.at(0).Data[0], 3);
  ASSERT_EQ(Found[3].Levels.size(), 2u);
  EXPECT_EQ(Found[3].Levels[1].Data[0], 5);
  // The fifth texture's single level shows the walk was back in step after the fourth texture's
  // odd payload.
  EXPECT_EQ(Found[4].Levels.size(), 1u);
}

TEST(TxdWalk, TexturesTheClassesCannotDecodeGetNoLevels) {
  // Kind copies a texture and overrides only its name, depth and compression, so each case differs
  // from SolidDxt1 in those fields alone.
  auto Kind = [](TTex T, const char* Name, uint8_t Depth, uint8_t Comp) {
    T.Name = Name;
    T.Depth = Depth;
    T.Comp = Comp;
    return T;
  };
  const TTex Dxt = SolidDxt1("x", 1, 2, 3);
  TTex Pal4 = Texture8("pal4", 4, 4, 1, 2, 3);
  Pal4.Raster = 0x4000;
  Pal4.Palettes = {Bytes(128, 0)};  // 32 colours, then one index a byte
  TTex Short = SolidDxt1("short", 1, 2, 3, 8, 8);
  // An 8 x 8 DXT1 image is 2 x 2 blocks of 8 bytes, so a single 8-byte level is too short and the
  // texture gets no layout.
  Short.Levels = {Bytes(8, 0)};  // an 8 x 8 DXT1 level needs 32 bytes
  const struct {
    TTex T;
    TPixelCodec Want;
  } Cases[] = {
      {Dxt, pcDXT1},
      {Kind(SolidDxt1("x", 1, 2, 3), "dxt3", 16, 3), pcNone},  // 8 bytes where DXT3 needs 16
      {Kind(Dxt, "dxt5", 16, 5), pcNone},
      {Kind(Dxt, "raw16", 16, 0), pcNone},
      {SaTexture(Dxt, "DXT5", 8), pcNone},
      {SaTexture(Dxt, "dxt1", 8), pcNone},  // the format text in another case
      {Pal4, pcPal4},
      {Short, pcNone},
      {Texture8("pal8", 4, 4, 1, 2, 3), pcPal8},
  };
  std::vector<TTex> All;
  for (const auto& C : Cases) All.push_back(C.T);
  const Bytes Dict = Dictionary(All);
  const auto Found = Walk(Dict);
  ASSERT_EQ(Found.size(), std::size(Cases));
  for (size_t I = 0; I < Found.size(); ++I) {
    EXPECT_EQ(Found[I].Layout, Cases[I].Want) << Found[I].Name;
    // Undecodable textures get no levels. pcPal4 still gets its layout but also no levels, so it
    // is excluded here along with pcNone.
    const bool Levels = Cases[I].Want != pcNone && Cases[I].Want != pcPal4;
    EXPECT_EQ(Found[I].Levels.size(), Levels ? 1u : 0u) << Found[I].Name;
  }
  // Textures the walk cannot decode are still listed, in the same order as the archive classes
  // list them.
  EXPECT_EQ(NamesOf(Found), ClassNames(Dict));
}

TEST(TxdWalk, SaTexturesAreReadAsTheTexturePaneReadsThem) {
  // The two DXT1 textures differ only in the last SaTexture argument, 8 against 9, and that alone
  // decides HasDXT1Alpha below.
  TTex Dxt1 = SaTexture(SolidDxt1("dxt1", 1, 2, 3, 8, 8), "DXT1", 8);
  TTex Dxt1a = SaTexture(SolidDxt1("dxt1a", 1, 2, 3, 8, 8), "DXT1", 9);
  TTex Dxt3 = SolidDxt1("dxt3", 1, 2, 3, 8, 8);
  // An 8 x 8 DXT3 image is 2 x 2 blocks of 16 bytes, so this level is the full 64 bytes.
  Dxt3.Levels = {Bytes(64, 1)};
  Dxt3 = SaTexture(Dxt3, "DXT3", 9);
  TTex Rgba = SaTexture(Texture32("rgba", 4, 4, Bytes(64, 2)), "\x15", 1);
  Rgba.Raster = 0x500;
  // The third argument gives the dictionary a different version word from the default used by the
  // earlier tests. Under it the format text and the last SaTexture argument decide the layout.
  const auto Found = Walk(Dictionary({Dxt1, Dxt1a, Dxt3, Rgba}, 0, 0x1803FFFF));
  ASSERT_EQ(Found.size(), 4u);
  const struct {
    TPixelCodec Layout;
    bool Alpha;
  } Want[] = {{pcDXT1, false}, {pcDXT1, true}, {pcDXT3, true}, {pc32Bit, true}};
  for (size_t I = 0; I < 4; ++I) {
    EXPECT_EQ(Found[I].Layout, Want[I].Layout) << Found[I].Name;
    EXPECT_EQ(Found[I].Levels.size(), 1u) << Found[I].Name;
    if (Want[I].Layout == pcDXT1) {
      EXPECT_EQ(dffTxd::HasDXT1Alpha(Found[I]), Want[I].Alpha) << Found[I].Name;
    }
  }
  // III and VC: the alpha flag, or a raster format that says 1-bit alpha.
  TTex Flag = SolidDxt1("flag", 1, 2, 3), R1555 = SolidDxt1("r1555", 1, 2, 3), Opaque = SolidDxt1("opaque", 1, 2, 3);
  Flag.AlphaWord = 1;
  R1555.Raster = 0x8100;
  // These dictionaries use the default version, so alpha here comes from AlphaWord or the raster
  // word and not from SaTexture fields.
  const auto Old = Walk(Dictionary({Flag, R1555, Opaque}));
  ASSERT_EQ(Old.size(), 3u);
  EXPECT_TRUE(dffTxd::HasDXT1Alpha(Old[0]));
  EXPECT_TRUE(dffTxd::HasDXT1Alpha(Old[1]));
  EXPECT_FALSE(dffTxd::HasDXT1Alpha(Old[2]));
}

TEST(TxdWalk, DamagedDictionariesListWhatTheTextureClassesList) {
  // kAny means "do not check the level count" for damaged inputs where only agreement with the
  // archive classes matters.
  constexpr size_t kAny = ~size_t(0);  // as the texture classes take a cut dictionary
  Bytes Two = Dictionary({SolidDxt1("a", 1, 1, 1, 8, 8), SolidDxt1("b", 1, 1, 1, 8, 8)});
  // Two has 28 bytes before the first texture, 12 trailing bytes, and two textures of equal length
  // in between. Half the middle is one texture, so this is the offset where the second one starts.
  const size_t SecondHeader = 28 + (Two.size() - 28 - 12) / 2;
  Bytes Lying = Dictionary({SolidDxt1("huge", 1, 1, 1)});
  // These four bytes, 112 bytes into the first texture, hold its first level's size, set to a
  // value far past the end. The walk then keeps the texture but reads none of its levels.
  Lying[28 + 112] = 0xF0, Lying[28 + 113] = 0xFF, Lying[28 + 114] = 0xFF, Lying[28 + 115] = 0xFF;
  Bytes ManyMips = Dictionary({SolidDxt1("m", 1, 1, 1)});
  ManyMips[28 + 109] = 255;  // 255 levels claimed, one stored
  Bytes Count = Dictionary({SolidDxt1("a", 1, 1, 1)});
  Count[24] = 0xFF, Count[25] = 0xFF;  // 65535 textures claimed
  Bytes BigStruct = Dictionary({SolidDxt1("a", 1, 1, 1), SolidDxt1("b", 1, 1, 1)});
  BigStruct[28 + 16] = 0xFF, BigStruct[28 + 17] = 0xFF;  // the first struct claims 64 kB
  struct {
    const char* Why;
    Bytes B;
    size_t LastLevels;
  } Cases[] = {
      {"whole", Two, 1},
      {"cut in the second header", Bytes(Two.begin(), Two.begin() + SecondHeader + 50), kAny},
      {"cut in the second level", Bytes(Two.begin(), Two.begin() + SecondHeader + 112 + 10), kAny},
      {"cut before the trailing extension", Bytes(Two.begin(), Two.end() - 12), kAny},
      {"level size past the end", Lying, 0},
      {"more levels claimed than stored", ManyMips, 1},
      {"more textures claimed than stored", Count, kAny},
      {"struct past the end", BigStruct, kAny},
  };
  for (const auto& C : Cases) {
    auto Found = Walk(C.B);
    // For each damage the walk lists exactly the names the archive classes list, neither more nor
    // fewer.
    EXPECT_EQ(NamesOf(Found), ClassNames(C.B)) << C.Why;
    if (C.LastLevels != kAny) {
      ASSERT_FALSE(Found.empty()) << C.Why;
      EXPECT_EQ(Found.back().Levels.size(), C.LastLevels) << C.Why;
    }
  }
}

TEST(TxdWalk, RandomBytesAndFlippedBitsReadNothingOutside) {
  // Under the sanitizers a read outside the bytes fails the test.
  Bytes Base = Dictionary({SolidDxt1("a", 1, 1, 1, 8, 8), Texture8("p", 4, 4, 1, 2, 3), Texture32("t", 2, 2, Bytes(16, 5))});
  // A fixed seed makes every run try the same 2000 damaged inputs.
  std::mt19937 Rng(12);
  for (int Round = 0; Round < 2000; ++Round) {
    Bytes B = Base;
    // Round % 6 makes each round flip between 1 and 6 random bits.
    for (int F = 0; F < 1 + Round % 6; ++F) B[Rng() % B.size()] ^= uint8_t(1u << (Rng() % 8));
    // The bytes are then cut to a random length from 0 up to the whole.
    B.resize(Rng() % (B.size() + 1));
    // After a shrinking resize B keeps its old capacity, so a read past its size could still land
    // in owned memory. A fresh copy of exactly this size lets the sanitizers catch it.
    Bytes Exact(B.begin(), B.end());  // no slack behind the bytes
    for (const auto& T : dffTxd::WalkTextures(Exact.data(), Exact.size()))
      for (const auto& L : T.Levels) {
        ASSERT_GE(L.Data, Exact.data());
        ASSERT_LE(L.Data + L.DataSize, Exact.data() + Exact.size());
      }
  }
}

// Find only works after Sort. It matches whole names in any case: "bod" and the empty name find
// nothing, while "BODY" finds index 1.
TEST(TxdNames, FoundInAnyCaseBySortedSearch) {
  dffTxd::TNameList N;
  N.Add("Wheel", 0);
  N.Add("body", 1);
  N.Add("ALPHA", 2);
  N.Add("wheel", 3);  // the same name again: one of the two is found
  N.Sort();
  EXPECT_EQ(N.Find("wheel") == 0 || N.Find("wheel") == 3, true);
  EXPECT_EQ(N.Find("BODY"), 1);
  EXPECT_EQ(N.Find("alpha"), 2);
  EXPECT_EQ(N.Find("bod"), -1);
  EXPECT_EQ(N.Find(""), -1);
  EXPECT_EQ(N.Find("zzz"), -1);
}

// Case matters in these rules: "door_lf_dam" and "ColMesh" are skipped, but "chassis_DAM" and
// "col_mesh" are drawn. An "_L" followed by 1 to 9 skips the child, while "_L0" or "_Lx" draws it
// unmoved. Very short names such as "", "Co", "_L" and "am" are drawn.
TEST(ChildFrames, NamesDecideWhetherAndWhereAChildIsDrawn) {
  struct {
    const char* Name;
    TChildDraw Want;
  } Cases[] = {
      {"door_lf_ok", cdDraw},    {"door_lf_dam", cdSkip}, {"bump_ama", cdSkip},     {"chassis_vlo", cdSkip},
      {"chassis_DAM", cdDraw},   {"wheel_L1", cdSkip},    {"wheel_l9", cdSkip},     {"wheel_L0", cdDrawUnmoved},
      {"wheel_Lx", cdDrawUnmoved}, {"ColMesh", cdSkip},   {"col_mesh", cdDraw},     {"Col_L0", cdDrawUnmoved},
      {"Col_L2", cdSkip},        {"Co", cdDraw},          {"_L", cdDraw},           {"", cdDraw},
      {"am", cdDraw},            {"_L5", cdSkip},         {"door_lf", cdDrawUnmoved},
  };
  for (const auto& C : Cases) EXPECT_EQ(ChildDrawOf(C.Name), C.Want) << C.Name;
}

}  // namespace

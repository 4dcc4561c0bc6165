// The flat walk over dictionary bytes, the name list and the child-frame
// name rules: nothing here needs a GL context.
#include <gtest/gtest.h>

#include <random>

#include "dffDraw.h"
#include "dffTxd.h"
#include "modelfixture.h"

using namespace modelfix;

namespace {

std::vector<dffTxd::TTexture> Walk(const Bytes& B) { return dffTxd::WalkTextures(B.data(), B.size()); }

std::vector<std::string> NamesOf(const std::vector<dffTxd::TTexture>& T) {
  std::vector<std::string> N;
  for (const auto& X : T) N.push_back(X.Name);
  return N;
}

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
  for (const auto& C : Cases) EXPECT_EQ(NamesOf(Walk(C.B)), C.Want) << C.Why;
}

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
  EXPECT_EQ(X.Data, X.Levels[2].Data);  // the last level read
  EXPECT_EQ(X.DataSize, 32u);
  // Palettes come before each level of an 8-bit texture.
  const Bytes PalBytes = Dictionary({Texture8("p", 2, 2, 9, 8, 7)});  // the walk points into it
  auto Pal = Walk(PalBytes);
  ASSERT_EQ(Pal.size(), 1u);
  ASSERT_EQ(Pal[0].Levels.size(), 1u);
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

TEST(TxdWalk, ExtensionHeaderTwoBytesOffIsPickedUp) {
  struct {
    int Shift;
    bool SecondFound;
  } Cases[] = {{0, true}, {2, true}, {-2, true}, {4, false}, {-4, false}};
  for (const auto& C : Cases) {
    TTex First = SolidDxt1("first", 1, 1, 1);
    First.ExtShift = C.Shift;
    auto Found = Walk(Dictionary({First, SolidDxt1("second", 1, 1, 1)}));
    ASSERT_EQ(Found.size(), 2u) << C.Shift;
    EXPECT_EQ(Found[1].Name == "second", C.SecondFound) << C.Shift;
  }
}

TEST(TxdWalk, CutAndLyingDictionariesEndTheWalkInsideTheBytes) {
  constexpr size_t kAny = ~size_t(0);  // whatever the bytes behind the level make of it
  Bytes Two = Dictionary({SolidDxt1("a", 1, 1, 1, 8, 8), SolidDxt1("b", 1, 1, 1, 8, 8)});
  const size_t SecondHeader = 28 + (Two.size() - 28 - 12) / 2;
  TTex Huge = SolidDxt1("huge", 1, 1, 1);
  Bytes Lying = Dictionary({Huge});
  Lying[28 + 112] = 0xF0, Lying[28 + 113] = 0xFF, Lying[28 + 114] = 0xFF, Lying[28 + 115] = 0xFF;
  Bytes ManyMips = Dictionary({SolidDxt1("m", 1, 1, 1)});
  ManyMips[28 + 109] = 255;  // 255 levels claimed, one stored
  Bytes Count = Dictionary({SolidDxt1("a", 1, 1, 1)});
  Count[24] = 0xFF, Count[25] = 0xFF;  // 65535 textures claimed
  struct {
    const char* Why;
    Bytes B;
    std::vector<std::string> Names;
    size_t LastLevels;
  } Cases[] = {
      {"whole", Two, {"a", "b"}, 1},
      {"cut in the second header", Bytes(Two.begin(), Two.begin() + SecondHeader + 50), {"a"}, 1},
      {"cut in the second level", Bytes(Two.begin(), Two.begin() + SecondHeader + 112 + 10), {"a", "b"}, 0},
      {"cut before the level size", Bytes(Two.begin(), Two.begin() + SecondHeader + 113), {"a", "b"}, 0},
      {"level size past the end", Lying, {"huge"}, 0},
      {"more levels claimed than stored", ManyMips, {"m"}, kAny},
      {"more textures claimed than stored", Count, {"a"}, 1},
  };
  for (const auto& C : Cases) {
    auto Found = Walk(C.B);
    EXPECT_EQ(NamesOf(Found), C.Names) << C.Why;
    if (!Found.empty() && C.LastLevels != kAny) {
      EXPECT_EQ(Found.back().Levels.size(), C.LastLevels) << C.Why;
    }
  }
}

TEST(TxdWalk, RandomBytesAndFlippedBitsReadNothingOutside) {
  // Under the sanitizers a read outside the bytes fails the test.
  Bytes Base = Dictionary({SolidDxt1("a", 1, 1, 1, 8, 8), Texture8("p", 4, 4, 1, 2, 3), Texture32("t", 2, 2, Bytes(16, 5))});
  std::mt19937 Rng(12);
  for (int Round = 0; Round < 2000; ++Round) {
    Bytes B = Base;
    for (int F = 0; F < 1 + Round % 6; ++F) B[Rng() % B.size()] ^= uint8_t(1u << (Rng() % 8));
    B.resize(Rng() % (B.size() + 1));
    Bytes Exact(B.begin(), B.end());  // no slack behind the bytes
    for (const auto& T : dffTxd::WalkTextures(Exact.data(), Exact.size()))
      for (const auto& L : T.Levels) {
        ASSERT_GE(L.Data, Exact.data());
        ASSERT_LE(L.Data + L.DataSize, Exact.data() + Exact.size());
      }
  }
}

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

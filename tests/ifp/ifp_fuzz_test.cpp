// Damaged packages: every truncation and random bit flips of the fixtures
// either load or fail with EInvalidIFPFormat (leaving the pack empty); what
// loads saves, and the saved bytes load and save again unchanged.
#include <gtest/gtest.h>

#include <random>

#include "ifpbytes.h"
#include "ifptypes.h"

using namespace ifptest;

namespace {

// Loads B; returns whether it loaded.
bool CheckOne(const Bytes& B) {
  TAnimPack P;
  try {
    Load(P, B);
  } catch (const EInvalidIFPFormat&) {
    EXPECT_EQ(P.Count, 0);
    EXPECT_TRUE(P.Anims.empty());
    return false;
  }
  EXPECT_EQ(P.Count, static_cast<int32_t>(P.Anims.size()));
  const Bytes Out = Save(P);
  TAnimPack R;
  Load(R, Out);
  EXPECT_EQ(R.Count, P.Count);
  EXPECT_EQ(Save(R), Out);
  return true;
}

void Truncations(const Bytes& Fixture) {
  ASSERT_TRUE(CheckOne(Fixture));
  int Loaded = 0;
  for (size_t Len = 0; Len < Fixture.size(); ++Len) {
    SCOPED_TRACE(Len);
    if (CheckOne(Bytes(Fixture.begin(), Fixture.begin() + static_cast<std::ptrdiff_t>(Len)))) ++Loaded;
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(Loaded, 0);
}

void BitFlips(const Bytes& Fixture, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  int Loaded = 0;
  const int Rounds = 4000;
  for (int Round = 0; Round < Rounds; ++Round) {
    Bytes B = Fixture;
    const int Flips = 1 + static_cast<int>(Rng() % 4);
    for (int I = 0; I < Flips; ++I) {
      const size_t Bit = Rng() % (B.size() * 8);
      B[Bit / 8] ^= static_cast<uint8_t>(1u << (Bit % 8));
    }
    SCOPED_TRACE(Round);
    if (CheckOne(B)) ++Loaded;
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(Loaded, 0);
  EXPECT_LT(Loaded, Rounds);
}

}  // namespace

TEST(IfpDamaged, Truncations) {
  Truncations(UnsortedFixture());
  Truncations(RichFixture());
}

TEST(IfpDamaged, BitFlips) {
  BitFlips(UnsortedFixture(), 11);
  BitFlips(RichFixture(), 12);
}

// Sizes and counts set to large values one field at a time.
TEST(IfpDamaged, LargeWords) {
  const Bytes F = RichFixture();
  for (size_t At = 0; At + 4 <= F.size(); At += 4) {
    for (uint32_t V : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00100000u}) {
      Bytes B = F;
      testutil::Put32(B, At, V);
      SCOPED_TRACE(At);
      CheckOne(B);
      if (testing::Test::HasFailure()) return;
    }
  }
}

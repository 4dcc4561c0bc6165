// Damaged files: every truncation and random bit flips of each fixture either
// load or fail with EInvalidGXTFormat; what loads saves and reloads the same.
#include <gtest/gtest.h>

#include <random>

#include "gxt.h"
#include "gxtbytes.h"

using namespace gxttest;

namespace {

template <class TDoc>
std::string Dump(const TDoc& G);

template <>
std::string Dump(const TGXT& G) {
  std::string S;
  for (const auto& E : G.Entries) S += E.KeyStr() + '=' + E.Text + '\n';
  return S;
}

template <class TDoc>
std::string DumpTables(const TDoc& G) {
  std::string S;
  for (int T = 0; T < G.TableCount; ++T) {
    S += '[' + G.GetTableHeader(T).NameStr() + "]\n";
    for (const auto& E : G.Tables[static_cast<size_t>(T)]) {
      if constexpr (std::is_same_v<TDoc, TGXT3>) S += E.KeyHex();
      else S += E.KeyStr();
      S += '=' + E.Text + '\n';
    }
  }
  return S;
}

template <>
std::string Dump(const TGXT2& G) { return DumpTables(G); }
template <>
std::string Dump(const TGXT3& G) { return DumpTables(G); }

// Loads B; when it loads, saving and loading again must keep the contents
// and a second save must give the same bytes. Returns whether B loaded.
template <class TDoc>
bool CheckOne(const Bytes& B) {
  TDoc G;
  try {
    Load(G, B);
  } catch (const EInvalidGXTFormat&) {
    return false;
  }
  const Bytes Out = Save(G);
  TDoc R;
  Load(R, Out);
  EXPECT_EQ(Dump(R), Dump(G));
  EXPECT_EQ(Save(R), Out);
  return true;
}

template <class TDoc>
void Truncations(const Bytes& Fixture) {
  ASSERT_TRUE(CheckOne<TDoc>(Fixture));
  for (size_t Len = 0; Len < Fixture.size(); ++Len) {
    SCOPED_TRACE(Len);
    CheckOne<TDoc>(Bytes(Fixture.begin(), Fixture.begin() + static_cast<std::ptrdiff_t>(Len)));
    if (testing::Test::HasFailure()) return;
  }
}

template <class TDoc>
void BitFlips(const Bytes& Fixture, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  int Loaded = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    Bytes B = Fixture;
    const int Flips = 1 + static_cast<int>(Rng() % 4);
    for (int I = 0; I < Flips; ++I) {
      const size_t Bit = Rng() % (B.size() * 8);
      B[Bit / 8] ^= static_cast<uint8_t>(1u << (Bit % 8));
    }
    SCOPED_TRACE(Round);
    if (CheckOne<TDoc>(B)) ++Loaded;
    if (testing::Test::HasFailure()) return;
  }
  // Flips in the texts keep the file readable: both outcomes are exercised.
  EXPECT_GT(Loaded, 0);
  EXPECT_LT(Loaded, 3000);
}

}  // namespace

TEST(GxtDamaged, Layout1) {
  Truncations<TGXT>(Layout1Fixture());
  BitFlips<TGXT>(Layout1Fixture(), 1);
}

TEST(GxtDamaged, Layout2) {
  Truncations<TGXT2>(Layout2Fixture());
  BitFlips<TGXT2>(Layout2Fixture(), 2);
}

TEST(GxtDamaged, Layout3) {
  Truncations<TGXT3>(Layout3Fixture());
  BitFlips<TGXT3>(Layout3Fixture(), 3);
}

// Random bytes behind each signature.
TEST(GxtDamaged, RandomBodies) {
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 600; ++Round) {
    Bytes B(8 + Rng() % 120);
    for (auto& X : B) X = static_cast<uint8_t>(Rng() % 4 == 0 ? Rng() : Rng() % 24);
    switch (Round % 3) {
      case 0: CheckOne<TGXT>(B); break;
      case 1: CheckOne<TGXT2>(B); break;
      default: CheckOne<TGXT3>(B); break;
    }
    if (testing::Test::HasFailure()) return;
  }
}

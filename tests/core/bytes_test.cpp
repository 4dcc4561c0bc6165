/*
 * Tests the little-endian readers of TByteView and TByteCursor, the Put writers that store words,
 * and the ini trimming helpers. Every view test reads the shared twelve-byte kWords buffer.
 * PastEnd turns a read into the message of its EReadError, so each out-of-range read is checked
 * against one fixed text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bytes.h"
#include "inifile.h"

namespace {

// Twelve bytes laid out so that reads at offsets 0, 4, 6, 8 and 10 land on the known values the
// tests expect, stored low byte first.
const std::vector<uint8_t> kWords = {0x44, 0x33, 0x22, 0x11, 0xEF, 0xBE, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF};

// The one message every read past the end gives, whatever reads it.
std::string PastEnd(const std::function<void()>& Read) {
  // Only EReadError is caught, so any other exception fails the test; a read that returns normally
  // yields "no error", which never matches the wanted message.
  try {
    Read();
  } catch (const EReadError& E) {
    return E.what();
  }
  return "no error";
}

}  // namespace

TEST(ByteView, ReadsLittleEndianWordsAtAnOffset) {
  const TByteView V(kWords);
  EXPECT_EQ(V.U32(0), 0x11223344u);
  EXPECT_EQ(V.U16(4), 0xBEEF);
  EXPECT_EQ(V.U8(4), 0xEF);
  EXPECT_EQ(V.F32(6), 1.0f);
  EXPECT_EQ(V.I16(10), -2);
  // The read at 8 spans the float's upper half and the i16: bytes 80 3F FE FF, low byte first,
  // give 0xFFFE3F80, a negative int32.
  EXPECT_EQ(V.I32(8), int32_t(0xFFFE3F80));
  // Offsets in a sub view count from its own start, so offset 0 here is byte 4 of the whole
  // buffer.
  EXPECT_EQ(V.Sub(4, 2).U16(0), 0xBEEF);
}

TEST(ByteView, EveryReadPastTheEndIsOneErrorWithOneMessage) {
  const TByteView V(kWords);
  const std::string Want = "A read went past the end of the data";
  // With Huge, offset plus count overflows size_t, so the bounds check must catch a wrapped sum
  // rather than compare it.
  const size_t Huge = std::numeric_limits<size_t>::max();
  struct TCase {
    const char* What;
    std::function<void()> Read;
  } Cases[] = {
      {"u8 at the end", [&] { V.U8(12); }},
      {"u16 over the end", [&] { V.U16(11); }},
      {"u32 over the end", [&] { V.U32(9); }},
      {"f32 far past", [&] { V.F32(1000); }},
      {"bytes whose count wraps around", [&] { V.Bytes(4, Huge); }},
      {"offset that wraps around", [&] { V.U32(Huge - 1); }},
      {"sub view past the end", [&] { V.Sub(8, 5); }},
      {"empty view", [] { TByteView().U8(0); }},
  };
  for (const TCase& C : Cases) EXPECT_EQ(PastEnd(C.Read), Want) << C.What;
  // A zero-byte range starting exactly at the end is inside the view; one byte further is not.
  EXPECT_TRUE(V.Has(12, 0));
  EXPECT_FALSE(V.Has(13, 0));
}

TEST(ByteCursor, ReadsInTurnAndStopsAtTheEnd) {
  TByteCursor C{TByteView(kWords)};
  EXPECT_EQ(C.U32(), 0x11223344u);
  EXPECT_EQ(C.U16(), 0xBEEF);
  EXPECT_EQ(C.F32(), 1.0f);
  // 4 + 2 + 4 bytes read gives position 10, leaving 2 of the 12.
  EXPECT_EQ(C.Position(), 10u);
  EXPECT_EQ(C.Remaining(), 2u);
  // A read that does not fit leaves the cursor where it was.
  EXPECT_THROW(C.U32(), EReadError);
  EXPECT_EQ(C.Position(), 10u);
  // Skip past the end throws too, and the i16 read that follows still starts at 10, so the failed
  // skip did not move the cursor.
  EXPECT_THROW(C.Skip(3), EReadError);
  EXPECT_EQ(C.I16(), -2);
  EXPECT_EQ(C.Remaining(), 0u);
}

TEST(ByteView, PutWordsAreReadBackAsWritten) {
  std::vector<uint8_t> B(10, 0xAA);
  PutU32(B.data(), 0xDEADBEEF);
  PutU16(B.data() + 4, 0x1234);
  PutF32(B.data() + 6, -2.5f);
  EXPECT_EQ(B, (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE, 0x34, 0x12, 0x00, 0x00, 0x20, 0xC0}));
  EXPECT_EQ(TByteView(B).F32(6), -2.5f);
}

TEST(Trim, BytesUpToSpaceGoAtBothEndsOthersStay) {
  struct {
    std::string In, Want;
  } Cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {std::string("\0 a b \x1F", 7), "a b"},
      {"\xA0name\xA0", "\xA0name\xA0"},  // bytes above 0x7F are no blanks
      {"\x20\x21", "\x21"},
  };
  for (const auto& C : Cases) {
    // Trim and TrimView must agree: bytes 0x00 to 0x20 go at both ends, inner ones stay, and 0x21
    // and bytes above 0x7F are kept.
    EXPECT_EQ(ini::Trim(C.In), C.Want);
    EXPECT_EQ(ini::TrimView(C.In), C.Want);
  }
}

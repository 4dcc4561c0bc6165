#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stream.h"
#include "testutil.h"

using testutil::TempDir;

TEST(MemoryStream, ExactReadsRaiseWhenShort) {
  TMemoryStream M;
  M.WriteU32(0x11223344);
  M.WriteU16(0xBEEF);
  EXPECT_EQ(M.GetSize(), 6);
  M.SetPosition(0);
  EXPECT_EQ(M.ReadU32(), 0x11223344u);
  EXPECT_EQ(M.ReadU16(), 0xBEEF);
  EXPECT_THROW(M.ReadU8(), EReadError);
  M.SetPosition(2);
  uint8_t Buf[8];
  EXPECT_EQ(M.Read(Buf, 8), 4);  // plain Read may be short
}

TEST(MemoryStream, LittleEndianLayoutAndSetSize) {
  TMemoryStream M;
  M.WriteU32(0x01020304);
  M.WriteF32(1.0f);
  std::vector<uint8_t> Want = {4, 3, 2, 1, 0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(M.Bytes(), Want);
  M.SetSize(12);
  EXPECT_EQ(M.Bytes()[11], 0);
  M.SetSize(2);
  EXPECT_EQ(M.GetPosition(), 2);  // clamped
  EXPECT_EQ(M.Remaining(), 0);
}

TEST(MemoryStream, HugeRequestedSizesFailWithoutAllocating) {
  TMemoryStream M;
  M.WriteZeros(10);
  M.SetPosition(0);
  EXPECT_THROW(M.ReadString(int64_t(1) << 40), EReadError);
  EXPECT_THROW(M.ReadBytes(-1), EReadError);
  EXPECT_THROW(M.Require(11), EReadError);
  EXPECT_NO_THROW(M.Require(10));
}

TEST(MemoryStream, SeekPastEndThenWriteFillsWithZeros) {
  TMemoryStream M;
  M.Seek(5, soBeginning);
  M.WriteU8(7);
  ASSERT_EQ(M.GetSize(), 6);
  EXPECT_EQ(M.Bytes()[0], 0);
  EXPECT_EQ(M.Bytes()[5], 7);
  EXPECT_THROW(M.Seek(-1, soBeginning), EStreamError);
}

TEST(FileStream, CreateOpenAndErrors) {
  TempDir D;
  std::string P = D.File("a.bin");
  EXPECT_THROW(TFileStream(P, fmOpenRead), EFOpenError);
  {
    TFileStream F(P, fmCreate);
    F.WriteString("hello");
    EXPECT_EQ(F.GetSize(), 5);
  }
  {
    TFileStream F(P, fmOpenReadWrite | fmShareDenyNone);
    EXPECT_EQ(F.ReadString(5), "hello");
    EXPECT_THROW(F.ReadU8(), EReadError);
    F.SetSize(2);
    EXPECT_EQ(F.GetPosition(), 2);
    EXPECT_EQ(F.GetSize(), 2);
    F.SetSize(4096);  // grows with zeros
    F.SetPosition(100);
    EXPECT_EQ(F.ReadU8(), 0);
  }
  EXPECT_THROW(TFileStream(D.File("no/such/dir/x"), fmCreate), EFCreateError);
  EXPECT_THROW(TFileStream(D.Path(), fmOpenRead), EFOpenError);
  try {
    TFileStream F(D.File("missing"), fmOpenRead);
  } catch (const EFOpenError& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Cannot open file \"" + D.File("missing") + "\". ", 0), 0u);
  }
}

TEST(FileStream, TwoStreamsOnOneFileSeeEachOthersWrites) {
  TempDir D;
  std::string P = D.File("shared.bin");
  TFileStream A(P, fmCreate);
  TFileStream B(P, fmOpenReadWrite | fmShareDenyNone);
  A.WriteU32(42);
  EXPECT_EQ(B.GetSize(), 4);
  EXPECT_EQ(B.ReadU32(), 42u);
  EXPECT_TRUE(A.Identity() == B.Identity());
}

TEST(FileStream, ReadOnlyFilesOpenForReading) {
  TempDir D;
  std::string P = D.File("ro.bin");
  testutil::WriteFile(P, {1, 2, 3});
  ::chmod(P.c_str(), 0444);
  TFileStream F(P, fmOpenRead);
  EXPECT_EQ(F.ReadU8(), 1);
  EXPECT_THROW(F.WriteU8(9), EWriteError);
}

TEST(FileStream, CopyFromBetweenKindsOfStreams) {
  TempDir D;
  auto Data = testutil::RandomBytes(3 * 1024 * 1024 + 17, 1);
  TMemoryStream Src(Data);
  Src.SetPosition(99);
  TFileStream F(D.File("c.bin"), fmCreate);
  F.WriteU8(0xAA);
  EXPECT_EQ(F.CopyFrom(Src, 0), static_cast<int64_t>(Data.size()));  // 0 = whole source from its start
  EXPECT_EQ(F.GetSize(), static_cast<int64_t>(Data.size()) + 1);

  // file to file (kernel copy), a part from the middle
  TFileStream G(D.File("d.bin"), fmCreate);
  F.SetPosition(1 + 1000);
  G.CopyFrom(F, 5000);
  EXPECT_EQ(G.GetPosition(), 5000);
  EXPECT_EQ(F.GetPosition(), 1 + 1000 + 5000);
  auto Out = testutil::ReadFile(D.File("d.bin"));
  EXPECT_TRUE(std::equal(Out.begin(), Out.end(), Data.begin() + 1000));

  // short source raises the read error
  TMemoryStream Small(std::vector<uint8_t>(10, 1));
  Small.SetPosition(5);
  EXPECT_THROW(G.CopyFrom(Small, 6), EReadError);
  F.SetPosition(F.GetSize() - 3);
  EXPECT_THROW(G.CopyFrom(F, 4), EReadError);
}

TEST(FileStream, CopyWithinOneFile) {
  TempDir D;
  TFileStream F(D.File("e.bin"), fmCreate);
  auto Data = testutil::RandomBytes(10000, 2);
  F.WriteBuffer(Data.data(), 10000);
  TFileStream Same(D.File("e.bin"), fmOpenReadWrite);
  Same.SetPosition(0);
  F.SetPosition(20000);
  F.CopyFrom(Same, 10000);
  auto Out = testutil::ReadFile(D.File("e.bin"));
  ASSERT_EQ(Out.size(), 30000u);
  EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Out.begin() + 20000));

  // Overlapping ranges of one file through two streams: the bytes arrive intact.
  Same.SetPosition(20000);
  F.SetPosition(25000);
  F.CopyFrom(Same, 10000);
  Out = testutil::ReadFile(D.File("e.bin"));
  ASSERT_EQ(Out.size(), 35000u);
  EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Out.begin() + 25000));
  EXPECT_TRUE(std::equal(Data.begin(), Data.begin() + 5000, Out.begin() + 20000));
}

TEST(FileIdentity, LinksNameTheSameFile) {
  TempDir D;
  std::string P = D.File("x");
  testutil::WriteFile(P, {1});
  ASSERT_EQ(::link(P.c_str(), D.File("hard").c_str()), 0);
  ASSERT_EQ(::symlink(P.c_str(), D.File("soft").c_str()), 0);
  testutil::WriteFile(D.File("other"), {1});
  EXPECT_TRUE(SameFile(P, D.File("hard")));
  EXPECT_TRUE(SameFile(P, D.File("soft")));
  EXPECT_FALSE(SameFile(P, D.File("other")));
  EXPECT_FALSE(SameFile(P, D.File("absent")));
  EXPECT_EQ(FileSizeOf(P), 1);
  EXPECT_EQ(FileSizeOf(D.File("absent")), -1);
}

TEST(FileStream, NoFollowRefusesASymlink) {
  TempDir D;
  std::string Target = D.File("target");
  testutil::WriteFile(Target, {1, 2, 3});
  ASSERT_EQ(::symlink(Target.c_str(), D.File("link").c_str()), 0);
  EXPECT_THROW(TFileStream(D.File("link"), fmCreate | fmNoFollow), EFCreateError);
  EXPECT_EQ(testutil::ReadFile(Target).size(), 3u);  // not emptied through the link
  TFileStream F(D.File("plain"), fmCreate | fmNoFollow);
  EXPECT_EQ(F.GetSize(), 0);
}

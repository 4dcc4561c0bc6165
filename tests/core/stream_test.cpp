/*
 * Exercises the stream classes from the outside: TMemoryStream's exact-size reads, little-endian
 * layout and resizing, and TFileStream's open modes, error messages, size changes, copying,
 * identity and advisory locks. Exact reads (ReadU8 to ReadU32, ReadString, ReadBytes, Require)
 * either deliver every byte asked for or throw EReadError, while a plain Read may return fewer.
 * Write failures are driven through several write paths at once, under a file size limit and on
 * /dev/full, so each path must report the file name and the system's reason in the same wording.
 * The lock tests rely on fmLocked turning a read-write open into a read-only one, with
 * ReadOnlyReason telling why, instead of failing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "filelimit.h"
#include "foreignlock.h"
#include "stream.h"
#include "testutil.h"

using testutil::TempDir;

// Six bytes are written, so after ReadU32 and ReadU16 none remain and ReadU8 must throw; from
// position 2 the four remaining bytes are what a plain Read of eight returns.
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

// 0x01020304 is stored lowest byte first as 4, 3, 2, 1, and 1.0f, whose IEEE-754 bit pattern is
// 0x3F800000, as 00 00 80 3F. Growing to 12 bytes fills with zeros; shrinking to 2 while the
// position is 8 pulls the position back to the new end.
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

// With only 10 bytes in the stream, a 2^40-byte string and a negative byte count must both throw,
// and Require(n) passes exactly when n bytes are left: 10 passes, 11 throws.
TEST(MemoryStream, HugeRequestedSizesFailWithoutAllocating) {
  TMemoryStream M;
  M.WriteZeros(10);
  M.SetPosition(0);
  EXPECT_THROW(M.ReadString(int64_t(1) << 40), EReadError);
  EXPECT_THROW(M.ReadBytes(-1), EReadError);
  EXPECT_THROW(M.Require(11), EReadError);
  EXPECT_NO_THROW(M.Require(10));
}

// Seeking to 5 in an empty stream is allowed; the write there extends the data to 6 bytes with
// zeros at 0 to 4. A negative absolute position throws EStreamError.
TEST(MemoryStream, SeekPastEndThenWriteFillsWithZeros) {
  TMemoryStream M;
  M.Seek(5, soBeginning);
  M.WriteU8(7);
  ASSERT_EQ(M.GetSize(), 6);
  EXPECT_EQ(M.Bytes()[0], 0);
  EXPECT_EQ(M.Bytes()[5], 7);
  EXPECT_THROW(M.Seek(-1, soBeginning), EStreamError);
}

// The first open runs before the file exists, so it must fail; the next block creates the file and
// closes it on leaving its scope, so the block after reopens the written data.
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
    // Five bytes were read, so shrinking to 2 moves the position from 5 back to 2.
    F.SetSize(2);
    EXPECT_EQ(F.GetPosition(), 2);
    EXPECT_EQ(F.GetSize(), 2);
    F.SetSize(4096);  // grows with zeros
    // Position 100 lies in the grown region, so the byte there reads as 0.
    F.SetPosition(100);
    EXPECT_EQ(F.ReadU8(), 0);
  }
  // A create inside missing directories fails with EFCreateError, while opening the temporary
  // directory itself for reading fails with EFOpenError.
  EXPECT_THROW(TFileStream(D.File("no/such/dir/x"), fmCreate), EFCreateError);
  EXPECT_THROW(TFileStream(D.Path(), fmOpenRead), EFOpenError);
  try {
    TFileStream F(D.File("missing"), fmOpenRead);
  } catch (const EFOpenError& E) {
    // rfind with start 0 can only match at offset 0, so this checks that the message begins with
    // the quoted path followed by ". ".
    EXPECT_EQ(std::string(E.what()).rfind("Cannot open file \"" + D.File("missing") + "\". ", 0), 0u);
  }
}

// SystemReason puts the system's strerror text in parentheses after its own words, e.g. ENOSPC
// gives "the disk is full (" plus strerror(ENOSPC) plus ")"; for EDQUOT only the prefix is
// checked.
TEST(FileStream, ReadAndWriteErrorsNameTheFileAndTheSystemsReason) {
  EXPECT_EQ(SystemReason(ENOSPC), "the disk is full (" + std::string(std::strerror(ENOSPC)) + ")");
  EXPECT_EQ(SystemReason(EDQUOT).rfind("your disk quota is used up (", 0), 0u);
  TempDir D;
  const std::string P = D.File("out.img"), Src = D.File("src.bin");
  testutil::WriteFile(Src, testutil::RandomBytes(8192, 3));
  // MessageOf returns the what() of any EStreamError Fn throws, or "no error", so a path that
  // throws nothing fails the checks below with a readable message.
  auto MessageOf = [](const std::function<void()>& Fn) {
    try {
      Fn();
    } catch (const EStreamError& E) {
      return std::string(E.what());
    }
    return std::string("no error");
  };
  // Every way to write a file meets the limit the same way.
  const std::string Written = "\"" + P + "\" could not be written: ";
  // Each entry writes 8192 bytes, twice the 4096-byte limit set below, by a different path:
  // buffered write, positional write, resize, and CopyFrom from a file or from memory, where count
  // 0 copies the whole source.
  struct TWrite {
    const char* What;
    std::function<void(TFileStream&)> Fn;
  } Writes[] = {
      {"WriteBuffer", [](TFileStream& F) { F.WriteZeros(8192); }},
      {"WriteExactAt", [](TFileStream& F) { std::vector<uint8_t> B(8192); F.WriteExactAt(100, B.data(), 8192); }},
      {"SetSize", [](TFileStream& F) { F.SetSize(8192); }},
      {"CopyFrom a file", [&](TFileStream& F) { TFileStream S(Src, fmOpenRead); F.CopyFrom(S, 0); }},
      {"CopyFrom memory", [](TFileStream& F) { TMemoryStream M(std::vector<uint8_t>(8192, 1)); F.CopyFrom(M, 0); }},
  };
  for (auto& W : Writes) {
    SCOPED_TRACE(W.What);
    TFileStream F(P, fmCreate);
    // The limit is set after F is created, so only the write inside W.Fn runs under it; the
    // iteration stops if Ok() reports that it is not in effect.
    testutil::TFileSizeLimit Limit(4096);
    ASSERT_TRUE(Limit.Ok());
    const std::string M = MessageOf([&] { W.Fn(F); });
    EXPECT_EQ(M.rfind(Written, 0), 0u) << M;
    EXPECT_NE(M.find(std::strerror(EFBIG)), std::string::npos) << M;
  }
  // A full disk says so, whichever way the bytes go (the system's full device).
  for (auto& W : Writes) {
    if (std::string(W.What) == "SetSize") continue;  // a device has no size to set
    SCOPED_TRACE(W.What);
    // /dev/full opens for writing but rejects every write with ENOSPC, so each path must end in
    // exactly SystemReason(ENOSPC).
    TFileStream F("/dev/full", fmOpenWrite);
    EXPECT_EQ(MessageOf([&] { W.Fn(F); }), "\"/dev/full\" could not be written: " + SystemReason(ENOSPC));
  }
  // A read past the end says that the file ends early.
  const std::string Read = "\"" + Src + "\" could not be read: the file ends before the data it should hold";
  // Each read needs bytes past the 8192-byte end of Src: a u32 at 8190 has only 2, 16 bytes at
  // 8180 end at 8196, 9000 bytes from 0, and 500 from 8000 reach 8500. The CopyFrom cases must
  // name the source, not the destination.
  struct TRead {
    const char* What;
    std::function<void(TFileStream&)> Fn;
  } Reads[] = {
      {"ReadBuffer", [](TFileStream& F) { F.SetPosition(8190); F.ReadU32(); }},
      {"ReadExactAt", [](TFileStream& F) { uint8_t B[16]; F.ReadExactAt(8180, B, 16); }},
      {"ReadBytes", [](TFileStream& F) { F.ReadBytes(9000); }},
      {"CopyFrom to a file", [&](TFileStream& F) { TFileStream O(P, fmCreate); F.SetPosition(8000); O.CopyFrom(F, 500); }},
      {"CopyFrom to memory", [](TFileStream& F) { TMemoryStream M; F.SetPosition(8000); M.CopyFrom(F, 500); }},
  };
  for (auto& R : Reads) {
    SCOPED_TRACE(R.What);
    // Src is reopened for each case so the position one case sets does not carry into the next.
    TFileStream F(Src, fmOpenRead);
    const std::string M = MessageOf([&] { R.Fn(F); });
    EXPECT_EQ(M.rfind(Read, 0), 0u) << M;
  }
  // A stream that only reads says so, naming the file.
  TFileStream F(Src, fmOpenRead);
  // Src was opened with fmOpenRead; the write must throw an EStreamError whose message contains
  // the path.
  EXPECT_NE(MessageOf([&] { F.WriteU8(1); }).find(Src), std::string::npos);
}

// A writes and B, opened separately on the same path, must see the four bytes at once in both
// GetSize and ReadU32, so A does not hold writes back; Identity compares equal for the two
// handles.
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

// With mode 0444 an fmOpenRead open still succeeds and reads the first byte; only the write throws
// EWriteError.
TEST(FileStream, ReadOnlyFilesOpenForReading) {
  TempDir D;
  std::string P = D.File("ro.bin");
  testutil::WriteFile(P, {1, 2, 3});
  ::chmod(P.c_str(), 0444);
  TFileStream F(P, fmOpenRead);
  EXPECT_EQ(F.ReadU8(), 1);
  EXPECT_THROW(F.WriteU8(9), EWriteError);
}

// The source is 3 MiB plus 17 bytes and its position is set to 99, which the count-0 copy ignores;
// the call returns the full length. The file already holds 0xAA, so its size ends one byte past
// the data.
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
  // File offset 1 holds Data[0], so position 1001 is Data[1000]; after 5000 bytes are copied both
  // streams have moved on by 5000.
  F.SetPosition(1 + 1000);
  G.CopyFrom(F, 5000);
  EXPECT_EQ(G.GetPosition(), 5000);
  EXPECT_EQ(F.GetPosition(), 1 + 1000 + 5000);
  auto Out = testutil::ReadFile(D.File("d.bin"));
  EXPECT_TRUE(std::equal(Out.begin(), Out.end(), Data.begin() + 1000));

  // short source raises the read error
  TMemoryStream Small(std::vector<uint8_t>(10, 1));
  Small.SetPosition(5);
  // Small has 5 bytes left from position 5, one short of 6; the file has 3 left, one short of 4;
  // both copies must throw EReadError.
  EXPECT_THROW(G.CopyFrom(Small, 6), EReadError);
  F.SetPosition(F.GetSize() - 3);
  EXPECT_THROW(G.CopyFrom(F, 4), EReadError);
}

// Two streams on e.bin: copying its 10000 bytes to offset 20000 leaves zeros at 10000 to 19999 and
// a file of 30000 bytes.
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

// SameFile compares the files behind two paths: a hard link and a symlink match, a separate file
// with equal contents does not, and an absent path gives false. FileSizeOf gives -1 for a path
// that does not exist.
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

// fmNoFollow makes fmCreate on a symlink throw EFCreateError while the target keeps its three
// bytes; on an ordinary path it creates an empty file.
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

// ---- advisory locks and the read-only fallback

using testutil::TForeignLock;

// Under fmLocked the first read-write stream keeps write access; a later one on the same file is
// opened read-only with reason roLocked, reads normally, and throws EWriteError on writes and
// resizes.
TEST(FileLock, OneWriterAndTheOthersRead) {
  TempDir D;
  std::string P = D.File("arch.bin");
  testutil::WriteFile(P, {1, 2, 3, 4});
  {
    TFileStream W(P, fmOpenReadWrite | fmLocked);
    EXPECT_FALSE(W.ReadOnly());
    // A second stream on the file, even in this process, only reads.
    TFileStream R(P, fmOpenReadWrite | fmLocked);
    EXPECT_TRUE(R.ReadOnly());
    EXPECT_EQ(R.ReadOnlyReason(), roLocked);
    EXPECT_EQ(R.ReadU8(), 1);
    EXPECT_THROW(R.WriteU8(9), EWriteError);
    EXPECT_THROW(R.SetSize(1), EWriteError);
    // Creating the file anew is refused while it is locked; nothing is emptied.
    EXPECT_THROW(TFileStream(P, fmCreate | fmLocked), EFCreateError);
    EXPECT_EQ(testutil::ReadFile(P).size(), 4u);
    W.SetPosition(0);
    W.WriteU8(7);
  }
  // W's byte 7 is in the file once the block's streams are gone.
  EXPECT_EQ(testutil::ReadFile(P)[0], 7);
  // The lock goes with the stream; a reader's shared lock keeps writers out.
  {
    TFileStream W(P, fmOpenReadWrite | fmLocked);
    EXPECT_FALSE(W.ReadOnly());
    // KeepReadOnly makes W refuse writes with the given reason, yet Other still reports roLocked,
    // so W keeps its lock.
    W.KeepReadOnly(roNoPermission);
    EXPECT_THROW(W.SetSize(0), EWriteError);
    TFileStream Other(P, fmOpenReadWrite | fmLocked);
    EXPECT_EQ(Other.ReadOnlyReason(), roLocked);
  }
  // With no stream left on the file, fmCreate with fmLocked succeeds, is writable and empties the
  // file.
  TFileStream C(P, fmCreate | fmLocked);
  EXPECT_FALSE(C.ReadOnly());
  EXPECT_EQ(C.GetSize(), 0);
}

// TForeignLock takes an exclusive or a shared lock on P; in both cases fmOpenReadWrite with
// fmLocked falls back to reading with roLocked, and ReadU16 gives 0x0201 from the bytes 1, 2.
TEST(FileLock, AnotherProgramsLockAndMissingWriteBitsOpenForReading) {
  TempDir D;
  std::string P = D.File("held.bin"), Q = D.File("ro.bin");
  testutil::WriteFile(P, {1, 2});
  testutil::WriteFile(Q, {3});
  ::chmod(Q.c_str(), 0444);
  struct {
    const char* What;
    bool Exclusive;
  } Cases[] = {{"exclusive", true}, {"shared", false}};
  for (auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TForeignLock L(P, Case.Exclusive);
    ASSERT_TRUE(L.Held());
    TFileStream F(P, fmOpenReadWrite | fmLocked);
    EXPECT_EQ(F.ReadOnlyReason(), roLocked);
    EXPECT_EQ(F.ReadU16(), 0x0201);
    EXPECT_EQ(ReadOnlyText(F.ReadOnlyReason()), "another program holds a lock on it");
  }
  // Mode 0444 reads only, also for root, who could write it.
  TFileStream R(Q, fmOpenReadWrite | fmLocked);
  // A 0444 file reports roNoPermission, the write throws, and the file keeps its single byte 3.
  EXPECT_EQ(R.ReadOnlyReason(), roNoPermission);
  EXPECT_THROW(R.WriteU8(1), EWriteError);
  EXPECT_EQ(testutil::ReadFile(Q), (std::vector<uint8_t>{3}));
  // An absent path or a directory still throws EFOpenError under fmLocked instead of falling back
  // to reading.
  EXPECT_THROW(TFileStream(D.File("absent"), fmOpenReadWrite | fmLocked), EFOpenError);
  EXPECT_THROW(TFileStream(D.Path(), fmOpenReadWrite | fmLocked), EFOpenError);
}

/*
 * Checks the two archive classes against the layouts they write. Version 2 keeps a "VER2"
 * signature, a record count and 32-byte records at the front of the .img. Version 1 keeps its
 * records in a .dir beside a bare data file. Both address data in 2048-byte sectors. Helpers build
 * exact images byte by byte, and the tests compare what the archive reports and extracts with what
 * was put there, often after reopening from disk. Later groups cover directory growth, rebuild
 * compaction, failing sources and full disks, damaged or random input, and read-only opening, and
 * demand that a refused or failed call leaves the files byte for byte as they were.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "bytebuilder.h"
#include "filelimit.h"
#include "img.h"
#include "testutil.h"

using testutil::Get32;
using testutil::Put32;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::TFileSizeLimit;
using testutil::WriteFile;
using Bytes = std::vector<uint8_t>;

namespace {

// A 32-byte directory record.
Bytes Rec(uint32_t Offset, uint32_t Size, const std::string& Name) {
  // The sector offset sits in bytes 0 to 3 and the size in sectors in bytes 4 to 7, then come 24
  // name bytes. A longer name is cut to 24 with no terminator; a shorter one is followed by zeros.
  Bytes R(32, 0);
  Put32(R, 0, Offset);
  Put32(R, 4, Size);
  std::memcpy(R.data() + 8, Name.data(), std::min<size_t>(Name.size(), 24));
  return R;
}

void Paste(Bytes& B, size_t At, const Bytes& Part) {
  // Grows B to hold the part and fills any gap with zeros, so records and data can be placed past
  // the current end.
  if (B.size() < At + Part.size()) B.resize(At + Part.size());
  std::copy(Part.begin(), Part.end(), B.begin() + static_cast<ptrdiff_t>(At));
}

Bytes Slice(const Bytes& B, size_t At, size_t N) {
  // At + N must lie within B.
  return Bytes(B.begin() + static_cast<ptrdiff_t>(At), B.begin() + static_cast<ptrdiff_t>(At + N));
}

bool AllZero(const Bytes& B, size_t From, size_t To) {
  // Checks the half-open range [From, To).
  for (size_t i = From; i < To; ++i)
    if (B[i] != 0) return false;
  return true;
}

Bytes Padded(Bytes Data) {
  // Rounds up to whole sectors with zero bytes, for example 5000 to 6144. An empty vector stays
  // empty.
  Data.resize((Data.size() + 2047) / 2048 * 2048, 0);
  return Data;
}

// Offset and Size count sectors. Data may be shorter than Size sectors, and the rest then reads as
// zeros.
struct TFixtureEntry {
  uint32_t Offset, Size;
  std::string Name;
  Bytes Data;  // written at Offset * 2048
};

// A version-2 archive image with the given records and data.
Bytes MakeV2(const std::vector<TFixtureEntry>& List, size_t MinSize = 2048) {
  Bytes B(MinSize, 0);
  std::memcpy(B.data(), "VER2", 4);
  Put32(B, 4, uint32_t(List.size()));
  for (size_t i = 0; i < List.size(); ++i) Paste(B, 8 + 32 * i, Rec(List[i].Offset, List[i].Size, List[i].Name));
  for (const auto& E : List) {
    // Each entry's data go to its sector, and the file is then stretched to the entry's last
    // claimed sector. An entry with fewer bytes than sectors, or with none, still lies inside the
    // file.
    Paste(B, size_t(E.Offset) * 2048, E.Data);
    if (B.size() < size_t(E.Offset + E.Size) * 2048) B.resize(size_t(E.Offset + E.Size) * 2048, 0);
  }
  return B;
}

Bytes Extract(TIMGV2Archive& A, int I) {
  TMemoryStream M;
  // The two-argument form raises when the file does not hold all of the entry's claimed data.
  A.ExtractToStream(I, M);
  return M.Bytes();
}

Bytes Extract(TIMGArchive& A, int I) {
  TMemoryStream M;
  A.ExtractToStream(I, M);
  return M.Bytes();
}

void AddBytes(TIMGV2Archive& A, const std::string& Name, const Bytes& Data) {
  TMemoryStream M(Data);
  A.AddFile(Name, M);
}

void AddBytes(TIMGArchive& A, const std::string& Name, const Bytes& Data) {
  TMemoryStream M(Data);
  A.AddFile(Name, M);
}

}  // namespace

// ---- the documented layouts

TEST(ImgV2, NewArchiveIsOneHeaderSector) {
  TempDir T;
  { TIMGV2Archive A(T.File("a.img"), true); EXPECT_EQ(A.GetCount(), 0); EXPECT_EQ(A.Version, "VER2"); }
  Bytes Want(2048, 0);
  std::memcpy(Want.data(), "VER2", 4);
  EXPECT_EQ(ReadFile(T.File("a.img")), Want);
}

TEST(ImgV2, AddFileWritesRecordCountDataAndPadding) {
  TempDir T;
  Bytes Data = testutil::RandomBytes(5000, 1);
  {
    TIMGV2Archive A(T.File("a.img"), true);
    AddBytes(A, "file.dff", Data);
    TIMGEntry E;
    A.GetEntry(0, E);
    // The first data sector is 1, after the header sector, and 5000 bytes need three sectors.
    EXPECT_EQ(E.Offset, 1u);
    EXPECT_EQ(E.Size, 3u);
    EXPECT_EQ(E.Index, 0);
    EXPECT_EQ(E.NameStr(), "file.dff");
    Bytes Got = Extract(A, 0);
    ASSERT_EQ(Got.size(), 6144u);
    EXPECT_EQ(Got, Padded(Data));
  }
  Bytes F = ReadFile(T.File("a.img"));
  ASSERT_EQ(F.size(), 8192u);
  EXPECT_EQ(Slice(F, 0, 4), Bytes({'V', 'E', 'R', '2'}));
  EXPECT_EQ(Get32(F, 4), 1u);
  EXPECT_EQ(Slice(F, 8, 32), Rec(1, 3, "file.dff"));
  // After the header and the one record, the rest of sector 0 is zero.
  EXPECT_TRUE(AllZero(F, 40, 2048));
  EXPECT_EQ(Slice(F, 2048, 5000), Data);
  // The padding of the last data sector is zero too.
  EXPECT_TRUE(AllZero(F, 7048, 8192));
}

TEST(ImgV2, EmptyFileAddsSizeZeroEntryWithoutGrowing) {
  TempDir T;
  TIMGV2Archive A(T.File("a.img"), true);
  AddBytes(A, "one", Bytes(3000, 7));
  AddBytes(A, "empty", {});
  TIMGEntry E;
  A.GetEntry(1, E);
  EXPECT_EQ(E.Size, 0u);
  EXPECT_EQ(E.Offset, 3u);  // 6144 / 2048
  // The empty entry takes its offset from the end of the file and adds no bytes.
  EXPECT_EQ(A.Stream->GetSize(), 6144);
  EXPECT_TRUE(Extract(A, 1).empty());
  // B reads the file from disk while A is still open, and sees both records.
  TIMGV2Archive B(T.File("a.img"), false);
  EXPECT_EQ(B.GetCount(), 2);
}

TEST(Img, LongNamesKeepTwentyFourCharactersWithoutNul) {
  TempDir T;
  std::string Long = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
  {
    TIMGV2Archive A(T.File("a.img"), true);
    AddBytes(A, Long, Bytes(10, 1));
    TIMGArchive B(T.File("b.img"), true);
    AddBytes(B, Long, Bytes(10, 1));
    // A 31-character rename is cut to 24 characters as well.
    B.Rename(0, Long + "x");
  }
  Bytes V2 = ReadFile(T.File("a.img"));
  // The version-2 record starts at byte 8, so its name starts at byte 16, and all 24 name bytes
  // hold characters.
  EXPECT_EQ(Slice(V2, 16, 24), Bytes(Long.begin(), Long.begin() + 24));
  Bytes Dir = ReadFile(T.File("b.dir"));
  ASSERT_EQ(Dir.size(), 32u);
  EXPECT_EQ(Slice(Dir, 8, 24), Bytes(Long.begin(), Long.begin() + 24));
  TIMGV2Archive A(T.File("a.img"), false);
  TIMGEntry E;
  A.GetEntry(0, E);
  EXPECT_EQ(E.NameStr(), Long.substr(0, 24));
}

TEST(ImgV2, DeleteMiddleThenRebuild) {
  TempDir T;
  // D0 takes sector 1, D1 sectors 2 and 3, and D2 (3000 bytes) sectors 4 and 5.
  Bytes D0 = testutil::RandomBytes(2048, 2), D1 = testutil::RandomBytes(4096, 3), D2 = testutil::RandomBytes(3000, 4);
  std::string P = T.File("a.img");
  {
    TIMGV2Archive A(P, true);
    AddBytes(A, "a", D0);
    AddBytes(A, "b", D1);
    AddBytes(A, "c", D2);
    A.MarkDeleted(1);
    EXPECT_EQ(A.GetCount(), 3);  // nothing happens until the commit
    A.CommitDeletions();
    EXPECT_EQ(A.GetCount(), 2);
    EXPECT_EQ(A.Count, 2);
  }
  Bytes F = ReadFile(P);
  // Committing rewrites the records but leaves the data where they were. The file keeps all six
  // sectors, and sectors 2 and 3 become a gap.
  EXPECT_EQ(F.size(), 2048u * 6);
  EXPECT_EQ(Get32(F, 4), 2u);
  EXPECT_EQ(Slice(F, 8, 32), Rec(1, 1, "a"));
  EXPECT_EQ(Slice(F, 40, 32), Rec(4, 2, "c"));
  // The freed record slot is zeroed.
  EXPECT_TRUE(AllZero(F, 72, 2048));
  {
    TIMGV2Archive A(P, false);
    TIMGEntry E;
    A.GetEntry(1, E);
    // Index follows the position in the list, so c is now 1.
    EXPECT_EQ(E.Index, 1);
    A.Rebuild();
    A.GetEntry(1, E);
    // Rebuild closes the gap: c moves from sector 4 to sector 2, and the file shrinks to four
    // sectors.
    EXPECT_EQ(E.Offset, 2u);
  }
  F = ReadFile(P);
  ASSERT_EQ(F.size(), 2048u * 4);
  EXPECT_EQ(Slice(F, 8, 32), Rec(1, 1, "a"));
  EXPECT_EQ(Slice(F, 40, 32), Rec(2, 2, "c"));
  EXPECT_EQ(Slice(F, 2048, 2048), D0);
  EXPECT_EQ(Slice(F, 4096, 4096), Padded(D2));
}

TEST(ImgV2, ReplaceInPlaceNeedsAShorterSource) {
  TempDir T;
  std::string P = T.File("a.img");
  TIMGV2Archive A(P, true);
  AddBytes(A, "x", testutil::RandomBytes(5000, 5));  // 3 sectors
  Bytes Before = ReadFile(P);
  TMemoryStream Same(testutil::RandomBytes(6144, 6));
  // 6144 bytes equal the room of three sectors, so the call returns false and writes nothing. The
  // source must be strictly shorter than the room.
  EXPECT_FALSE(A.ReplaceInPlace(0, Same));
  EXPECT_EQ(ReadFile(P), Before);

  Bytes New = testutil::RandomBytes(6143, 7);
  TMemoryStream Less(New);
  EXPECT_TRUE(A.ReplaceInPlace(0, Less));
  TIMGEntry E;
  A.GetEntry(0, E);
  // 6143 bytes still need three sectors, so the size stays 3.
  EXPECT_EQ(E.Size, 3u);
  Bytes F = ReadFile(P);
  EXPECT_EQ(Slice(F, 2048, 6143), New);
  EXPECT_EQ(F[2048 + 6143], Before[2048 + 6143]);  // the old byte stays

  Bytes Small = testutil::RandomBytes(100, 8);
  TMemoryStream S(Small);
  EXPECT_TRUE(A.ReplaceInPlace(0, S));
  A.GetEntry(0, E);
  // 100 bytes need one sector, so the record shrinks in place and keeps offset 1.
  EXPECT_EQ(E.Size, 1u);
  EXPECT_EQ(E.Offset, 1u);
  F = ReadFile(P);
  EXPECT_EQ(Slice(F, 8, 32), Rec(1, 1, "x"));
  EXPECT_EQ(Slice(F, 2048, 100), Small);
  // The sectors given up are not cleared: bytes 100 onward of the previous data are still in the
  // file.
  EXPECT_EQ(Slice(F, 2148, 6043), Slice(New, 100, 6043));
}

TEST(Img, FindEntryCaseAndTrim) {
  TempDir T;
  TIMGV2Archive A(T.File("a.img"), true);
  AddBytes(A, "", {});
  AddBytes(A, "lod.dff", {});
  AddBytes(A, "radar00.txd", {});
  // With true the whole name is compared ignoring letter case. With false, the text is trimmed of
  // blanks and tabs and looked for inside names with letter case kept, so "dar0" finds
  // "radar00.txd".
  EXPECT_EQ(A.FindEntry("RADAR00.TXD", true), 2);
  EXPECT_EQ(A.FindEntry("RADAR00.TXD", false), -1);
  EXPECT_EQ(A.FindEntry("  dar0\t", false), 2);
  EXPECT_EQ(A.FindEntry("", false), 1);  // first entry with a name
  EXPECT_EQ(A.FindEntry("none", true), -1);
  TIMGArchive B(T.File("b.img"), true);
  AddBytes(B, "Radar00.TXD", {});
  EXPECT_EQ(B.FindEntry("radar00.txd", true), 0);
  EXPECT_EQ(B.FindEntry("radar00.txd", false), -1);
}

TEST(ImgV1, HundredByteDirHasThreeEntriesAndAddGoesToSlotThree) {
  TempDir T;
  Bytes Dir;
  // Three whole records and four stray bytes make a 100-byte directory. The count is 100 / 32
  // rounded down, which is 3.
  for (int i = 0; i < 3; ++i) Paste(Dir, 32 * i, Rec(i, 1, "e" + std::to_string(i)));
  Dir.resize(100, 0xAB);
  WriteFile(T.File("x.dir"), Dir);
  WriteFile(T.File("x.img"), testutil::RandomBytes(3 * 2048, 9));
  {
    TIMGArchive A(T.File("x.img"), false);
    EXPECT_EQ(A.GetCount(), 3);
    // The img holds three sectors, so the new data go to sector 3. The record goes to slot 3 at
    // byte 96, over the stray bytes.
    AddBytes(A, "new", Bytes(10, 1));
    TIMGEntry E;
    A.GetEntry(3, E);
    EXPECT_EQ(E.Index, 3);
    EXPECT_EQ(E.Offset, 3u);
  }
  Bytes D = ReadFile(T.File("x.dir"));
  // The directory is now exactly four records, and the stray bytes are gone.
  ASSERT_EQ(D.size(), 128u);
  EXPECT_EQ(Slice(D, 96, 32), Rec(3, 1, "new"));
  TIMGArchive A(T.File("x.img"), false);
  ASSERT_EQ(A.GetCount(), 4);
  EXPECT_EQ(Extract(A, 3), Padded(Bytes(10, 1)));
}

TEST(Img, AddedEntryGetsSlotFiveAndRenameRewritesIt) {
  TempDir T;
  {
    TIMGV2Archive A(T.File("a.img"), true);
    TIMGArchive B(T.File("b.img"), true);
    for (int i = 0; i < 5; ++i) {
      AddBytes(A, "n" + std::to_string(i), Bytes(100, uint8_t(i)));
      AddBytes(B, "n" + std::to_string(i), Bytes(100, uint8_t(i)));
    }
    AddBytes(A, "six", Bytes(100, 6));
    AddBytes(B, "six", Bytes(100, 6));
    TIMGEntry E;
    A.GetEntry(5, E);
    EXPECT_EQ(E.Index, 5);
    B.GetEntry(5, E);
    EXPECT_EQ(E.Index, 5);
    A.Rename(5, "renamed.txd");
    B.Rename(5, "renamed.txd");
  }
  Bytes F = ReadFile(T.File("a.img"));
  // Version-2 data begin at sector 1, so the sixth entry, after five one-sector entries, lies at
  // sector 6. Version-1 data begin at sector 0, so there it lies at 5. The renamed records keep
  // their offsets and sizes.
  EXPECT_EQ(Slice(F, 8 + 32 * 5, 32), Rec(6, 1, "renamed.txd"));
  Bytes D = ReadFile(T.File("b.dir"));
  EXPECT_EQ(Slice(D, 32 * 5, 32), Rec(5, 1, "renamed.txd"));
}

// ---- directory room, rebuild order and compaction

// Every entry of A must hold exactly Want[i] (padded to whole sectors).
template <class TArchive>
void ExpectContents(TArchive& A, const std::vector<std::pair<std::string, Bytes>>& Want) {
  ASSERT_EQ(A.GetCount(), int(Want.size()));
  for (size_t i = 0; i < Want.size(); ++i) {
    TIMGEntry E;
    A.GetEntry(int(i), E);
    EXPECT_EQ(E.NameStr(), Want[i].first) << i;
    // Index must equal the position, so deletions and moves renumber the entries.
    EXPECT_EQ(E.Index, int(i));
    // Contents are compared padded, because extracts come back in whole sectors.
    EXPECT_EQ(Extract(A, int(i)), Padded(Want[i].second)) << E.NameStr();
  }
}

// No two entries' data may share a sector, and none may touch the directory.
void ExpectNoOverlap(TIMGV2Archive& A) {
  // Unlike Check in the random test, the directory end here is the exact byte after the last
  // record, not rounded to a sector.
  int64_t DirEnd = 8 + 32 * int64_t(A.Count);
  std::vector<std::pair<int64_t, int64_t>> R;
  for (auto& E : A.Entries)
    if (E.Size) R.push_back({int64_t(E.Offset) * 2048, int64_t(E.Offset + E.Size) * 2048});
  std::sort(R.begin(), R.end());
  for (size_t i = 0; i < R.size(); ++i) {
    EXPECT_GE(R[i].first, DirEnd);
    if (i) {
      // After sorting by start, a start at or past the previous end at every step rules out any
      // overlap.
      EXPECT_GE(R[i].first, R[i - 1].second);
    }
  }
}

TEST(ImgV2, SeventyAddsDeleteEveryThirdRebuild) {
  TempDir T;
  std::string P = T.File("a.img");
  std::vector<std::pair<std::string, Bytes>> Want;
  {
    TIMGV2Archive A(P, true);
    for (int i = 0; i < 70; ++i) {
      // Each 3000-byte entry takes two sectors. From the 64th record on, the directory (8 + 32 *
      // 64 = 2056 bytes) no longer fits in sector 0, so adds must first move data out of sector 1.
      Bytes D = testutil::RandomBytes(3000, 100 + i);
      std::string N = "entry" + std::to_string(i) + ".dff";
      AddBytes(A, N, D);
      Want.push_back({N, D});
      ExpectNoOverlap(A);
    }
    ExpectContents(A, Want);
  }
  {
    TIMGV2Archive A(P, false);
    ExpectContents(A, Want);
    std::vector<std::pair<std::string, Bytes>> Left;
    for (int i = 0; i < 70; ++i) {
      // Every third entry is deleted, 23 of the 70, leaving 47.
      if (i % 3 == 2) A.MarkDeleted(i);
      else Left.push_back(Want[i]);
    }
    A.CommitDeletions();
    ExpectContents(A, Left);
    A.Rebuild();
    ExpectContents(A, Left);
    Want = Left;
  }
  // 47 records take 8 + 1504 = 1512 bytes, which is one sector. After the rebuild the file is that
  // sector plus two for each entry.
  EXPECT_EQ(FileSizeOf(P), 2048 * (1 + 2 * int64_t(Want.size())));
  TIMGV2Archive A(P, false);
  ExpectContents(A, Want);
  ExpectNoOverlap(A);
}

TEST(ImgV2, DataRightAfterAFullDirectoryMovesForTheNextRecord) {
  // n records fill their sectors; the first entry's data start in the next one.
  for (uint32_t N : {63u, 127u}) {
    SCOPED_TRACE(N);
    // 63 records end at byte 2024 and 127 records at 4072, so data start at sector 1 or 2 and the
    // next record overlaps the first entry's data.
    uint32_t First = (8 + 32 * N + 2047) / 2048;
    std::vector<TFixtureEntry> L;
    std::vector<std::pair<std::string, Bytes>> Want;
    for (uint32_t i = 0; i < N; ++i) {
      // Two sectors each, one free sector between entries.
      Bytes D = testutil::RandomBytes(2100 + (i % 2) * 1000, i);
      L.push_back({First + 3 * i, 2, "f" + std::to_string(i), D});
    }
    for (auto& E : L) Want.push_back({E.Name, E.Data});
    TempDir T;
    std::string P = T.File("a.img");
    WriteFile(P, MakeV2(L));
    {
      TIMGV2Archive A(P, false);
      Bytes New = testutil::RandomBytes(5000, 999);
      // The new record needs bytes that f0's data occupy, so those data must move first without
      // any entry losing bytes.
      AddBytes(A, "added", New);
      Want.push_back({"added", New});
      ExpectContents(A, Want);
      ExpectNoOverlap(A);
      AddBytes(A, "more", New);
      Want.push_back({"more", New});
      ExpectNoOverlap(A);
    }
    TIMGV2Archive A(P, false);
    ExpectContents(A, Want);
    Bytes F = ReadFile(P);
    // The directory's free space is zero.
    EXPECT_TRUE(AllZero(F, 8 + 32 * (N + 2), (8 + 32 * (N + 2) + 2047) / 2048 * 2048));
  }
}

TEST(ImgV2, SixtyFourthAddGrowsTheDirectoryIntoSectorOne) {
  TempDir T;
  TIMGV2Archive A(T.File("a.img"), true);
  std::vector<std::pair<std::string, Bytes>> Want;
  // The 64th record needs byte 2056, in sector 1, where the second entry's data lie.
  for (int i = 0; i < 64; ++i) {
    Bytes D(i == 0 ? 0 : 100, uint8_t(i));  // an empty entry first: nothing to move, sector 1 still needed
    AddBytes(A, std::to_string(i), D);
    Want.push_back({std::to_string(i), D});
  }
  ExpectContents(A, Want);
  ExpectNoOverlap(A);
}

TEST(ImgV2, OutOfOrderEntriesRebuildIntact) {
  // List order is the reverse of the data order, with gaps and an empty entry.
  std::vector<TFixtureEntry> L = {
      {20, 2, "last.dff", testutil::RandomBytes(4000, 1)},
      {0, 0, "empty", {}},
      {12, 3, "middle.txd", testutil::RandomBytes(6000, 2)},
      {3, 1, "first.col", testutil::RandomBytes(2048, 3)},
      {8, 2, "second.ifp", testutil::RandomBytes(2500, 4)},
  };
  std::vector<std::pair<std::string, Bytes>> Want;
  for (auto& E : L) Want.push_back({E.Name, E.Data});
  TempDir T;
  std::string P = T.File("a.img");
  WriteFile(P, MakeV2(L));
  // Progress counts bytes of data moved. The four non-empty entries hold 1 + 2 + 3 + 2 = 8
  // sectors.
  int64_t Calls = 0, LastDone = 0, LastTotal = 0;
  {
    TIMGV2Archive A(P, false);
    A.OnProgress = [&](int64_t D, int64_t Tot) { ++Calls; LastDone = D; LastTotal = Tot; };
    A.Rebuild();
    ExpectContents(A, Want);
    ExpectNoOverlap(A);
  }
  EXPECT_GT(Calls, 0);
  EXPECT_EQ(LastDone, LastTotal);
  EXPECT_EQ(LastTotal, 2048 * 8);
  // The file is the header sector plus the eight data sectors; the gaps and the empty entry take
  // nothing.
  EXPECT_EQ(FileSizeOf(P), 2048 * 9);
  TIMGV2Archive A(P, false);
  ExpectContents(A, Want);
}

TEST(ImgV2, SharedAndOverlappingDataSurviveRebuild) {
  // whole and alias claim the same sectors 10 to 13, and inner lies inside them at 11 and 12. Only
  // whole is given data.
  Bytes Big = testutil::RandomBytes(4 * 2048, 5);
  std::vector<TFixtureEntry> L = {
      {10, 4, "whole", Big},
      {10, 4, "alias", {}},
      {11, 2, "inner", {}},
      {2, 1, "lead", testutil::RandomBytes(100, 6)},
  };
  TempDir T;
  std::string P = T.File("a.img");
  WriteFile(P, MakeV2(L));
  std::vector<std::pair<std::string, Bytes>> Want = {
      {"whole", Big}, {"alias", Big}, {"inner", Slice(Big, 2048, 4096)}, {"lead", L[3].Data}};
  TIMGV2Archive A(P, false);
  A.Rebuild();
  ExpectContents(A, Want);
  // The file is the header, lead's sector and a single four-sector copy. Shared data are kept
  // once, and alias and inner still point into that copy.
  EXPECT_EQ(FileSizeOf(P), 2048 * 6);
}

TEST(ImgV2, RebuildMovesLargeEntriesAcrossSmallAndLargeGaps) {
  // Small gap: a 3 MiB entry moves down by one sector, through overlapping
  // chunks. Large gap: a 2 MiB entry moves down by 1.2 MiB.
  std::vector<TFixtureEntry> L = {
      {1, 1, "gone1", Bytes(2048, 0xEE)},
      {2, 1536, "big", testutil::RandomBytes(1536 * 2048, 1)},
      {1538, 600, "gone2", Bytes(600 * 2048, 0xDD)},
      {2138, 1024, "bigger", testutil::RandomBytes(1024 * 2048 - 5, 2)},
      {3162, 1, "tail", testutil::RandomBytes(7, 3)},
  };
  TempDir T;
  std::string P = T.File("a.img");
  WriteFile(P, MakeV2(L));
  TIMGV2Archive A(P, false);
  A.MarkDeleted(0);
  A.MarkDeleted(2);
  A.CommitDeletions();
  A.Rebuild();
  // After the deletions, big moves from sector 2 to 1 and bigger from 2138 to 1537. bigger's last
  // five bytes come back as zero padding.
  ExpectContents(A, {{"big", L[1].Data}, {"bigger", L[3].Data}, {"tail", L[4].Data}});
  EXPECT_EQ(A.Stream->GetSize(), 2048 * (1 + 1536 + 1024 + 1));
  TIMGEntry E;
  A.GetEntry(2, E);
  // tail follows both entries: 1 + 1536 + 1024.
  EXPECT_EQ(E.Offset, 1u + 1536 + 1024);
}

TEST(ImgV2, RebuildStartsAfterALongDirectory) {
  TempDir T;
  std::string P = T.File("a.img");
  std::vector<std::pair<std::string, Bytes>> Want;
  TIMGV2Archive A(P, true);
  for (int i = 0; i < 100; ++i) {
    Bytes D = testutil::RandomBytes(1000, i);
    AddBytes(A, "e" + std::to_string(i), D);
    Want.push_back({"e" + std::to_string(i), D});
  }
  for (int i = 0; i < 100; i += 2) A.MarkDeleted(i);
  A.Rebuild();  // marked entries move like any other
  uint32_t First = UINT32_MAX;
  for (auto& E : A.Entries) First = std::min(First, E.Offset);
  EXPECT_EQ(First, 2u);  // 8 + 32 * 100 bytes need two sectors
  ExpectContents(A, Want);
  ExpectNoOverlap(A);
  // Two directory sectors plus 100 one-sector entries.
  EXPECT_EQ(A.Stream->GetSize(), 2048 * 102);
}

TEST(ImgV2, DuplicateCopiesWholeSectors) {
  TempDir T;
  TIMGV2Archive A(T.File("a.img"), true);
  Bytes D = testutil::RandomBytes(3000, 11);
  AddBytes(A, "model.dff", D);
  A.Duplicate(0);
  TIMGEntry E0, E1;
  A.GetEntry(0, E0);
  A.GetEntry(1, E1);
  EXPECT_EQ(E1.Size, E0.Size);
  EXPECT_EQ(E1.NameStr(), "model.dff");
  // 3000 bytes occupy sectors 1 and 2, so the copy starts at sector 3.
  EXPECT_EQ(E1.Offset, 3u);
  EXPECT_EQ(Extract(A, 1), Padded(D));
}

TEST(ImgV2, UnalignedArchiveAddsAtTheNextSector) {
  TempDir T;
  std::string P = T.File("a.img");
  Bytes F = MakeV2({{1, 1, "a", testutil::RandomBytes(2048, 1)}});
  F.resize(2048 + 1000);  // the last sector is cut short
  WriteFile(P, F);
  Bytes D = testutil::RandomBytes(10, 2);
  {
    TIMGV2Archive A(P, false);
    AddBytes(A, "b", D);
    TIMGEntry E;
    A.GetEntry(1, E);
    // a still claims sector 1 although that sector is cut short, so b goes to sector 2.
    EXPECT_EQ(E.Offset, 2u);
    EXPECT_EQ(Extract(A, 1), Padded(D));
  }
  EXPECT_EQ(FileSizeOf(P), 3 * 2048);
  Bytes G = ReadFile(P);
  // The 1000 bytes that a holds stay as they were, and the rest of sector 1 is filled with zeros.
  EXPECT_EQ(Slice(G, 2048, 1000), Slice(F, 2048, 1000));
  EXPECT_TRUE(AllZero(G, 3048, 4096));
}

TEST(ImgV1, UnalignedDataFileAddsAtTheNextSector) {
  TempDir T;
  std::string P = T.File("u.img");
  Bytes Img = testutil::RandomBytes(2048 + 700, 1);
  WriteFile(P, Img);
  // a claims sectors 0 and 1 of a 2748-byte file.
  WriteFile(T.File("u.dir"), Rec(0, 2, "a"));
  Bytes D = testutil::RandomBytes(10, 2);
  {
    TIMGArchive A(P, false);
    AddBytes(A, "b", D);
    AddBytes(A, "empty", {});
    TIMGEntry E;
    A.GetEntry(1, E);
    EXPECT_EQ(E.Offset, 2u);
    A.GetEntry(2, E);
    // An empty entry's offset is the end of the file after b. It adds nothing, so the file stays
    // at three sectors.
    EXPECT_EQ(E.Offset, 3u);
  }
  Bytes G = ReadFile(P);
  ASSERT_EQ(G.size(), 3u * 2048);
  EXPECT_EQ(Slice(G, 0, Img.size()), Img);
  EXPECT_TRUE(AllZero(G, Img.size(), 4096));
  EXPECT_EQ(Slice(G, 4096, 10), D);
  TIMGArchive A(P, false);
  EXPECT_EQ(Extract(A, 1), Padded(D));
}

TEST(ImgV2, SectorOffsetsBeyondFourGigabytes) {
  TempDir T;
  std::string P = T.File("big.img");
  const uint32_t Far = 0x280000;  // 5 GiB in
  Bytes D = testutil::RandomBytes(2048, 3);
  {
    Bytes Head = MakeV2({});
    Put32(Head, 4, 1);
    Paste(Head, 8, Rec(Far, 1, "far"));
    WriteFile(P, Head);
    TFileStream F(P, fmOpenReadWrite);
    // The offset is widened to 64 bits before multiplying by 2048, because 0x280000 * 2048 does
    // not fit in 32 bits.
    F.SetSize(int64_t(Far + 1) * 2048);  // sparse
    F.WriteAt(int64_t(Far) * 2048, D.data(), 2048);
  }
  TIMGV2Archive A(P, false);
  EXPECT_EQ(Extract(A, 0), D);
  AddBytes(A, "after", Bytes(5, 1));
  TIMGEntry E;
  A.GetEntry(1, E);
  EXPECT_EQ(E.Offset, Far + 1);
  Bytes Half = Bytes(1000, 9);
  TMemoryStream S(Half);
  // Writing 1000 bytes into a one-sector entry leaves the rest of that sector's old bytes in
  // place, as Want shows.
  EXPECT_TRUE(A.ReplaceInPlace(0, S));
  Bytes Want = D;
  std::copy(Half.begin(), Half.end(), Want.begin());
  EXPECT_EQ(Extract(A, 0), Want);
}

// ---- version 1

TEST(ImgV1, CreateAddDeleteRebuild) {
  TempDir T;
  std::string P = T.File("models.img");
  std::vector<std::pair<std::string, Bytes>> Want;
  {
    TIMGArchive A(P, true);
    // Creating a version-1 archive makes both files, each empty.
    EXPECT_EQ(FileSizeOf(P), 0);
    EXPECT_EQ(FileSizeOf(T.File("models.dir")), 0);
    for (int i = 0; i < 6; ++i) {
      // Sizes of 1500 to 9000 bytes need 1, 2, 3, 3, 4 and 5 sectors.
      Bytes D = testutil::RandomBytes(1500 * (i + 1), 40 + i);
      AddBytes(A, "v" + std::to_string(i), D);
      Want.push_back({"v" + std::to_string(i), D});
    }
    TIMGEntry E;
    A.GetEntry(0, E);
    EXPECT_EQ(E.Offset, 0u);
    ExpectContents(A, Want);
    A.MarkDeleted(1);
    A.MarkDeleted(4);
    A.CommitDeletions();
    // Erasing index 4 before index 1 keeps 4 pointing at v4.
    Want.erase(Want.begin() + 4);
    Want.erase(Want.begin() + 1);
    EXPECT_EQ(FileSizeOf(T.File("models.dir")), 32 * 4);
    ExpectContents(A, Want);
    A.Duplicate(0);
    Want.push_back(Want[0]);
    A.Rebuild();
    ExpectContents(A, Want);
  }
  int64_t Sectors = 0;
  for (auto& W : Want) Sectors += (int64_t(W.second.size()) + 2047) / 2048;
  // After the rebuild the data file is exactly the sectors still in use: 1 + 3 + 3 + 5, plus 1 for
  // the copy of v0, 13 in all.
  EXPECT_EQ(FileSizeOf(P), 2048 * Sectors);
  EXPECT_EQ(FileSizeOf(T.File("models.dir")), 32 * int64_t(Want.size()));
  TIMGArchive A(P, false);
  ExpectContents(A, Want);
  TIMGEntry E;
  A.GetEntry(0, E);
  EXPECT_EQ(E.Offset, 0u);
}

// A source whose reads stop after Limit bytes, as a file on a medium that
// goes away does.
class TCutSource : public TMemoryStream {
 public:
  TCutSource(std::vector<uint8_t> Data, int64_t Limit) : TMemoryStream(std::move(Data)), Limit_(Limit) {}
  // It raises nothing. A read that crosses Limit returns only the bytes before it, and reads past
  // Limit return 0 bytes.
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t Pos = GetPosition();
    return Pos >= Limit_ ? 0 : TMemoryStream::Read(Buffer, std::min(Count, Limit_ - Pos));
  }

 private:
  int64_t Limit_;
};

// A replace in place whose source fails half way puts the old data and the
// record back, in both versions.
TEST(ImgBoth, AFailedReplaceInPlaceLeavesTheEntryAsItWas) {
  TempDir T;
  const std::string V2 = T.File("a.img"), V1 = T.File("b.img");
  {
    TIMGV2Archive A(V2, true);
    // 3 MiB is 1536 sectors.
    AddBytes(A, "x", testutil::RandomBytes(3 << 20, 5));
    TIMGArchive B(V1, true);
    AddBytes(B, "y", testutil::RandomBytes(3 << 20, 6));
  }
  const Bytes Before2 = ReadFile(V2), Before1 = ReadFile(V1), Dir1 = ReadFile(T.File("b.dir"));
  TIMGV2Archive A(V2, false);
  TIMGArchive B(V1, false);
  // Past the first 1 MB step of the copy.
  TCutSource S2(testutil::RandomBytes(2 << 20, 7), 1500000), S1(testutil::RandomBytes(2 << 20, 8), 1500000);
  // The 2 MiB source is shorter than the room, so the replace starts. The short read shows up only
  // part way through, and the archive must raise EReadError and put the old bytes back.
  EXPECT_THROW(A.ReplaceInPlace(0, S2), EReadError);
  EXPECT_THROW(B.ReplaceInPlace(0, S1), EReadError);
  EXPECT_EQ(ReadFile(V2), Before2);
  EXPECT_EQ(ReadFile(V1), Before1);
  EXPECT_EQ(ReadFile(T.File("b.dir")), Dir1);
  TIMGEntry E;
  A.GetEntry(0, E);
  // The record still claims its 1536 sectors.
  EXPECT_EQ(E.Size, 1536u);
  B.GetEntry(0, E);
  EXPECT_EQ(E.Size, 1536u);
}

// A deletion whose directory cannot be written keeps the list as it was
// and names the archive as perhaps damaged: nothing is shown as done.
TEST(ImgBoth, ADeletionThatCannotBeWrittenKeepsTheListAndSaysSo) {
  TempDir T;
  const std::string V2 = T.File("a.img"), V1 = T.File("b.img");
  {
    TIMGV2Archive A(V2, true);
    TIMGArchive B(V1, true);
    for (const char* N : {"x", "y", "z"}) {
      AddBytes(A, N, Bytes(100, 1));
      AddBytes(B, N, Bytes(100, 2));
    }
  }
  TIMGV2Archive A(V2, false);
  TIMGArchive B(V1, false);
  // One row per version: how to commit and count, the descriptor that writes the records, and the
  // path the message must name.
  struct TCase {
    const char* What;
    std::function<void()> Commit;
    std::function<int()> Count;
    int Fd;
    std::string Named;
  } Cases[] = {
      {"version 2", [&] { A.CommitDeletions(); }, [&] { return A.GetCount(); }, A.Stream->Handle(), V2},
      {"version 1", [&] { B.CommitDeletions(); }, [&] { return B.GetCount(); }, B.DirStream->Handle(), V1},
  };
  A.MarkDeleted(1);
  B.MarkDeleted(1);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // The directory's descriptor turns read-only: writing fails, and so
    // does putting the old bytes back.
    const int ReadOnly = ::open(C.Named == V2 ? V2.c_str() : T.File("b.dir").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ReadOnly, 0);
    ::dup2(ReadOnly, C.Fd);
    ::close(ReadOnly);
    std::string Message;
    try {
      C.Commit();
    } catch (const EWriteError& E) {
      Message = E.what();
    }
    // rfind at position 0 tests that the message starts with the quoted archive path. For version
    // 1 that path is the .img, although the write to the .dir failed.
    EXPECT_EQ(Message.rfind("\"" + C.Named + "\" may now be damaged. ", 0), 0u) << Message;
    EXPECT_EQ(C.Count(), 3);
  }
  TIMGEntry E;
  A.GetEntry(1, E);
  EXPECT_EQ(E.NameStr(), "y");
  // The mark on entry 1 is cleared, not left pending.
  EXPECT_EQ(E.Deleted, 0);
}

TEST(ImgV1, ReplaceInPlaceAndRebuildCutsPartialRecord) {
  TempDir T;
  Bytes Dir = Rec(0, 2, "a");
  // A 40-byte directory: one record and eight stray bytes.
  Dir.resize(40, 0x55);
  WriteFile(T.File("x.dir"), Dir);
  Bytes Img = testutil::RandomBytes(4096, 1);
  WriteFile(T.File("x.img"), Img);
  TIMGArchive A(T.File("x.img"), false);
  TMemoryStream Same(Bytes(4096, 1));
  // 4096 bytes are not shorter than the two-sector room, so nothing is written.
  A.ReplaceInPlace(0, Same);
  EXPECT_EQ(ReadFile(T.File("x.img")), Img);
  TMemoryStream Less(Bytes(2000, 2));
  A.ReplaceInPlace(0, Less);
  TIMGEntry E;
  A.GetEntry(0, E);
  // 2000 bytes need one sector.
  EXPECT_EQ(E.Size, 1u);
  EXPECT_EQ(Slice(ReadFile(T.File("x.dir")), 0, 32), Rec(0, 1, "a"));
  A.Rebuild();
  // Rebuild writes the directory anew, dropping the stray bytes, and cuts the data file to the one
  // sector in use.
  EXPECT_EQ(ReadFile(T.File("x.dir")), Rec(0, 1, "a"));
  EXPECT_EQ(FileSizeOf(T.File("x.img")), 2048);
}

TEST(Img, DirPathReplacesTheExtension) {
  EXPECT_EQ(ImgDirPath("/a/b/models.img"), "/a/b/models.dir");
  // A dot in a folder name is not an extension, so .dir is appended.
  EXPECT_EQ(ImgDirPath("/a.b/models"), "/a.b/models.dir");
  // Only the last extension is replaced, whatever its letter case, and .dir is always lower case.
  EXPECT_EQ(ImgDirPath("x.y.IMG"), "x.y.dir");
}

// The version of an .img is its signature: "VER2" at the start makes a
// version-2 archive whatever lies beside it; anything else, a file too short
// for a signature, or none at all, is not one.
TEST(Img, OnlyTheVer2SignatureMarksAVersionTwoFile) {
  TempDir T;
  // A Data of nullopt means the file is created as a new version-2 archive instead of written.
  const struct {
    const char* Name;
    std::optional<Bytes> Data;
    bool V2;
  } Cases[] = {
      {"new.img", std::nullopt, true},
      {"ver2.img", Bytes{'V', 'E', 'R', '2', 0, 0, 0, 0}, true},
      {"ver1.img", Bytes(2048, 'x'), false},
      {"lower.img", Bytes{'v', 'e', 'r', '2', 0, 0, 0, 0}, false},
      {"short.img", Bytes{'V', 'E', 'R'}, false},
      {"empty.img", Bytes{}, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = T.File(C.Name);
    if (C.Data) WriteFile(Path, *C.Data);
    else TIMGV2Archive New(Path, true);
    // An old directory of that name beside it changes nothing.
    WriteFile(ImgDirPath(Path), Rec(0, 1, "old.dff"));
    EXPECT_EQ(IsImgV2File(Path), C.V2);
  }
  // A missing path and a folder are not version-2 files either, and asking raises nothing.
  EXPECT_FALSE(IsImgV2File(T.File("missing.img")));
  EXPECT_FALSE(IsImgV2File(T.Path()));  // a folder
}

TEST(Img, IndexOutOfRangeRaisesListError) {
  TempDir T;
  TIMGV2Archive A(T.File("a.img"), true);
  TIMGArchive B(T.File("b.img"), true);
  AddBytes(A, "x", {1});
  AddBytes(B, "x", {1});
  TMemoryStream M;
  TIMGEntry E;
  // For a one-entry archive, -1 lies below the range, and 1 and 1000 lie past its end.
  for (int I : {-1, 1, 1000}) {
    EXPECT_THROW(A.GetEntry(I, E), EListError);
    EXPECT_THROW(A.ExtractToStream(I, M), EListError);
    EXPECT_THROW(A.Duplicate(I), EListError);
    EXPECT_THROW(A.MarkDeleted(I), EListError);
    EXPECT_THROW(A.Rename(I, "y"), EListError);
    EXPECT_THROW(A.ReplaceInPlace(I, M), EListError);
    EXPECT_THROW(B.GetEntry(I, E), EListError);
    EXPECT_THROW(B.ExtractToStream(I, M), EListError);
    EXPECT_THROW(B.Duplicate(I), EListError);
    EXPECT_THROW(B.MarkDeleted(I), EListError);
    EXPECT_THROW(B.Rename(I, "y"), EListError);
    EXPECT_THROW(B.ReplaceInPlace(I, M), EListError);
  }
  // None of the refused calls, Duplicate included, added an entry.
  EXPECT_EQ(A.GetCount(), 1);
}

// ---- failures

// Hands out Limit bytes, then fails like a broken disk.
class TBrokenStream : public TMemoryStream {
 public:
  TBrokenStream(std::vector<uint8_t> Data, int64_t Limit) : TMemoryStream(std::move(Data)), Limit_(Limit) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    // It raises as soon as a read would reach past Limit, unlike TCutSource, which returns short.
    // A read that ends exactly at Limit still succeeds.
    if (GetPosition() + Count > Limit_) throw EReadError("device failed");
    return TMemoryStream::Read(Buffer, Count);
  }

 private:
  int64_t Limit_;
};

// A source whose first read leaves the process able to write no file past
// its first byte: the add fails, and putting the record back fails too.
class TLimitingSource : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  int64_t Read(void* Buffer, int64_t Count) override {
    // The limit is set on the first read and held in Limit_ until the source is destroyed. The
    // test below declares its source inside the try block, so unwinding lifts the limit before the
    // catch runs.
    if (!Limit_) Limit_.emplace(1);
    return TMemoryStream::Read(Buffer, Count);
  }

 private:
  std::optional<TFileSizeLimit> Limit_;
};

TEST(Img, AFailedRollBackSaysTheArchiveMayBeDamaged) {
  TempDir T;
  const std::string P = T.File("a.img");
  {
    TIMGV2Archive A(P, true);
    AddBytes(A, "keep", testutil::RandomBytes(3000, 1));
  }
  TIMGV2Archive A(P, false);
  std::string Message;
  try {
    TLimitingSource S(testutil::RandomBytes(5000, 2));
    A.AddFile("new", S);
  } catch (const EWriteError& E) {
    Message = E.what();
  }
  // The write and the rollback both fail with the system's text for EFBIG, the error a write past
  // the size limit gets.
  const std::string Full = "\"" + P + "\" could not be written: " + SystemReason(EFBIG);
  EXPECT_EQ(Message, "\"" + P + "\" may now be damaged. " + Full + ". Putting its earlier bytes back failed too: " + Full);
  // The list still has one entry.
  EXPECT_EQ(A.GetCount(), 1);
}

TEST(Img, FailedAddLeavesTheArchiveAsItWas) {
  TempDir T;
  std::string P2 = T.File("a.img"), P1 = T.File("b.img");
  {
    TIMGV2Archive A(P2, true);
    TIMGArchive B(P1, true);
    AddBytes(A, "keep", testutil::RandomBytes(3000, 1));
    AddBytes(B, "keep", testutil::RandomBytes(3000, 1));
  }
  Bytes Before2 = ReadFile(P2), Before1 = ReadFile(P1), BeforeDir = ReadFile(T.File("b.dir"));
  {
    TIMGV2Archive A(P2, false);
    TIMGArchive B(P1, false);
    TBrokenStream S(testutil::RandomBytes(3 << 20, 2), 1 << 20);  // fails after 1 MiB
    EXPECT_THROW(A.AddFile("bad", S), EReadError);
    // The same source is used again for version 1.
    EXPECT_THROW(B.AddFile("bad", S), EReadError);
    EXPECT_EQ(A.GetCount(), 1);
    // Both the reported count and the stored Count stay at 1.
    EXPECT_EQ(A.Count, 1);
    EXPECT_EQ(B.GetCount(), 1);
    EXPECT_EQ(ReadFile(P2), Before2);
    EXPECT_EQ(ReadFile(P1), Before1);
    EXPECT_EQ(ReadFile(T.File("b.dir")), BeforeDir);
    // The archive still works.
    AddBytes(A, "good", Bytes(10, 3));
    // The next add works and takes index 1.
    EXPECT_EQ(Extract(A, 1), Padded(Bytes(10, 3)));
  }
  TIMGV2Archive A(P2, false);
  EXPECT_EQ(A.GetCount(), 2);
}

TEST(Img, AddFailingOnAFullDiskCutsTheFileBack) {
  // 63 records fill sector 0; the first entry's 64 KiB lie in the sectors the
  // next record needs, so the add moves them to the end first.
  std::vector<TFixtureEntry> L;
  std::vector<std::pair<std::string, Bytes>> Want;
  // f0 takes the 32 sectors from 1 to 32 and the other 62 entries take one sector each up to
  // sector 94, so Size is 95 sectors.
  uint32_t At = 1;
  for (uint32_t i = 0; i < 63; ++i) {
    uint32_t Sectors = i == 0 ? 32 : 1;
    L.push_back({At, Sectors, "f" + std::to_string(i), testutil::RandomBytes(Sectors * 2048, 50 + i)});
    Want.push_back({L.back().Name, L.back().Data});
    At += Sectors;
  }
  const Bytes Good = MakeV2(L);
  const int64_t Size = int64_t(Good.size());
  struct TCase {
    const char* What;
    int64_t Limit;       // bytes the file may reach
    bool SameBytes;      // the file is exactly as before
  };
  // The move of the first entry fails half way; or it succeeds and the new data fail.
  for (const TCase& C : {TCase{"move fails", Size + 16 * 2048, true}, TCase{"data fail", Size + 40 * 2048, true}}) {
    SCOPED_TRACE(C.What);
    TempDir T;
    std::string P = T.File("a.img");
    WriteFile(P, Good);
    {
      TIMGV2Archive A(P, false);
      TMemoryStream S(testutil::RandomBytes(100 * 2048, 7));
      {
        // The limit applies only inside this block, while AddFile runs.
        TFileSizeLimit Limit(rlim_t(C.Limit));
        ASSERT_TRUE(Limit.Ok());
        EXPECT_THROW(A.AddFile("new", S), EWriteError);
      }
      EXPECT_EQ(A.GetCount(), 63);
      EXPECT_EQ(A.Count, 63);
      ExpectContents(A, Want);
      // The file ends on a sector boundary after the failure.
      EXPECT_EQ(A.Stream->GetSize() % 2048, 0);
      if (C.SameBytes) {
        EXPECT_EQ(ReadFile(P), Good);
      }
    }
    TIMGV2Archive A(P, false);
    ExpectContents(A, Want);
  }

  // Version 1: the data file is cut back and the directory is untouched.
  TempDir T;
  std::string P = T.File("v.img");
  WriteFile(P, testutil::RandomBytes(4096, 1));
  WriteFile(T.File("v.dir"), Rec(0, 2, "a"));
  {
    TIMGArchive B(P, false);
    TMemoryStream S(testutil::RandomBytes(100 * 2048, 8));
    // Version 1 gets a limit of 8 sectors against a 2-sector file and a 100-sector source.
    TFileSizeLimit Limit(8 * 2048);
    ASSERT_TRUE(Limit.Ok());
    EXPECT_THROW(B.AddFile("new", S), EWriteError);
    EXPECT_EQ(B.GetCount(), 1);
  }
  // The data file is cut back to its two sectors.
  EXPECT_EQ(FileSizeOf(P), 4096);
  EXPECT_EQ(ReadFile(T.File("v.dir")), Rec(0, 2, "a"));
}

TEST(ImgV2, DamagedHeadersAreRefusedAndLeftUntouched) {
  struct TCase {
    const char* What;
    Bytes File;
  };
  // Good is three sectors: the header, a at sector 1 and b at sector 2.
  Bytes Good = MakeV2({{1, 1, "a", Bytes(2048, 1)}, {2, 1, "b", Bytes(2048, 2)}});
  Bytes Huge = Good;
  Put32(Huge, 4, 0xFFFFFFFFu);
  Bytes Over = Good;
  // (6144 - 8) / 32 is 191, so the count claims 192 records, one more than the whole file could
  // hold.
  Put32(Over, 4, uint32_t((Good.size() - 8) / 32 + 1));  // one record more than the file holds
  Bytes Neg = Good;
  // As a signed 32-bit number this count is negative.
  Put32(Neg, 4, 0x80000000u);
  Bytes Short = Slice(Good, 0, 7);
  // 71 bytes, so the second record ends one byte short.
  Bytes Cut = Slice(Good, 0, 8 + 32 * 2 - 1);  // second record cut short
  std::vector<TCase> Cases = {{"huge count", Huge}, {"one too many", Over}, {"negative count", Neg},
                              {"no header", Short}, {"empty", {}},          {"cut directory", Cut}};
  TempDir T;
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    std::string P = T.File("bad.img");
    WriteFile(P, C.File);
    try {
      TIMGV2Archive A(P, false);
      ADD_FAILURE() << "opened";
    } catch (const EReadError& E) {
      std::string M = E.what();
      EXPECT_NE(M.find("bad.img"), std::string::npos) << M;
    }
    // A refused open writes nothing.
    EXPECT_EQ(ReadFile(P), C.File);
  }
  // The largest count that fits is accepted.
  Bytes Fits = Good;
  // 191 records fit in the file's 6144 bytes. Records may run past sector 0 over the data, and
  // that is accepted.
  Put32(Fits, 4, uint32_t((Good.size() - 8) / 32));
  WriteFile(T.File("fits.img"), Fits);
  TIMGV2Archive A(T.File("fits.img"), false);
  EXPECT_EQ(A.GetCount(), int((Good.size() - 8) / 32));
}

TEST(Img, DataPastTheEndIsRefusedBeforeAnythingIsWritten) {
  TempDir T;
  std::string P = T.File("a.img");
  // ok at sector 1 lies in the file. gone at sector 5, and huge with 0xFFFFFFFF sectors from
  // sector 3, reach past its three sectors.
  Bytes F = MakeV2({{1, 1, "ok", Bytes(2048, 1)}, {5, 1, "gone", {}}, {3, 0xFFFFFFFFu, "huge", {}}}, 2048 * 3);
  // MakeV2 stretched the file to cover gone; this cuts it back to three sectors.
  F.resize(2048 * 3);
  WriteFile(P, F);
  {
    TIMGV2Archive A(P, false);
    TMemoryStream M;
    EXPECT_EQ(Extract(A, 0), Bytes(2048, 1));
    EXPECT_THROW(A.ExtractToStream(1, M), EReadError);
    EXPECT_THROW(A.ExtractToStream(2, M), EReadError);
    // A refused extract writes nothing to the target.
    EXPECT_EQ(M.GetSize(), 0);
    EXPECT_THROW(A.Duplicate(2), EReadError);
    // Rebuild raises before it moves anything.
    EXPECT_THROW(A.Rebuild(), EReadError);
    TMemoryStream Small(Bytes(10, 1));
    // Even a 10-byte replace of an entry that lies past the end is refused.
    EXPECT_THROW(A.ReplaceInPlace(1, Small), EReadError);
    EXPECT_EQ(A.GetCount(), 3);
  }
  EXPECT_EQ(ReadFile(P), F);

  // A record whose data lie on the header and directory is not written over them.
  Bytes H = MakeV2({{0, 2, "onhead", {}}, {2, 1, "ok", Bytes(2048, 1)}});
  WriteFile(P, H);
  {
    TIMGV2Archive A(P, false);
    TMemoryStream Small(Bytes(10, 7));
    // The replace is refused as a write error, and the record keeps its two sectors.
    EXPECT_THROW(A.ReplaceInPlace(0, Small), EWriteError);
    TIMGEntry E;
    A.GetEntry(0, E);
    EXPECT_EQ(E.Size, 2u);
  }
  EXPECT_EQ(ReadFile(P), H);

  Bytes Dir = Rec(0, 1, "ok");
  // The second version-1 record claims 8 sectors from 0xFFFFFFF0, far past a one-sector data file.
  Paste(Dir, 32, Rec(0xFFFFFFF0u, 8, "far"));
  WriteFile(T.File("v.dir"), Dir);
  WriteFile(T.File("v.img"), Bytes(2048, 4));
  {
    TIMGArchive B(T.File("v.img"), false);
    TMemoryStream M;
    EXPECT_THROW(B.ExtractToStream(1, M), EReadError);
    EXPECT_THROW(B.Rebuild(), EReadError);
  }
  EXPECT_EQ(ReadFile(T.File("v.dir")), Dir);
  EXPECT_EQ(ReadFile(T.File("v.img")), Bytes(2048, 4));
}

// Any single or multiple bit flips: opened or refused, and every operation
// either works or raises; the sanitizer build checks for bad accesses.
TEST(Img, RandomBitFlipsNeverCrash) {
  std::vector<TFixtureEntry> L;
  // Twelve entries at sectors 1, 3, 5 and so on, each 1 or 2 sectors holding 1500 bytes.
  for (uint32_t i = 0; i < 12; ++i) L.push_back({1 + 2 * i, 1 + i % 2, "e" + std::to_string(i), testutil::RandomBytes(1500, i)});
  Bytes Good = MakeV2(L);
  Bytes GoodDir, GoodImg;
  // The same records for version 1, one sector lower, because there data begin at sector 0.
  for (size_t i = 0; i < L.size(); ++i) Paste(GoodDir, 32 * i, Rec(L[i].Offset - 1, L[i].Size, L[i].Name));
  // The version-1 data file is Good without its header sector.
  GoodImg = Slice(Good, 2048, Good.size() - 2048);
  TempDir T;
  std::mt19937 Rng(1234);
  int Opened = 0, Refused = 0;
  for (int Round = 0; Round < 300; ++Round) {
    Bytes F = Good, D = GoodDir;
    // Each round makes 1 to 8 flips, and each flip changes one bit in F and one bit in D.
    int Flips = 1 + int(Rng() % 8);
    for (int k = 0; k < Flips; ++k) {
      // Aim most flips at the header and directory, where they matter.
      size_t At = Rng() % 4 ? Rng() % (8 + 32 * L.size()) : Rng() % F.size();
      F[At] ^= uint8_t(1u << (Rng() % 8));
      D[Rng() % D.size()] ^= uint8_t(1u << (Rng() % 8));
    }
    // Every fifth round also cuts the .img, and every seventh round cuts the .dir, possibly to
    // nothing.
    if (Round % 5 == 0) F.resize(Rng() % F.size());
    if (Round % 7 == 0) D.resize(Rng() % D.size());
    std::string P = T.File("f.img");
    WriteFile(P, F);
    WriteFile(T.File("v.dir"), D);
    WriteFile(T.File("v.img"), GoodImg);
    // A generic lambda, so the same calls run on either class. Only Exception is caught around the
    // calls that may be refused.
    auto Exercise = [&](auto& A) {
      for (int i = 0; i < A.GetCount(); ++i) {
        try {
          TMemoryStream M;
          A.ExtractToStream(i, M);
        } catch (const Exception&) {
        }
      }
      A.FindEntry("e1", true);
      try {
        A.Duplicate(0);
      } catch (const Exception&) {
      }
      try {
        TMemoryStream S(Bytes(100, 1));
        A.ReplaceInPlace(A.GetCount() - 1, S);
      } catch (const Exception&) {
      }
      try {
        TMemoryStream S(Bytes(3000, 1));
        A.AddFile("new", S);
      } catch (const Exception&) {
      }
      if (A.GetCount() > 2) {
        A.MarkDeleted(1);
        A.CommitDeletions();
      }
      try {
        A.Rebuild();
      } catch (const Exception&) {
      }
    };
    try {
      TIMGV2Archive A(P, false);
      ++Opened;
      Exercise(A);
      // Damaged records must not make the archive grow the file by more than 16 MiB.
      EXPECT_LE(A.Stream->GetSize(), int64_t(F.size()) + (int64_t(16) << 20));
    } catch (const EReadError&) {
      ++Refused;
    }
    // Version 1 is opened outside any try, so a damaged .dir must never make the open raise.
    TIMGArchive B(T.File("v.img"), false);
    Exercise(B);
  }
  // With the fixed seed, some damaged files must open and some must be refused.
  EXPECT_GT(Opened, 0);
  EXPECT_GT(Refused, 0);
}

// ---- records past the end, the directory move, read-only archives

namespace {

// Replaces entry I with N fresh bytes and returns them.
template <class TArchive>
Bytes ReplaceWith(TArchive& A, int I, size_t N, uint32_t Seed) {
  Bytes D = testutil::RandomBytes(N, Seed);
  TMemoryStream M(D);
  // The result is not checked; callers compare extracts afterwards.
  A.ReplaceInPlace(I, M);
  return D;
}

// The first N bytes, or all of B if it is shorter.
Bytes Head(const Bytes& B, size_t N) { return Bytes(B.begin(), B.begin() + static_cast<ptrdiff_t>(std::min(N, B.size()))); }

}  // namespace

TEST(Img, AddedDataGoPastSectorsThatRecordsClaimBeyondTheEnd) {
  // "a" lies in the file; "b" claims sectors 3 to 6 of a file that ends after
  // sector 4, as archives made by other tools do.
  const Bytes A = testutil::RandomBytes(2048, 1), BHeld = testutil::RandomBytes(4096, 2);
  const Bytes New = testutil::RandomBytes(5000, 3);
  TempDir T;
  {
    SCOPED_TRACE("version 2");
    std::string P = T.File("v2.img");
    Bytes F = MakeV2({{1, 1, "a", A}, {3, 4, "b", BHeld}});
    // Five sectors: a's sector and the first two of b's four.
    F.resize(5 * 2048);
    WriteFile(P, F);
    TIMGV2Archive Arc(P, false);
    AddBytes(Arc, "c", New);
    Bytes G = ReadFile(P);
    EXPECT_EQ(Slice(G, 8 + 64, 32), Rec(7, 3, "c"));  // after "b"'s last claimed sector
    // c takes sectors 7 to 9, so the file grows to 10 sectors.
    EXPECT_EQ(G.size(), 10u * 2048);
    // Of the old bytes only the count and the new record's slot change.
    Bytes Want = F;
    Put32(Want, 4, 3);
    Paste(Want, 8 + 64, Rec(7, 3, "c"));
    EXPECT_EQ(Slice(G, 0, 5 * 2048), Want);
    EXPECT_TRUE(AllZero(G, 5 * 2048, 7 * 2048));  // the sectors "b" claims read as zeros now
    // Replacing either keeps the other's bytes.
    Bytes NewB = ReplaceWith(Arc, 1, 4 * 2048 - 1, 4);
    EXPECT_EQ(Head(Extract(Arc, 2), New.size()), New);
    Bytes NewC = ReplaceWith(Arc, 2, 3 * 2048 - 1, 5);
    EXPECT_EQ(Head(Extract(Arc, 1), NewB.size()), NewB);
    EXPECT_EQ(Head(Extract(Arc, 2), NewC.size()), NewC);
    EXPECT_EQ(Extract(Arc, 0), A);
  }
  {
    SCOPED_TRACE("version 1");
    std::string P = T.File("v1.img");
    Bytes Img = A;
    Img.insert(Img.end(), 2048, 0);
    Img.insert(Img.end(), BHeld.begin(), BHeld.end());  // "b" at sector 2 of a 4-sector file
    WriteFile(P, Img);
    Bytes Dir = Rec(0, 1, "a");
    Paste(Dir, 32, Rec(2, 4, "b"));
    WriteFile(T.File("v1.dir"), Dir);
    TIMGArchive Arc(P, false);
    AddBytes(Arc, "c", New);
    // b claims sectors 2 to 5, so c goes to sector 6 and the file grows to 9 sectors.
    EXPECT_EQ(Slice(ReadFile(T.File("v1.dir")), 64, 32), Rec(6, 3, "c"));
    EXPECT_EQ(FileSizeOf(P), 9 * 2048);
    Bytes NewB = ReplaceWith(Arc, 1, 4 * 2048 - 1, 6);
    EXPECT_EQ(Head(Extract(Arc, 2), New.size()), New);
    Bytes NewC = ReplaceWith(Arc, 2, 3 * 2048 - 1, 7);
    EXPECT_EQ(Head(Extract(Arc, 1), NewB.size()), NewB);
    EXPECT_EQ(Extract(Arc, 0), A);
    // A duplicate goes past everything too.
    Arc.Duplicate(0);
    TIMGEntry E;
    Arc.GetEntry(3, E);
    // The copy goes past c's sectors 6 to 8.
    EXPECT_EQ(E.Offset, 9u);
    EXPECT_EQ(Head(Extract(Arc, 2), NewC.size()), NewC);
  }
}

TEST(Img, NewDataFitBeforeAFarClaimButNotPastAHugeOne) {
  TempDir T;
  std::string P = T.File("far.img");
  // "far" claims two sectors well past the end: a one-sector add fits before it.
  Bytes F = MakeV2({{1, 1, "a", Bytes(2048, 1)}, {100, 2, "far", {}}});
  F.resize(2 * 2048);
  WriteFile(P, F);
  {
    TIMGV2Archive Arc(P, false);
    AddBytes(Arc, "one", Bytes(10, 2));
    TIMGEntry E;
    Arc.GetEntry(2, E);
    // One sector fits at sector 2, inside the 98 free sectors before far at sector 100.
    EXPECT_EQ(E.Offset, 2u);
    AddBytes(Arc, "big", Bytes(200 * 2048, 3));  // does not fit before "far"
    Arc.GetEntry(3, E);
    // 200 sectors do not fit below sector 100, so big goes after far's sectors 100 and 101.
    EXPECT_EQ(E.Offset, 102u);
  }
  // A damaged size that claims gigabytes: the add is refused, nothing written.
  // The size goes into the record after the image is made: MakeV2 would
  // fill the 16 GB claimed with zeros first.
  Bytes H = MakeV2({{1, 1, "huge", Bytes(2048, 1)}});
  // Writes the size field of the first record, at 8 + 4.
  Put32(H, 8 + 4, 0x00800000u);
  H.resize(2 * 2048);
  WriteFile(P, H);
  {
    TIMGV2Archive Arc(P, false);
    try {
      AddBytes(Arc, "x", Bytes(10, 1));
      ADD_FAILURE() << "added";
    } catch (const EWriteError& E) {
      // The error names the entry whose claim blocks the add.
      EXPECT_NE(std::string(E.what()).find("\"huge\""), std::string::npos) << E.what();
    }
    EXPECT_EQ(Arc.GetCount(), 1);
  }
  EXPECT_EQ(ReadFile(P), H);
}

TEST(ImgV2, DirectoryMoveCopiesEveryEntryBeforeItWritesARecord) {
  // Two entries whose data start at sector 0, on the header and directory:
  // the record written for the first must not land in the copy of the second.
  struct TCase {
    const char* What;
    std::vector<TFixtureEntry> List;
  };
  std::vector<TFixtureEntry> Full;
  // e0 and e1 start at sector 0, and each later ei at sector 1 + i, so sectors 1 and 2 hold only
  // the pattern below.
  for (uint32_t i = 0; i < 63; ++i) Full.push_back({i == 0 ? 0u : i == 1 ? 0u : 1u + i, 1, "e" + std::to_string(i), {}});
  const TCase Cases[] = {
      {"two at sector 0", {{0, 1, "first", {}}, {0, 1, "second", {}}}},
      {"overlapping", {{0, 2, "first", {}}, {1, 1, "second", {}}, {0, 1, "third", {}}}},
      {"full directory", Full},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TempDir T;
    std::string P = T.File("d.img");
    Bytes F = MakeV2(C.List, 2048 * 4);
    // Every byte past the records gets a pattern, so data lying over the directory hold bytes that
    // a misplaced record write would change.
    for (size_t i = 8 + 32 * C.List.size(); i < F.size(); ++i) F[i] = uint8_t(i * 7 + 1);
    WriteFile(P, F);
    std::vector<Bytes> Before;
    {
      TIMGV2Archive Arc(P, false);
      // Records what each entry held, through an object that is closed before the edit.
      for (int i = 0; i < Arc.GetCount(); ++i) Before.push_back(Extract(Arc, i));
    }
    TIMGV2Archive Arc(P, false);
    // The full directory needs sector 1 only from the 64th record on.
    if (C.List.size() == 63) AddBytes(Arc, "fill", Bytes(1, 1));
    const Bytes New = testutil::RandomBytes(3000, 9);
    AddBytes(Arc, "new", New);
    TIMGV2Archive Back(P, false);
    for (int i = 0; i < int(Before.size()); ++i) {
      TIMGEntry E;
      Back.GetEntry(i, E);
      EXPECT_GE(int64_t(E.Offset) * 2048, 8 + 32 * int64_t(Back.Count)) << E.NameStr();
      // Each old entry must now lie past the directory and still hold exactly its old bytes,
      // including those it copied from the old header and records.
      EXPECT_EQ(Extract(Back, i), Before[size_t(i)]) << E.NameStr();
    }
    EXPECT_EQ(Head(Extract(Back, Back.GetCount() - 1), New.size()), New);
  }
}

TEST(Img, AnImgThatIsNotVersionTwoNeedsItsDir) {
  // A version-1 data file whose .dir is gone, and an empty one.
  TempDir T;
  // A random data file, an empty one and a three-byte one, none of which has the signature.
  for (const Bytes& F : {testutil::RandomBytes(3 * 2048, 1), Bytes{}, Bytes{'V', 'E', 'R'}}) {
    std::string P = T.File("PARTS.IMG");
    WriteFile(P, F);
    try {
      TIMGV2Archive A(P, false);
      ADD_FAILURE() << "opened";
    } catch (const EInvalidIMG& E) {
      const std::string M = E.what();
      EXPECT_NE(M.find(P), std::string::npos) << M;
      // The message names the .dir that was looked for, built from the base name PARTS.
      EXPECT_NE(M.find("\"PARTS.dir\" in any letter case"), std::string::npos) << M;
    }
    EXPECT_EQ(ReadFile(P), F);
  }
}

TEST(Img, AnArchiveCannotTakeItsOwnFiles) {
  TempDir T;
  std::string P2 = T.File("a.img"), P1 = T.File("b.img");
  {
    TIMGV2Archive A(P2, true);
    TIMGArchive B(P1, true);
    AddBytes(A, "x", Bytes(100, 1));
    AddBytes(B, "x", Bytes(100, 1));
  }
  const Bytes Before2 = ReadFile(P2), Before1 = ReadFile(P1), BeforeDir = ReadFile(T.File("b.dir"));
  {
    TIMGV2Archive A(P2, false);
    TIMGArchive B(P1, false);
    TFileStream Own2(P2, fmOpenRead), Own1(P1, fmOpenRead), OwnDir(T.File("b.dir"), fmOpenRead);
    EXPECT_THROW(A.AddFile("self", Own2), EWriteError);
    EXPECT_THROW(A.ReplaceInPlace(0, Own2), EWriteError);
    EXPECT_THROW(B.AddFile("self", Own1), EWriteError);
    // For version 1, both the .img and the .dir count as the archive's own files.
    EXPECT_THROW(B.AddFile("self", OwnDir), EWriteError);
    EXPECT_EQ(A.GetCount(), 1);
    EXPECT_EQ(B.GetCount(), 1);
    // Another archive's file is a plain source.
    A.AddFile("other", Own1);
    EXPECT_EQ(Head(Extract(A, 1), 100), Bytes(100, 1));
  }
  EXPECT_EQ(ReadFile(P1), Before1);
  EXPECT_EQ(ReadFile(T.File("b.dir")), BeforeDir);
  // A's first record is unchanged; only the new one was added.
  EXPECT_EQ(Slice(ReadFile(P2), 8, 32), Slice(Before2, 8, 32));
}

// Every operation that writes raises before it changes a byte; reading works.
template <class TArchive>
void ExpectReadOnly(TArchive& A, const std::vector<std::string>& Files) {
  // The archive's first entry must be "a" with one sector of 1s, and Files must name every file of
  // the archive.
  std::vector<Bytes> Before;
  for (const auto& F : Files) Before.push_back(ReadFile(F));
  EXPECT_TRUE(A.ReadOnly());
  TMemoryStream Small(Bytes(10, 1));
  EXPECT_THROW(A.AddFile("new", Small), EWriteError);
  EXPECT_THROW(A.Duplicate(0), EWriteError);
  EXPECT_THROW(A.Rename(0, "renamed"), EWriteError);
  EXPECT_THROW(A.ReplaceInPlace(0, Small), EWriteError);
  EXPECT_THROW(A.Rebuild(), EWriteError);
  // Marking works only in memory, so it is allowed. The commit then raises, and the mark is
  // cleared.
  A.MarkDeleted(0);
  EXPECT_THROW(A.CommitDeletions(), EWriteError);
  TIMGEntry E;
  A.GetEntry(0, E);
  EXPECT_EQ(E.Deleted, 0);
  EXPECT_EQ(E.NameStr(), "a");
  EXPECT_EQ(Extract(A, 0), Bytes(2048, 1));
  for (size_t i = 0; i < Files.size(); ++i) EXPECT_EQ(ReadFile(Files[i]), Before[i]) << Files[i];
}

TEST(Img, ArchivesThatMayNotBeWrittenOpenForReading) {
  TempDir T;
  std::string P2 = T.File("a.img"), P1 = T.File("b.img"), D1 = T.File("b.dir");
  WriteFile(P2, MakeV2({{1, 1, "a", Bytes(2048, 1)}}));
  WriteFile(P1, Bytes(2048, 1));
  WriteFile(D1, Rec(0, 1, "a"));
  {
    SCOPED_TRACE("held by another archive object");
    TIMGV2Archive Writer(P2, false);
    TIMGArchive Writer1(P1, false);
    // The first objects open writable and keep the files, so the second ones find them locked.
    EXPECT_FALSE(Writer.ReadOnly());
    TIMGV2Archive A(P2, false);
    TIMGArchive B(P1, false);
    EXPECT_EQ(A.ReadOnlyReason(), roLocked);
    EXPECT_EQ(B.ReadOnlyReason(), roLocked);
    ExpectReadOnly(A, {P2});
    ExpectReadOnly(B, {P1, D1});
  }
  {
    SCOPED_TRACE("no write bits");
    ::chmod(P2.c_str(), 0444);
    ::chmod(D1.c_str(), 0444);  // one of the pair is enough
    TIMGV2Archive A(P2, false);
    TIMGArchive B(P1, false);
    EXPECT_EQ(A.ReadOnlyReason(), roNoPermission);
    // Version 1 reports no permission although only its .dir lacks write bits.
    EXPECT_EQ(B.ReadOnlyReason(), roNoPermission);
    ExpectReadOnly(A, {P2});
    ExpectReadOnly(B, {P1, D1});
    // The writable .img of the pair is not held for writing meanwhile.
    TIMGArchive Other(P1, false);
    EXPECT_TRUE(Other.ReadOnly());
  }
  ::chmod(D1.c_str(), 0644);
  TIMGArchive B(P1, false);
  EXPECT_FALSE(B.ReadOnly());
}

TEST(Img, ShortExtractGivesWhatTheFileHolds) {
  TempDir T;
  std::string P = T.File("cut.img");
  // whole is at sector 1, cut at sectors 2 to 4 and gone at sector 9. The file ends 100 bytes into
  // sector 3.
  Bytes F = MakeV2({{1, 1, "whole", Bytes(2048, 1)}, {2, 3, "cut", testutil::RandomBytes(3 * 2048, 2)}, {9, 1, "gone", {}}});
  F.resize(3 * 2048 + 100);
  WriteFile(P, F);
  TIMGV2Archive A(P, false);
  struct {
    int Index;
    int64_t Length, Held;
  } Cases[] = {{0, 2048, 2048}, {1, 3 * 2048, 2048 + 100}, {2, 2048, 0}};
  for (auto& C : Cases) {
    EXPECT_EQ(A.DataLength(C.Index), C.Length);
    EXPECT_EQ(A.DataHeld(C.Index), C.Held);
  }
  TMemoryStream M;
  A.ExtractToStream(1, M, true);
  // The short form gives exactly the held bytes.
  EXPECT_EQ(M.Bytes(), Slice(F, 2 * 2048, 2048 + 100));
  TMemoryStream N;
  EXPECT_THROW(A.ExtractToStream(1, N), EReadError);
  EXPECT_THROW(A.ExtractToStream(2, N, true), EReadError);  // nothing of it is there
  // Refused extracts write nothing to the target.
  EXPECT_EQ(N.GetSize(), 0);
}

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "img.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;
using Bytes = std::vector<uint8_t>;

namespace {

void Put32(Bytes& B, size_t At, uint32_t V) {
  if (B.size() < At + 4) B.resize(At + 4);
  for (int i = 0; i < 4; ++i) B[At + i] = uint8_t(V >> (8 * i));
}

uint32_t Get32(const Bytes& B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

// A 32-byte directory record.
Bytes Rec(uint32_t Offset, uint32_t Size, const std::string& Name) {
  Bytes R(32, 0);
  Put32(R, 0, Offset);
  Put32(R, 4, Size);
  std::memcpy(R.data() + 8, Name.data(), std::min<size_t>(Name.size(), 24));
  return R;
}

void Paste(Bytes& B, size_t At, const Bytes& Part) {
  if (B.size() < At + Part.size()) B.resize(At + Part.size());
  std::copy(Part.begin(), Part.end(), B.begin() + static_cast<ptrdiff_t>(At));
}

Bytes Slice(const Bytes& B, size_t At, size_t N) {
  return Bytes(B.begin() + static_cast<ptrdiff_t>(At), B.begin() + static_cast<ptrdiff_t>(At + N));
}

bool AllZero(const Bytes& B, size_t From, size_t To) {
  for (size_t i = From; i < To; ++i)
    if (B[i] != 0) return false;
  return true;
}

Bytes Padded(Bytes Data) {
  Data.resize((Data.size() + 2047) / 2048 * 2048, 0);
  return Data;
}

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
    Paste(B, size_t(E.Offset) * 2048, E.Data);
    if (B.size() < size_t(E.Offset + E.Size) * 2048) B.resize(size_t(E.Offset + E.Size) * 2048, 0);
  }
  return B;
}

Bytes Extract(TIMGV2Archive& A, int I) {
  TMemoryStream M;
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
  EXPECT_TRUE(AllZero(F, 40, 2048));
  EXPECT_EQ(Slice(F, 2048, 5000), Data);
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
  EXPECT_EQ(A.Stream->GetSize(), 6144);
  EXPECT_TRUE(Extract(A, 1).empty());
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
    B.Rename(0, Long + "x");
  }
  Bytes V2 = ReadFile(T.File("a.img"));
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
  EXPECT_EQ(F.size(), 2048u * 6);
  EXPECT_EQ(Get32(F, 4), 2u);
  EXPECT_EQ(Slice(F, 8, 32), Rec(1, 1, "a"));
  EXPECT_EQ(Slice(F, 40, 32), Rec(4, 2, "c"));
  EXPECT_TRUE(AllZero(F, 72, 2048));
  {
    TIMGV2Archive A(P, false);
    TIMGEntry E;
    A.GetEntry(1, E);
    EXPECT_EQ(E.Index, 1);
    A.Rebuild();
    A.GetEntry(1, E);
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
  EXPECT_FALSE(A.ReplaceInPlace(0, Same));
  EXPECT_EQ(ReadFile(P), Before);

  Bytes New = testutil::RandomBytes(6143, 7);
  TMemoryStream Less(New);
  EXPECT_TRUE(A.ReplaceInPlace(0, Less));
  TIMGEntry E;
  A.GetEntry(0, E);
  EXPECT_EQ(E.Size, 3u);
  Bytes F = ReadFile(P);
  EXPECT_EQ(Slice(F, 2048, 6143), New);
  EXPECT_EQ(F[2048 + 6143], Before[2048 + 6143]);  // the old byte stays

  Bytes Small = testutil::RandomBytes(100, 8);
  TMemoryStream S(Small);
  EXPECT_TRUE(A.ReplaceInPlace(0, S));
  A.GetEntry(0, E);
  EXPECT_EQ(E.Size, 1u);
  EXPECT_EQ(E.Offset, 1u);
  F = ReadFile(P);
  EXPECT_EQ(Slice(F, 8, 32), Rec(1, 1, "x"));
  EXPECT_EQ(Slice(F, 2048, 100), Small);
  EXPECT_EQ(Slice(F, 2148, 6043), Slice(New, 100, 6043));
}

TEST(Img, FindEntryCaseAndTrim) {
  TempDir T;
  TIMGV2Archive A(T.File("a.img"), true);
  AddBytes(A, "", {});
  AddBytes(A, "lod.dff", {});
  AddBytes(A, "radar00.txd", {});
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
  for (int i = 0; i < 3; ++i) Paste(Dir, 32 * i, Rec(i, 1, "e" + std::to_string(i)));
  Dir.resize(100, 0xAB);
  WriteFile(T.File("x.dir"), Dir);
  WriteFile(T.File("x.img"), testutil::RandomBytes(3 * 2048, 9));
  {
    TIMGArchive A(T.File("x.img"), false);
    EXPECT_EQ(A.GetCount(), 3);
    AddBytes(A, "new", Bytes(10, 1));
    TIMGEntry E;
    A.GetEntry(3, E);
    EXPECT_EQ(E.Index, 3);
    EXPECT_EQ(E.Offset, 3u);
  }
  Bytes D = ReadFile(T.File("x.dir"));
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
  EXPECT_EQ(Slice(F, 8 + 32 * 5, 32), Rec(6, 1, "renamed.txd"));
  Bytes D = ReadFile(T.File("b.dir"));
  EXPECT_EQ(Slice(D, 32 * 5, 32), Rec(5, 1, "renamed.txd"));
}

// COL collision archives: scanning, searching and every change to the chunks.
#include "coll.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "bytebuilder.h"
#include "filelimit.h"
#include "testutil.h"

using testutil::Put32;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;
using Bytes = std::vector<uint8_t>;

namespace {

// A chunk of Size + 8 bytes: tag, size, 20-byte name, ID, then filler.
Bytes Chunk(uint32_t Size, const std::string& Name, uint32_t Id = 7, const char* Tag = "COLL", uint32_t Seed = 1) {
  // The filler comes from RandomBytes with the given seed, so two chunks of the same size differ
  // only when their seeds do; tag and size then overwrite the first 8 bytes.
  Bytes B = testutil::RandomBytes(Size + 8, Seed);
  std::memcpy(B.data(), Tag, 4);
  Put32(B, 4, Size);
  // The 24-byte head is built separately, with the name zero-padded and cut to 20 bytes and the ID
  // at byte 20, so that a short chunk can take just its first part.
  Bytes Head(24, 0);
  std::memcpy(Head.data(), Name.data(), std::min<size_t>(Name.size(), 20));
  Put32(Head, 20, Id);
  // Only min(Size, 24) head bytes are copied, so the head never spills past the chunk: Chunk(12,
  // "short") holds "short" plus seven zero bytes of the name field, and no ID.
  std::memcpy(B.data() + 8, Head.data(), std::min<size_t>(Size, 24));
  return B;
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// Expects Pos + Len to lie within B.
Bytes Slice(const Bytes& B, size_t Pos, size_t Len) { return Bytes(B.begin() + Pos, B.begin() + Pos + Len); }

class CollTest : public ::testing::Test {
 protected:
  // Every test writes its archive to the same a.col in the fixture's temporary folder, so a new
  // Open replaces the file the previous one read.
  std::string Path() const { return Dir.File("a.col"); }
  std::unique_ptr<TCollArchive> Open(const Bytes& Data) {
    WriteFile(Path(), Data);
    return std::make_unique<TCollArchive>(Path());
  }
  // The stream is kept in Src so it outlives the call it is handed to. The next Source call
  // rewrites src.col and replaces the stream, so each returned reference must be used at once.
  TFileStream& Source(const Bytes& Data) {
    WriteFile(Dir.File("src.col"), Data);
    Src = std::make_unique<TFileStream>(Dir.File("src.col"), fmOpenReadWrite);
    return *Src;
  }
  // Collects each chunk's offset in list order, and on the way checks that every entry carries its
  // own position as Index.
  std::vector<int64_t> Offsets(const TCollArchive& A) {
    std::vector<int64_t> V;
    for (int I = 0; I < A.GetCount(); ++I) {
      TCollEntry E;
      A.GetEntry(I, E);
      EXPECT_EQ(E.Index, I);
      V.push_back(E.Offset);
    }
    return V;
  }
  std::string NameOf(const TCollArchive& A, int I) {
    TCollEntry E;
    A.GetEntry(I, E);
    return E.Name();
  }

  TempDir Dir;
  std::unique_ptr<TFileStream> Src;
};

TEST_F(CollTest, EmptyFileHasNoChunks) {
  // An empty file is an archive with no chunks rather than an error, and its version stays empty.
  auto A = Open({});
  EXPECT_EQ(A->GetCount(), 0);
  EXPECT_EQ(A->Version, "");
  EXPECT_EQ(A->FileName, Path());
  EXPECT_EQ(A->FindEntry("", true), -1);
  TCollEntry E;
  EXPECT_THROW(A->GetEntry(0, E), EListError);
  // A file that cannot be opened fails in the constructor.
  EXPECT_THROW(TCollArchive(Dir.File("missing.col")), EFOpenError);
}

TEST_F(CollTest, ListsChunksAtTheirOffsetsAndStopsAtPadding) {
  // The first chunk takes 100 + 8 = 108 bytes, so the second starts at 108 and the pair ends at
  // 108 + 208 = 316; the largest pad fills the file to 2048.
  Bytes Two = Cat({Chunk(100, "bridge", 0x1234, "COL3"), Chunk(200, "tower", 9, "COLL", 2)});
  for (size_t Pad : {size_t(0), size_t(1), size_t(2048 - 316)}) {
    SCOPED_TRACE(Pad);
    Bytes Data = Two;
    Data.resize(Two.size() + Pad, 0);
    auto A = Open(Data);
    ASSERT_EQ(A->GetCount(), 2);
    // The archive's version is read from the first chunk's tag.
    EXPECT_EQ(A->Version, "COL3");
    EXPECT_EQ(Offsets(*A), (std::vector<int64_t>{0, 108}));
    TCollEntry E;
    A->GetEntry(0, E);
    EXPECT_EQ(E.FourCC(), "COL3");
    EXPECT_EQ(E.Size(), 100u);
    EXPECT_EQ(E.Length(), 108);
    EXPECT_EQ(E.Name(), "bridge");
    EXPECT_EQ(E.ID(), 0x1234u);
    // The entry keeps a copy of the chunk's first COL_HEADER bytes. Its first 72 are compared with
    // the file, which needs COL_HEADER to be at least 72.
    EXPECT_EQ(Slice(Bytes(E.Header, E.Header + COL_HEADER), 0, 72), Slice(Data, 0, 72));
    A->GetEntry(1, E);
    EXPECT_EQ(E.Length(), 208);
    EXPECT_EQ(E.Name(), "tower");
  }
  // A 20-character name has no NUL and reads whole; the version stops at a NUL.
  auto A = Open(Chunk(40, "abcdefghijklmnopqrstuvwxyz", 1, "CO\0L"));
  EXPECT_EQ(NameOf(*A, 0), "abcdefghijklmnopqrst");
  EXPECT_EQ(A->Version, "CO");
}

TEST_F(CollTest, ExtractCopiesTheWholeChunkWithItsHead) {
  Bytes C1 = Chunk(200, "second", 2, "COLL", 5);
  auto A = Open(Cat({Chunk(100, "first"), C1}));
  TMemoryStream M;
  // M already holds two bytes, so the chunk must be written behind them, not over them.
  M.WriteString("ab");
  A->ExtractToStream(1, M);
  EXPECT_EQ(M.Bytes(), Cat({Bytes{'a', 'b'}, C1}));
  // Index 2 is one past the last of the two chunks.
  EXPECT_THROW(A->ExtractToStream(2, M), EListError);
}

TEST_F(CollTest, AddChunkGoesBehindTheLastChunkAheadOfPadding) {
  Bytes Two = Cat({Chunk(100, "one"), Chunk(200, "two", 2, "COLL", 2)});
  Bytes Padded = Two;
  // 316 bytes of chunks followed by 1732 zero bytes fill 2048.
  Padded.resize(2048, 0);
  Bytes New = Cat({Chunk(50, "three", 3, "COLL", 3), Chunk(60, "four", 4, "COLL", 4)});
  auto A = Open(Padded);
  // The two new chunks are 58 and 68 bytes long, so they land at 316 and 316 + 58 = 374, ahead of
  // the zeros.
  A->AddChunk(Source(New));
  ASSERT_EQ(A->GetCount(), 4);
  EXPECT_EQ(Offsets(*A), (std::vector<int64_t>{0, 108, 316, 374}));
  EXPECT_EQ(NameOf(*A, 2), "three");
  EXPECT_EQ(NameOf(*A, 3), "four");
  Bytes Want = Cat({Two, New});
  // The zeros are moved behind the new chunks, not overwritten: the file grows by New.size() = 126
  // to 2174 bytes.
  Want.resize(2048 + New.size(), 0);
  EXPECT_EQ(ReadFile(Path()), Want);

  // Duplicate on the padded file lists the copy too.
  A->Duplicate(0);
  ASSERT_EQ(A->GetCount(), 5);
  TCollEntry E;
  A->GetEntry(4, E);
  // The copy goes behind the last chunk at 316 + 126 = 442, again ahead of the padding, and the
  // file grows by its 108 bytes.
  EXPECT_EQ(E.Offset, 316 + int64_t(New.size()));
  EXPECT_EQ(Slice(ReadFile(Path()), size_t(E.Offset), 108), Slice(Two, 0, 108));
  EXPECT_EQ(ReadFile(Path()).size(), 2048 + New.size() + 108);

  // A file without padding grows at its end; so does an empty one. (One
  // archive object holds the file at a time: a second one would only read.)
  A.reset();
  auto B = Open(Two);
  B->AddChunk(Source(New));
  EXPECT_EQ(ReadFile(Path()), Cat({Two, New}));
  B.reset();
  auto C = Open({});
  C->AddChunk(Source(New));
  // An empty file takes both chunks of the source as it would any other.
  EXPECT_EQ(C->GetCount(), 2);
  EXPECT_EQ(ReadFile(Path()), New);
}

TEST_F(CollTest, DuplicateAppendsAnIdenticalCopyAndSearchFindsTheFirst) {
  Bytes C0 = Chunk(100, "roadbridge01", 11), C1 = Chunk(200, "tower", 12, "COLL", 2);
  auto A = Open(Cat({C0, C1}));
  A->Duplicate(0);
  ASSERT_EQ(A->GetCount(), 3);
  // The copy of C0 is appended after C1, byte for byte.
  EXPECT_EQ(ReadFile(Path()), Cat({C0, C1, C0}));
  TCollEntry E;
  A->GetEntry(2, E);
  EXPECT_EQ(E.Index, 2);
  EXPECT_EQ(E.ID(), 11u);
  // "bridge" is part of "roadbridge01", and the search returns the first match, row 0, rather than
  // the copy in row 2.
  EXPECT_EQ(A->FindEntry("bridge", false), 0);
}

TEST_F(CollTest, DeleteMovesTheRestDownAndCutsTheFile) {
  Bytes C0 = Chunk(100, "a"), C1 = Chunk(200, "b", 2, "COLL", 2), C2 = Chunk(300, "c", 3, "COLL", 3);
  auto A = Open(Cat({C0, C1, C2}));
  A->Delete(0);
  EXPECT_EQ(ReadFile(Path()), Cat({C1, C2}));
  // 208 + 308 = 516 bytes remain: C1 and C2 are moved to the front and the file is cut.
  EXPECT_EQ(ReadFile(Path()).size(), 516u);
  EXPECT_EQ(Offsets(*A), (std::vector<int64_t>{0, 208}));
  A->Delete(1);
  EXPECT_EQ(ReadFile(Path()), C1);
  EXPECT_EQ(A->GetCount(), 1);

  // Rows 2 and 3 of five, from the last back.
  std::vector<Bytes> Five;
  // Five chunks of 30 to 34 bytes, each with its own seed and ID.
  for (uint32_t I = 0; I < 5; ++I) Five.push_back(Chunk(30 + I, "n" + std::to_string(I), I, "COLL", 10 + I));
  A.reset();
  auto B = Open(Cat({Five[0], Five[1], Five[2], Five[3], Five[4]}));
  // Deleting row 3 before row 2 keeps index 2 pointing at the third chunk, since a delete moves
  // only the chunks behind it.
  B->Delete(3);
  B->Delete(2);
  EXPECT_EQ(ReadFile(Path()), Cat({Five[0], Five[1], Five[4]}));

  // The padding behind the last chunk stays behind it.
  Bytes Padded = Cat({C0, C1, Bytes(100, 0)});
  B.reset();
  auto C = Open(Padded);
  C->Delete(0);
  EXPECT_EQ(ReadFile(Path()), Cat({C1, Bytes(100, 0)}));
}

TEST_F(CollTest, ReplacePutsTheSourceInTheChunksPlace) {
  Bytes C0 = Chunk(100, "a"), C1 = Chunk(200, "b", 2, "COLL", 2), C2 = Chunk(300, "c", 3, "COLL", 3);
  // A chunk of 92 + 8 = 100 bytes, with a tag of its own.
  Bytes Small = Chunk(92, "small", 4, "COL2", 4);
  ASSERT_EQ(Small.size(), 100u);
  auto A = Open(Cat({C0, C1, C2}));
  A->Replace(1, Source(Small));
  EXPECT_EQ(ReadFile(Path()), Cat({C0, Small, C2}));
  // C1 takes 208 bytes and Small takes 100, so the file drops from 108 + 208 + 308 = 624 to 516
  // bytes, and C2 moves from 316 to 208.
  EXPECT_EQ(ReadFile(Path()).size(), 624u - 108u);
  EXPECT_EQ(Offsets(*A), (std::vector<int64_t>{0, 108, 208}));
  EXPECT_EQ(NameOf(*A, 1), "small");

  // The last chunk: written at its offset, the file cut after it.
  Bytes Big = Chunk(500, "big", 5, "COLL", 5);
  A->Replace(2, Source(Big));
  EXPECT_EQ(ReadFile(Path()), Cat({C0, Small, Big}));

  // A source of several chunks lists them all.
  A->Replace(0, Source(Cat({C1, C2})));
  EXPECT_EQ(A->GetCount(), 4);
  EXPECT_EQ(ReadFile(Path()), Cat({C1, C2, Small, Big}));
}

TEST_F(CollTest, ReplaceRefusesASourceThatStartsWithAZeroByte) {
  Bytes Data = Cat({Chunk(100, "a"), Chunk(200, "b", 2, "COLL", 2)});
  auto A = Open(Data);
  Bytes Bad = Chunk(40, "zero");
  // Only the first byte differs from a valid chunk, so the refusal comes from that zero byte
  // alone.
  Bad[0] = 0;
  EXPECT_THROW(A->Replace(0, Source(Bad)), ECollError);
  // The source is refused before anything is written: the file and the list are unchanged.
  EXPECT_EQ(ReadFile(Path()), Data);
  EXPECT_EQ(A->GetCount(), 2);
  // A stream on the archive's own file is refused as a source, for Replace and for AddChunk alike.
  TFileStream Own(Path(), fmOpenRead);
  EXPECT_THROW(A->Replace(0, Own), ECollError);
  EXPECT_THROW(A->AddChunk(Own), ECollError);
  EXPECT_EQ(ReadFile(Path()), Data);
}

TEST_F(CollTest, RenameWritesOnlyTheTwentyNameBytes) {
  Bytes C0 = Chunk(100, "oldname", 0xABCD), C1 = Chunk(200, "b", 2, "COLL", 2);
  Bytes Data = Cat({C0, C1});
  auto A = Open(Data);

  // Only the first 20 characters fit the name field at bytes 8 to 27.
  A->Rename(0, "abcdefghijklmnopqrstuvwxy");  // 25 characters
  Bytes Want = Data;
  std::memcpy(Want.data() + 8, "abcdefghijklmnopqrst", 20);
  EXPECT_EQ(ReadFile(Path()), Want);
  EXPECT_EQ(NameOf(*A, 0), "abcdefghijklmnopqrst");

  A->Rename(0, "x");
  // A shorter name zeroes the rest of the field, so nothing of the old name stays behind it.
  std::memset(Want.data() + 8, 0, 20);
  Want[8] = 'x';
  EXPECT_EQ(ReadFile(Path()), Want);
  TCollEntry E;
  A->GetEntry(0, E);
  EXPECT_EQ(E.Name(), "x");
  // The size and ID next to the name keep their values.
  EXPECT_EQ(E.ID(), 0xABCDu);
  EXPECT_EQ(E.Size(), 100u);
  EXPECT_EQ(A->FindEntry("x", false), 0);
}

TEST_F(CollTest, RenameRefusesAChunkTooShortForItsName) {
  // A chunk of size 12 holds only the start of a name; the next chunk starts
  // where its name would go on.
  Bytes Short = Chunk(12, "short");
  // Short is 12 + 8 = 20 bytes long, so Next starts at offset 20, while a name field starting at
  // offset 8 would run on to byte 27, eight bytes into Next.
  Bytes Next = Chunk(100, "next", 2, "COLL", 2);
  Bytes Data = Cat({Short, Next});
  auto A = Open(Data);
  ASSERT_EQ(A->GetCount(), 2);
  // The rename is refused whole: nothing is written, not even the part that fits.
  EXPECT_THROW(A->Rename(0, "longer name"), ECollError);
  EXPECT_EQ(ReadFile(Path()), Data);
  A->Rename(1, "fine");
  EXPECT_EQ(NameOf(*A, 1), "fine");

  // The boundary: 19 bytes after the head are one short, 20 hold the name.
  A.reset();
  // Size 19 leaves the field one byte short of its 20; size 20 ends exactly where Next begins.
  for (uint32_t Size : {19u, 20u}) {
    SCOPED_TRACE(Size);
    Bytes Edge = Cat({Chunk(Size, "edge"), Next});
    auto C = Open(Edge);
    ASSERT_EQ(C->GetCount(), 2);
    if (Size < 20) {
      EXPECT_THROW(C->Rename(0, "abcdefghijklmnopqrstuvw"), ECollError);
      EXPECT_EQ(ReadFile(Path()), Edge);
    } else {
      C->Rename(0, "abcdefghijklmnopqrstuvw");
      std::memcpy(Edge.data() + 8, "abcdefghijklmnopqrst", 20);
      EXPECT_EQ(ReadFile(Path()), Edge);
      // The name written at the boundary stops before Next, whose own name stays.
      EXPECT_EQ(NameOf(*C, 1), "next");
    }
  }

  // A chunk claiming more than the file holds, ending before its name does.
  // Alone in its file it is no archive at all; behind a whole chunk it is
  // listed and cannot be renamed.
  Bytes Cut = Slice(Chunk(100, "cut"), 0, 20);
  // These are 20 bytes of a 108-byte chunk: tag, size and 12 name bytes.
  WriteFile(Path(), Cut);
  // The braces make this a temporary object; written with parentheses, the statement would parse
  // as the declaration of a function named Path.
  EXPECT_THROW(TCollArchive{Path()}, ECollError);
  EXPECT_EQ(ReadFile(Path()), Cut);
  Bytes Behind = Cat({Chunk(100, "whole"), Cut});
  auto B = Open(Behind);
  // Behind a whole chunk, the cut one is still listed.
  ASSERT_EQ(B->GetCount(), 2);
  // Its name field runs past the end of the file, so the rename is refused.
  EXPECT_THROW(B->Rename(1, "y"), ECollError);
  EXPECT_EQ(ReadFile(Path()), Behind);
}

TEST_F(CollTest, FindEntryComparesTrimmedNames) {
  // The first chunk has an empty name, the second a name with leading spaces and a trailing tab.
  auto A = Open(Cat({Chunk(100, ""), Chunk(100, "  roadbridge01\t", 2, "COLL", 2), Chunk(100, "Tower", 3, "COLL", 3)}));
  struct {
    const char* Text;
    bool IgnoreCase;
    int Want;
  } Cases[] = {
      {"BRIDGE", true, 1}, {"BRIDGE", false, -1}, {"bridge", false, 1}, {"", true, 1},
      {"  tower ", true, 2}, {"Tower", false, 2}, {"tower", false, -1}, {"castle", true, -1},
      {"roadbridge01", true, 1}, {"01\t", true, 1},
  };
  // Both the search text and the names are trimmed, then searched as parts. "01\t" trims to "01",
  // which is found in row 1. "  tower " trims to "tower", which equals "Tower" only when case is
  // ignored. The empty text skips the nameless row 0 and finds row 1.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(A->FindEntry(C.Text, C.IgnoreCase), C.Want);
  }
  TCollEntry E;
  A->GetEntry(1, E);
  EXPECT_EQ(E.TrimmedName(), "roadbridge01");
}

TEST_F(CollTest, HugeChunkSizeEndsTheScanAndIsRefusedByEveryCopy) {
  Bytes C0 = Chunk(100, "a");
  Bytes Huge = Chunk(40, "huge", 2, "COLL", 2);
  // 0xFFFFFFF8 + 8 does not fit in 32 bits; Length reports 0x100000000, so the sum is taken in 64
  // bits.
  Put32(Huge, 4, 0xFFFFFFF8u);
  Bytes Data = Cat({C0, Huge, Chunk(50, "after", 3, "COLL", 3)});
  auto A = Open(Data);
  // The claimed end lies far past the file, so the scan stops after this chunk and the third one
  // is never listed.
  ASSERT_EQ(A->GetCount(), 2);
  TCollEntry E;
  A->GetEntry(1, E);
  EXPECT_EQ(E.Size(), 0xFFFFFFF8u);
  EXPECT_EQ(E.Length(), 0x100000000ll);
  TMemoryStream M;
  EXPECT_THROW(A->ExtractToStream(1, M), EReadError);
  // The extract fails before a single byte is written.
  EXPECT_EQ(M.GetSize(), 0);
  EXPECT_THROW(A->Duplicate(1), EReadError);
  EXPECT_THROW(A->Delete(1), EReadError);
  EXPECT_THROW(A->Replace(1, Source(C0)), EReadError);
  // Every refused copy leaves the file untouched.
  EXPECT_EQ(ReadFile(Path()), Data);
  // New chunks would land inside its claim: refused.
  EXPECT_THROW(A->AddChunk(Source(Chunk(30, "new"))), ECollError);
  EXPECT_EQ(ReadFile(Path()), Data);
  // It holds its name in place: that may be renamed.
  A->Rename(1, "renamed");
  EXPECT_EQ(NameOf(*A, 1), "renamed");
  EXPECT_EQ(A->GetCount(), 2);
}

TEST_F(CollTest, NothingIsAddedBehindALastChunkThatClaimsBytesPastTheEnd) {
  Bytes Claims = Chunk(100, "roadbridge", 2, "COL3", 2);
  Put32(Claims, 4, 1800000000u);  // a real file's damaged size: 1.8 GB
  // There are two cases with the last chunk in trouble: one whose size claims far more than the
  // file holds, and one cut at 60 of its 108 bytes.
  const Bytes Cut = Chunk(100, "cutshort", 3, "COL3", 3);
  struct {
    const char* What;
    Bytes Last;
    const char* Name;
  } Cases[] = {{"claims 1.8 GB", Claims, "roadbridge"}, {"cut short", Slice(Cut, 0, 60), "cutshort"}};
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const Bytes Data = Cat({Chunk(40, "first"), C.Last});
    auto A = Open(Data);
    ASSERT_EQ(A->GetCount(), 2);
    try {
      A->AddChunk(Source(Chunk(30, "new")));
      ADD_FAILURE() << "added";
    } catch (const ECollError& E) {
      // The refusal names the last chunk, in double quotes.
      EXPECT_NE(std::string(E.what()).find(std::string("\"") + C.Name + "\""), std::string::npos) << E.what();
    }
    // Duplicating also appends behind the last chunk, so it is refused the same way, even when row
    // 0 itself is whole.
    EXPECT_THROW(A->Duplicate(0), ECollError);
    EXPECT_EQ(A->GetCount(), 2);
    EXPECT_EQ(ReadFile(Path()), Data);
  }
}

TEST_F(CollTest, DamagedFilesNeverReadOutOfBounds) {
  Bytes Data;
  for (uint32_t I = 0; I < 8; ++I) Data = Cat({Data, Chunk(24 + 13 * I, "c" + std::to_string(I), I, "COL3", I)});
  // A fixed seed makes every round the same on each run.
  std::mt19937 Rng(77);
  for (int Round = 0; Round < 80; ++Round) {
    Bytes D = Data;
    // Even rounds also cut the file to a random length below its full size, possibly to nothing.
    if (Round % 2 == 0) D.resize(Rng() % D.size());
    // Flips one random bit at each of up to six random places; the empty check keeps the modulo
    // from dividing by zero.
    for (int F = 0; F < 6 && !D.empty(); ++F) D[Rng() % D.size()] ^= uint8_t(1u << (Rng() % 8));
    std::unique_ptr<TCollArchive> A;
    try {
      A = Open(D);
    } catch (const ECollError&) {
      continue;  // no whole chunk left: refused
    }
    int64_t FileSize = int64_t(D.size());
    for (int I = 0; I < A->GetCount(); ++I) {
      TCollEntry E;
      A->GetEntry(I, E);
      // No listed chunk starts at or past the end of the file.
      EXPECT_LT(E.Offset, FileSize);
      TMemoryStream M;
      try {
        A->ExtractToStream(I, M);
        EXPECT_EQ(M.GetSize(), E.Length());
      } catch (const EReadError&) {
        // A failed extract is allowed only for a chunk that runs past the end.
        EXPECT_GT(E.Offset + E.Length(), FileSize);
      }
      A->FindEntry("c3", true);
    }
    // Changes either work or are refused; the scan that follows holds.
    try {
      switch (Round % 4) {
        // max(1, count) keeps the modulo from dividing by zero when no chunk is listed.
        case 0: A->Duplicate(int(Rng() % std::max(1, A->GetCount()))); break;
        case 1: A->Delete(int(Rng() % std::max(1, A->GetCount()))); break;
        case 2: A->Replace(int(Rng() % std::max(1, A->GetCount())), Source(Chunk(30, "r"))); break;
        case 3: A->Rename(int(Rng() % std::max(1, A->GetCount())), "renamed"); break;
      }
    } catch (const Exception&) {
    }
    // After the change, each offset is checked against the file as it now is on disk.
    for (int I = 0; I < A->GetCount(); ++I) {
      TCollEntry E;
      A->GetEntry(I, E);
      EXPECT_LT(E.Offset, int64_t(ReadFile(Path()).size()));
    }
  }
  // A tag with no size behind it, and a file of one byte.
  for (Bytes D : {Bytes{'C', 'O', 'L'}, Bytes{'C'}, Bytes{'C', 'O', 'L', 'L', 1, 0}}) {
    WriteFile(Path(), D);
    EXPECT_THROW(TCollArchive{Path()}, ECollError);
    EXPECT_EQ(ReadFile(Path()), D);
  }
  // A single zero byte reads as padding: an archive with no chunks.
  EXPECT_EQ(Open(Bytes{0})->GetCount(), 0);
}

TEST_F(CollTest, AFileThatMayNotBeWrittenOpensForReading) {
  const Bytes Data = Cat({Chunk(100, "a"), Chunk(50, "b", 2)});
  for (bool Locked : {true, false}) {
    SCOPED_TRACE(Locked ? "locked" : "no write bits");
    WriteFile(Path(), Data);
    std::unique_ptr<TCollArchive> Holder;
    // When locked, the first archive object holds the file, so the second one opens it read-only;
    // otherwise the missing write bits are the reason.
    if (Locked) Holder = std::make_unique<TCollArchive>(Path());
    else ::chmod(Path().c_str(), 0444);
    TCollArchive A(Path());
    EXPECT_EQ(A.ReadOnlyReason(), Locked ? roLocked : roNoPermission);
    // Each change is refused with a write error, while reading still works.
    EXPECT_THROW(A.AddChunk(Source(Chunk(10, "n"))), EWriteError);
    EXPECT_THROW(A.Duplicate(0), EWriteError);
    EXPECT_THROW(A.Delete(0), EWriteError);
    EXPECT_THROW(A.Rename(0, "x"), EWriteError);
    EXPECT_THROW(A.Replace(0, Source(Chunk(10, "n"))), EWriteError);
    TMemoryStream M;
    A.ExtractToStream(1, M);
    EXPECT_EQ(M.Bytes(), Chunk(50, "b", 2));
    EXPECT_EQ(ReadFile(Path()), Data);
    ::chmod(Path().c_str(), 0644);
  }
}

TEST_F(CollTest, ShortExtractOfAChunkCutByTheEnd) {
  const Bytes Whole = Chunk(100, "whole"), Cut = Chunk(100, "cut", 2);
  const Bytes Data = Cat({Whole, Slice(Cut, 0, 60)});
  auto A = Open(Data);
  ASSERT_EQ(A->GetCount(), 2);
  // DataLength is the 108 bytes the head claims; DataHeld counts those the file actually holds, 60
  // for the cut chunk and all 108 for the whole one.
  EXPECT_EQ(A->DataLength(1), 108);
  EXPECT_EQ(A->DataHeld(1), 60);
  EXPECT_EQ(A->DataHeld(0), 108);
  TMemoryStream M;
  // The third argument lets the extract write only the bytes held, 60 here, instead of failing.
  A->ExtractToStream(1, M, true);
  EXPECT_EQ(M.Bytes(), Slice(Cut, 0, 60));
}

// A change that cannot be written whole (the disk fills up) puts the bytes
// back: the file and the list are as before, and the error names the file.
TEST_F(CollTest, AChangeThatFailsHalfWayLeavesTheFileAsItWas) {
  const Bytes C0 = Chunk(100, "a"), C1 = Chunk(200, "b", 2, "COLL", 2), C2 = Chunk(300, "c", 3, "COLL", 3);
  const Bytes Data = Cat({C0, C1, C2});
  // At 4008 bytes, this chunk alone is far past the limit the test sets.
  const Bytes Big = Chunk(4000, "big", 4, "COLL", 4);
  struct TCase {
    const char* What;
    std::function<void(TCollArchive&)> Change;
  } Cases[] = {
      {"replace the first chunk with a larger one", [&](TCollArchive& A) { A.Replace(0, Source(Big)); }},
      {"add behind the last chunk", [&](TCollArchive& A) { A.AddChunk(Source(Big)); }},
      {"duplicate past the limit", [&](TCollArchive& A) { A.Duplicate(2); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // src.col is written while no limit holds, since its 4008 bytes would exceed it.
    Source(Big);  // made before the limit
    auto A = Open(Data);
    std::string Message;
    {
      // The limit is 624 + 200 = 824 bytes. Replacing chunk 0 needs 4008 + 208 + 308, adding needs
      // 624 + 4008, and duplicating C2 needs 624 + 308 = 932, so each change fails part way.
      testutil::TFileSizeLimit Limit(Data.size() + 200);
      ASSERT_TRUE(Limit.Ok());
      try {
        C.Change(*A);
      } catch (const EWriteError& E) {
        Message = E.what();
      }
    }
    // The limit ended with its block, so the checks from here on read the file without it.
    EXPECT_NE(Message.find("\"" + Path() + "\""), std::string::npos) << Message;
    EXPECT_EQ(ReadFile(Path()), Data);
    // The list keeps the three offsets it had.
    EXPECT_EQ(Offsets(*A), (std::vector<int64_t>{0, 108, 316}));
  }
}

}  // namespace

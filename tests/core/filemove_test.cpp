// Moves inside one file: the bytes land as memmove puts them, in either
// direction, in the kernel or through the buffer, and a move cut short goes
// back whole.
#include "filemove.h"

#include <gtest/gtest.h>

#include <cstring>

#include "filelimit.h"
#include "stream.h"
#include "testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

Bytes MemMove(Bytes B, size_t Src, size_t Dst, size_t Len) {
  if (B.size() < Dst + Len) B.resize(Dst + Len);
  std::memmove(B.data() + Dst, B.data() + Src, Len);
  return B;
}

}  // namespace

TEST(FileMove, BytesLandAsMemmovePutsThem) {
  struct {
    const char* What;
    size_t Src, Dst, Len;
  } Cases[] = {
      {"down by a few bytes, many steps", 3, 0, 3000000},
      {"up by a few bytes, many steps", 0, 7, 3000000},
      {"down by more than a buffered step", 1500000, 0, 1600000},
      {"up by more than a buffered step, past the end", 0, 1500000, 3000000},
      {"up, no overlap", 0, 3000001, 5},
      {"nothing", 10, 10, 100},
      {"no bytes", 10, 0, 0},
  };
  TempDir D;
  const Bytes Start = testutil::RandomBytes(3100000, 3);
  std::vector<uint8_t> Scratch;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteFile(D.File("f"), Start);
    try {
      TFileStream F(D.File("f"), fmOpenReadWrite);
      TFileMove(F, int64_t(C.Src), int64_t(C.Dst), int64_t(C.Len), Scratch).Run();
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
    EXPECT_TRUE(ReadFile(D.File("f")) == MemMove(Start, C.Src, C.Dst, C.Len));
  }
}

TEST(FileMove, AMoveCutShortOrDoneGoesBackWhole) {
  TempDir D;
  const Bytes Start = testutil::RandomBytes(2500000, 4);
  std::vector<uint8_t> Scratch;
  // Done, then undone, in both directions.
  for (const auto& [Src, Dst] : {std::pair<int64_t, int64_t>{5, 0}, {0, 5}, {1200000, 0}}) {
    WriteFile(D.File("f"), Start);
    TFileStream F(D.File("f"), fmOpenReadWrite);
    TFileMove M(F, Src, Dst, 2400000 - std::max(Src, Dst), Scratch);
    M.Run();
    M.Undo();
    // The range is back at its source; what the move wrote outside it stays.
    const Bytes After = ReadFile(D.File("f"));
    const size_t From = size_t(Src), To = From + size_t(2400000 - std::max(Src, Dst));
    EXPECT_TRUE(Bytes(After.begin() + From, After.begin() + To) == Bytes(Start.begin() + From, Start.begin() + To))
        << Src << " to " << Dst;
  }
  // Cut short where the file cannot grow: the step under way wrote part of
  // itself over its own source.
  WriteFile(D.File("f"), Start);
  TFileStream F(D.File("f"), fmOpenReadWrite);
  TFileMove M(F, 0, 100, int64_t(Start.size()), Scratch);
  {
    testutil::TFileSizeLimit Limit(Start.size() + 50);
    ASSERT_TRUE(Limit.Ok());
    EXPECT_THROW(M.Run(), EWriteError);
  }
  M.Undo();
  F.SetSize(int64_t(Start.size()));
  EXPECT_TRUE(ReadFile(D.File("f")) == Start);
}

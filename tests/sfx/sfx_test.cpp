// Sound banks: opening, adding, exporting, playing and replacing sounds.
#include "sfx.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "bytebuilder.h"
#include "filelimit.h"
#include "soundrecorder.h"
#include "testutil.h"

using testutil::Get16;
using testutil::Get32;
using testutil::Put32;
using testutil::ReadFile;
using testutil::TBuilder;
using testutil::TempDir;
using testutil::WriteFile;
using Bytes = std::vector<uint8_t>;

namespace {

// The defaults describe 16-bit mono PCM at 22050 Hz with a 16-byte "fmt " block, the shape AddWave
// accepts.
struct TWavShape {
  uint32_t Rate = 22050;
  uint16_t Tag = 1;
  uint16_t Channels = 1;
  uint16_t Bits = 16;
  // Any size above 16 is filled with zero bytes after the standard fields.
  uint32_t FmtSize = 16;
  Bytes Before;  // raw chunks between "fmt " and "data"
};

// A WAV file: RIFF, "fmt ", optional chunks, then "data" with Samples.
Bytes MakeWav(const Bytes& Samples, const TWavShape& S = {}) {
  TBuilder W;
  // The RIFF size starts as 0 and is patched once the length of the whole file is known.
  W.Str("RIFF").U32(0).Str("WAVE").Str("fmt ").U32(S.FmtSize).U16(S.Tag).U16(S.Channels).U32(S.Rate);
  // Byte rate = rate × channels × bytes per sample, and block align = channels × bytes per sample.
  // For the defaults these are 22050 × 1 × 2 = 44100 and 2.
  W.U32(S.Rate * S.Channels * (S.Bits / 8)).U16(uint16_t(S.Channels * (S.Bits / 8))).U16(S.Bits);
  W.Zeros(S.FmtSize > 16 ? S.FmtSize - 16 : 0).Raw(S.Before);
  W.Str("data").U32(uint32_t(Samples.size())).Raw(Samples);
  // RIFF size = file length − 8. For 1000 samples that is 1044 − 8 = 1036.
  Put32(W.B, 4, uint32_t(W.Size() - 8));
  return W.B;
}

// One 20-byte index record. LoopEnd is signed because added sounds use −1.
Bytes Record(uint32_t Off, uint32_t Size, uint32_t Rate, uint32_t LoopStart, int32_t LoopEnd) {
  return TBuilder().U32(Off).U32(Size).U32(Rate).U32(LoopStart).I32(LoopEnd).B;
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// Does not check bounds; the caller keeps Pos + Len within B.
Bytes Slice(const Bytes& B, size_t Pos, size_t Len) { return Bytes(B.begin() + Pos, B.begin() + Pos + Len); }

// Each test gets a fresh temporary folder. Recorder collects what Play hands to the output, and
// its Answer comes back as the output's complaint.
class SoundBankTest : public ::testing::Test {
 protected:
  // A bank is a pair of files in one folder: bank.raw holds the samples and bank.sdt the index.
  std::string RawPath() const { return Dir.File("bank.raw"); }
  std::string SdtPath() const { return Dir.File("bank.sdt"); }
  void WriteBank(const Bytes& Raw, const Bytes& Sdt) {
    WriteFile(RawPath(), Raw);
    WriteFile(SdtPath(), Sdt);
  }
  // Adds a WAV file held in memory through a file stream, as the program does.
  void AddWav(TSoundArchive& A, const Bytes& Wav) {
    // Every call overwrites the same in.wav, so each add reads only the wave it was given.
    WriteFile(Dir.File("in.wav"), Wav);
    TFileStream S(Dir.File("in.wav"), fmOpenReadWrite);
    A.AddWave(S);
  }
  void ReplaceWav(TSoundArchive& A, int Index, const Bytes& Wav) {
    WriteFile(Dir.File("in.wav"), Wav);
    TFileStream S(Dir.File("in.wav"), fmOpenRead);
    A.Replace(Index, S);
  }
  // Exports into a fresh memory stream, so the result holds only the WAV file.
  Bytes Export(TSoundArchive& A, int Index) {
    TMemoryStream M;
    A.ExportWave(Index, M);
    return M.Bytes();
  }

  TempDir Dir;
  testutil::TSoundRecorder Recorder;
};

TEST_F(SoundBankTest, OpensEmptyPairAndCountsTwentyByteRecords) {
  WriteBank({}, {});
  {
    TSoundArchive A(RawPath(), false);
    EXPECT_EQ(A.GetCount(), 0);
    EXPECT_EQ(A.FileName, RawPath());
  }
  // 600 sample bytes and a 60-byte index, which makes three 20-byte records.
  WriteBank(Bytes(600, 1), Cat({Record(0, 100, 11025, 5, 80), Record(100, 200, 22050, 0, -1),
                                Record(300, 300, 44100, 7, 99)}));
  TSoundArchive A(RawPath(), false);
  ASSERT_EQ(A.GetCount(), 3);
  EXPECT_EQ(A.Count, 3);
  // Names come from each sound's index, not from anything stored in the files.
  const char* Names[] = {"Sound0.wav", "Sound1.wav", "Sound2.wav"};
  for (int I = 0; I < 3; ++I) {
    TSoundEntry E;
    A.GetEntry(I, E);
    EXPECT_EQ(E.Name, Names[I]);
    EXPECT_EQ(E.Index, I);
    EXPECT_EQ(E.Flag, 0);
  }
  TSoundEntry E;
  A.GetEntry(2, E);
  EXPECT_EQ(E.Offset, 300u);
  EXPECT_EQ(E.Size, 300u);
  EXPECT_EQ(E.SampleRate, 44100u);
  EXPECT_EQ(E.LoopStart, 7u);
  EXPECT_EQ(E.LoopEnd, 99);
  // Indices outside 0..Count−1 raise EListError, whether above or below that range.
  EXPECT_THROW(A.GetEntry(3, E), EListError);
  EXPECT_THROW(A.GetEntry(-1, E), EListError);
}

TEST_F(SoundBankTest, CreateNewEmptiesBothFiles) {
  WriteBank(Bytes(50, 1), Bytes(40, 2));
  // Opening with true truncates both existing files.
  TSoundArchive A(RawPath(), true);
  EXPECT_EQ(A.GetCount(), 0);
  EXPECT_TRUE(ReadFile(RawPath()).empty());
  EXPECT_TRUE(ReadFile(SdtPath()).empty());
  // Only the extension after the last dot of the file name is swapped; dots in the folder name are
  // left alone, and a name without an extension gets one.
  EXPECT_EQ(SdtPathOf("/a.b/c.raw"), "/a.b/c.sdt");
  EXPECT_EQ(SdtPathOf("/a.b/c"), "/a.b/c.sdt");
}

TEST_F(SoundBankTest, FindsAnIndexWhoseExtensionDiffersInCase) {
  WriteFile(Dir.File("SOUNDS.RAW"), Bytes(10, 1));
  WriteFile(Dir.File("SOUNDS.SDT"), Record(0, 10, 22050, 0, -1));
  // A different stem must never be matched.
  WriteFile(Dir.File("SOUNDSX.sdt"), Bytes(40, 0));
  EXPECT_EQ(FindSdtPath(Dir.File("SOUNDS.RAW")), Dir.File("SOUNDS.SDT"));
  TSoundArchive A(Dir.File("SOUNDS.RAW"), false);
  EXPECT_EQ(A.GetCount(), 1);
  // An exact match comes first.
  WriteFile(Dir.File("SOUNDS.sdt"), {});
  EXPECT_EQ(FindSdtPath(Dir.File("SOUNDS.RAW")), Dir.File("SOUNDS.sdt"));
  // No index at all: opening fails.
  WriteFile(Dir.File("none.raw"), Bytes(10, 1));
  // A sample file without any index cannot be opened.
  EXPECT_THROW(TSoundArchive(Dir.File("none.raw"), false), EFOpenError);
}

TEST_F(SoundBankTest, AddsAndExportsA1044ByteWave) {
  Bytes Samples = testutil::RandomBytes(1000, 1);
  Bytes Wav = MakeWav(Samples);
  ASSERT_EQ(Wav.size(), 1044u);
  {
    TSoundArchive A(RawPath(), true);
    AddWav(A, Wav);
    ASSERT_EQ(A.GetCount(), 1);
    TSoundEntry E;
    A.GetEntry(0, E);
    EXPECT_EQ(E.Name, "Sound0.wav");
  }
  // An added sound gets loop start 0 and loop end −1.
  EXPECT_EQ(ReadFile(SdtPath()), Record(0, 1000, 22050, 0, -1));
  EXPECT_EQ(ReadFile(RawPath()), Samples);

  TSoundArchive A(RawPath(), false);
  Bytes Out = Export(A, 0);
  ASSERT_EQ(Out.size(), 1044u);
  EXPECT_EQ(Slice(Out, 0, 4), Bytes({'R', 'I', 'F', 'F'}));
  EXPECT_EQ(Get32(Out, 4), 1036u);
  EXPECT_EQ(Slice(Out, 8, 8), Bytes({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}));
  EXPECT_EQ(Get32(Out, 16), 16u);
  EXPECT_EQ(Get16(Out, 20), 1);
  EXPECT_EQ(Get16(Out, 22), 1);
  EXPECT_EQ(Get32(Out, 24), 22050u);
  // 22050 Hz × 2 bytes = 44100 bytes per second; block align is 2.
  EXPECT_EQ(Get32(Out, 28), 44100u);
  EXPECT_EQ(Get16(Out, 32), 2);
  EXPECT_EQ(Get16(Out, 34), 16);
  EXPECT_EQ(Slice(Out, 36, 4), Bytes({'d', 'a', 't', 'a'}));
  EXPECT_EQ(Get32(Out, 40), 1000u);
  EXPECT_EQ(Slice(Out, 44, 1000), Samples);
  // Our own export is a canonical WAV: it reads back identically.
  EXPECT_EQ(Out, Wav);

  // Export writes at the destination's position.
  TMemoryStream M;
  // Three bytes written first, so an export appended there gives 3 + 1044 = 1047.
  M.WriteString("xyz");
  A.ExportWave(0, M);
  EXPECT_EQ(M.GetSize(), 1047);
  EXPECT_EQ(Slice(M.Bytes(), 3, 1044), Out);
}

TEST_F(SoundBankTest, PlayHandsTheSamplesOfTheExportToTheOutput) {
  TSoundArchive A(RawPath(), true);
  AddWav(A, MakeWav(testutil::RandomBytes(300, 2), {.Rate = 11025}));
  AddWav(A, MakeWav(testutil::RandomBytes(64, 3), {.Rate = 32000}));
  // Played in reverse order, so the recorder's order shows that each index played its own sound.
  EXPECT_EQ(A.Play(1), "");
  EXPECT_EQ(A.Play(0), "");
  ASSERT_EQ(Recorder.Played.size(), 2u);
  EXPECT_EQ(Recorder.Played[0], testutil::Mono16(32000, Slice(Export(A, 1), 44, 64)));
  EXPECT_EQ(Recorder.Played[1], testutil::Mono16(11025, testutil::RandomBytes(300, 2)));
  // An index out of range throws before anything reaches the output.
  EXPECT_THROW(A.Play(2), EListError);
  EXPECT_EQ(Recorder.Played.size(), 2u);
  // What the output says it could not play comes back naming the sound and the bank.
  Recorder.Answer = "its sample rate is 0 Hz";
  EXPECT_EQ(A.Play(1), "Sound1.wav of \"" + RawPath() + "\": its sample rate is 0 Hz");
}

TEST_F(SoundBankTest, HeaderOnlyWaveAddsAnEmptySoundThatExportsAValidHeader) {
  TSoundArchive A(RawPath(), true);
  AddWav(A, MakeWav(Bytes(10, 5)));
  AddWav(A, MakeWav({}, {.Rate = 8000}));
  ASSERT_EQ(A.GetCount(), 2);
  TSoundEntry E;
  A.GetEntry(1, E);
  // The empty sound starts where sound 0 ends, at byte 10. The sample file stays at 10 bytes, and
  // the index grows to two records.
  EXPECT_EQ(E.Offset, 10u);
  EXPECT_EQ(E.Size, 0u);
  EXPECT_EQ(ReadFile(RawPath()).size(), 10u);
  EXPECT_EQ(ReadFile(SdtPath()).size(), 40u);

  Bytes Out = Export(A, 1);
  ASSERT_EQ(Out.size(), 44u);
  // 44 − 8 = 36, a valid header with a data size of 0.
  EXPECT_EQ(Get32(Out, 4), 36u);
  EXPECT_EQ(Get32(Out, 24), 8000u);
  EXPECT_EQ(Get32(Out, 40), 0u);
  A.Play(1);
  ASSERT_EQ(Recorder.Played.size(), 1u);
  EXPECT_EQ(Recorder.Played[0], testutil::Mono16(8000, {}));
}

TEST_F(SoundBankTest, AddWaveTakesRateFromFmtAndSamplesFromDataChunk) {
  // An extended "fmt " block, a LIST chunk and an odd-sized chunk with its
  // pad byte ahead of the samples.
  const Bytes Extra = TBuilder().Str("LIST").U32(6).Str("INFOab").Str("junk").U32(3).Raw({9, 9, 9, 0}).B;
  Bytes Samples = testutil::RandomBytes(200, 4);
  // FmtSize 18 puts two extra bytes in "fmt " that the reader must skip.
  Bytes Wav = MakeWav(Samples, {.Rate = 48000, .FmtSize = 18, .Before = Extra});
  TSoundArchive A(RawPath(), true);
  AddWav(A, Wav);
  TSoundEntry E;
  A.GetEntry(0, E);
  EXPECT_EQ(E.Size, 200u);
  EXPECT_EQ(E.SampleRate, 48000u);
  EXPECT_EQ(ReadFile(RawPath()), Samples);

  // Data behind the "data" chunk does not belong to the sound.
  Bytes Trailing = MakeWav(Samples);
  // Twelve bytes with their zeros kept: "LIST", the size 4 and then "abcd", all after the data
  // chunk.
  for (char C : std::string("LIST\x04\0\0\0abcd", 12)) Trailing.push_back(uint8_t(C));
  AddWav(A, Trailing);
  A.GetEntry(1, E);
  // Offset 200 follows the first sound, and the size stops at the data chunk.
  EXPECT_EQ(E.Offset, 200u);
  EXPECT_EQ(E.Size, 200u);
}

struct TBadWave {
  const char* What;
  Bytes Wav;
  const char* Message;  // found in the error text
};

// Good is the default 144-byte wave. Its markers lie at 0 ("RIFF"), 8 ("WAVE"), 12 ("fmt "), 16
// (fmt size), 36 ("data") and 40 (data size), and the cuts and edits below aim at these positions.
std::vector<TBadWave> BadWaves() {
  Bytes S = testutil::RandomBytes(100, 6);
  Bytes Good = MakeWav(S);
  std::vector<TBadWave> V;
  V.push_back({"stereo", MakeWav(S, {.Channels = 2}), "2 channels"});
  V.push_back({"8-bit", MakeWav(S, {.Bits = 8}), "8 bits"});
  V.push_back({"ADPCM", MakeWav(S, {.Tag = 2}), "not PCM"});
  V.push_back({"float", MakeWav(S, {.Tag = 3, .Bits = 32}), "not PCM"});
  V.push_back({"empty", {}, "Not a WAV file"});
  // 43 bytes hold all of "fmt " but only part of the eight-byte data header.
  V.push_back({"43 bytes", Slice(Good, 0, 43), "no \"data\""});
  // 11 bytes are shorter than the twelve-byte RIFF/WAVE header.
  V.push_back({"11 bytes", Slice(Good, 0, 11), "Not a WAV file"});
  // The "fmt " header is complete at 20 bytes, but its body is missing.
  V.push_back({"20 bytes", Slice(Good, 0, 20), "\"fmt \" chunk runs past"});
  V.push_back({"19 bytes", Slice(Good, 0, 19), "no \"fmt \""});
  V.push_back({"30 bytes", Slice(Good, 0, 30), "\"fmt \" chunk runs past"});
  // The data chunk claims 100 bytes, but only 56 follow its header.
  V.push_back({"truncated samples", Slice(Good, 0, 100), "\"data\" chunk runs past"});
  Bytes NoRiff = Good;
  NoRiff[0] = 'X';
  V.push_back({"no RIFF", NoRiff, "Not a WAV file"});
  Bytes NoWave = Good;
  NoWave[8] = 'X';
  V.push_back({"no WAVE", NoWave, "Not a WAV file"});
  Bytes NoData = Good;
  NoData[36] = 'X';
  V.push_back({"no data chunk", NoData, "no \"data\""});
  Bytes NoFmt = Good;
  NoFmt[12] = 'X';
  V.push_back({"no fmt chunk", NoFmt, "no \"fmt \""});
  Bytes ShortFmt = Good;
  // A fmt size of 14 is below the 16 bytes that the format fields need.
  ShortFmt[16] = 14;
  V.push_back({"short fmt chunk", ShortFmt, "too short"});
  Bytes HugeData = Good;
  HugeData[40] = HugeData[41] = HugeData[42] = HugeData[43] = 0xFF;
  V.push_back({"data size 0xFFFFFFFF", HugeData, "\"data\" chunk runs past"});
  // Skipping this chunk's size goes far past the end, so no data chunk is found.
  Bytes HugeChunk = MakeWav(S, {.Before = {'j', 'u', 'n', 'k', 0xF8, 0xFF, 0xFF, 0xFF}});
  V.push_back({"chunk size 0xFFFFFFF8", HugeChunk, "no \"data\""});
  return V;
}

// Each bad wave meets a fresh two-sound bank. After the refusal, the list and both files must be
// as they were.
TEST_F(SoundBankTest, AddWaveRefusesWavesThatAreNot16BitMonoPcm) {
  Bytes Raw = testutil::RandomBytes(300, 7);
  Bytes Sdt = Cat({Record(0, 100, 22050, 1, 2), Record(100, 200, 22050, 3, 4)});
  for (const TBadWave& B : BadWaves()) {
    SCOPED_TRACE(B.What);
    WriteBank(Raw, Sdt);
    TSoundArchive A(RawPath(), false);
    try {
      AddWav(A, B.Wav);
      ADD_FAILURE() << "AddWave took it";
    } catch (const EInvalidWave& E) {
      EXPECT_NE(std::string(E.what()).find(B.Message), std::string::npos) << E.what();
    }
    EXPECT_EQ(A.GetCount(), 2);
    TSoundEntry E;
    A.GetEntry(0, E);
    EXPECT_EQ(E.Size, 100u);
    EXPECT_EQ(ReadFile(RawPath()), Raw);
    EXPECT_EQ(ReadFile(SdtPath()), Sdt);
  }
}

TEST_F(SoundBankTest, ReplaceTakesAHeaderOf44BytesAndTheRestAsSamples) {
  // Replace reads no chunks: the rate is the u32 at byte 24 and every byte
  // from 44 on is a sample, whatever the header says of the format.
  Bytes S = testutil::RandomBytes(100, 14);
  const Bytes List = TBuilder().Str("LIST").U32(4).Str("INFO").B;
  Bytes Odd = testutil::RandomBytes(61, 15);
  // 61 random bytes with a rate of 12345 at byte 24: 17 bytes fall past the 44-byte header.
  Put32(Odd, 24, 12345);  // byte 24: the rate
  struct {
    const char* What;
    Bytes Wav;
    uint32_t Rate;
  } Cases[] = {
      {"stereo", MakeWav(S, {.Rate = 44100, .Channels = 2}), 44100},
      {"8-bit", MakeWav(S, {.Rate = 11025, .Bits = 8}), 11025},
      {"ADPCM", MakeWav(S, {.Rate = 8000, .Tag = 2}), 8000},
      {"LIST ahead of data", MakeWav(S, {.Rate = 16000, .Before = List}), 16000},
      {"not a WAV", Odd, 12345},
      {"header only", MakeWav({}, {.Rate = 9000}), 9000},
  };
  // Three sounds back to back at 0, 100 and 300.
  Bytes S0 = testutil::RandomBytes(100, 16), S1 = testutil::RandomBytes(200, 17), S2 = testutil::RandomBytes(300, 18);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBank(Cat({S0, S1, S2}),
              Cat({Record(0, 100, 1, 2, 3), Record(100, 200, 4, 5, 6), Record(300, 300, 7, 8, 9)}));
    TSoundArchive A(RawPath(), false);
    ReplaceWav(A, 1, C.Wav);
    // For example, 100 samples give a 144-byte wave and N = 100, the odd file gives 17, and the
    // header-only wave gives 0.
    const uint32_t N = uint32_t(C.Wav.size() - 44);
    // The replaced record takes the rate from byte 24 and resets its loops to 0 and −1. The third
    // record moves to 100 + N.
    EXPECT_EQ(ReadFile(SdtPath()), Cat({Record(0, 100, 1, 2, 3), Record(100, N, C.Rate, 0, -1),
                                        Record(100 + N, 300, 7, 8, 9)}));
    Bytes Raw = ReadFile(RawPath());
    // 400 is sound 0 plus sound 2. The file grows when N > 200 and otherwise keeps its old length
    // of 600.
    ASSERT_EQ(Raw.size(), std::max<size_t>(600, 400 + N));
    EXPECT_EQ(Slice(Raw, 100, N), Slice(C.Wav, 44, N));
    EXPECT_EQ(Slice(Raw, 100 + N, 300), S2);
  }
}

TEST_F(SoundBankTest, ReplaceWithAFileShorterThanItsHeaderWritesNothing) {
  Bytes Raw = testutil::RandomBytes(300, 19);
  Bytes Sdt = Cat({Record(0, 100, 22050, 1, 2), Record(100, 200, 22050, 3, 4)});
  Bytes Good = MakeWav(Bytes(10, 1));
  // Every length is below the 44-byte header, so the read fails before anything is written.
  for (size_t Len : {size_t(0), size_t(1), size_t(24), size_t(43)}) {
    SCOPED_TRACE(Len);
    WriteBank(Raw, Sdt);
    TSoundArchive A(RawPath(), false);
    EXPECT_THROW(ReplaceWav(A, 0, Slice(Good, 0, Len)), EReadError);
    TSoundEntry E;
    A.GetEntry(0, E);
    EXPECT_EQ(E.Size, 100u);
    EXPECT_EQ(E.LoopStart, 1u);
    EXPECT_EQ(ReadFile(RawPath()), Raw);
    EXPECT_EQ(ReadFile(SdtPath()), Sdt);
  }
}

// A stream whose reads fail from byte Limit on, as a failing disk would.
class TFailingStream : public TMemoryStream {
 public:
  TFailingStream(std::vector<uint8_t> Data, int64_t Limit) : TMemoryStream(std::move(Data)), Limit_(Limit) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    int64_t Pos = GetPosition();
    // From Limit on, every read delivers nothing.
    if (Pos >= Limit_) return 0;
    // A read that would cross Limit is cut short at it.
    return TMemoryStream::Read(Buffer, std::min(Count, Limit_ - Pos));
  }

 private:
  int64_t Limit_;
};

TEST_F(SoundBankTest, FailedAddLeavesNoRecordAndNoSamples) {
  Bytes Raw = testutil::RandomBytes(100, 8);
  Bytes Sdt = Record(0, 100, 22050, 0, -1);
  WriteBank(Raw, Sdt);
  TSoundArchive A(RawPath(), false);
  // The copy goes in 1 MB steps: the first step lands before the failure.
  TFailingStream Source(MakeWav(testutil::RandomBytes(1500000, 9)), 44 + 1200000);
  EXPECT_THROW(A.AddWave(Source), EReadError);
  EXPECT_EQ(A.GetCount(), 1);
  EXPECT_EQ(ReadFile(RawPath()), Raw);
  EXPECT_EQ(ReadFile(SdtPath()), Sdt);
}

// A WAV source that, once its samples are read, leaves the bank's sample
// file open for reading only: the add fails, and cutting the file back
// fails too.
class TSpoilingSource : public TMemoryStream {
 public:
  TSpoilingSource(std::vector<uint8_t> Data, std::string RawPath, int RawFd)
      : TMemoryStream(std::move(Data)), RawPath_(std::move(RawPath)), RawFd_(RawFd) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    // Once reading has reached the samples, the bank's sample file descriptor is replaced, under
    // the same number, by a read-only one. Later writes through it fail. Setting −1 makes this
    // happen only once.
    if (GetPosition() >= 44 && RawFd_ >= 0) {
      const int ReadOnly = ::open(RawPath_.c_str(), O_RDONLY | O_CLOEXEC);
      ::dup2(ReadOnly, RawFd_);
      ::close(ReadOnly);
      RawFd_ = -1;
    }
    return TMemoryStream::Read(Buffer, Count);
  }

 private:
  std::string RawPath_;
  int RawFd_;
};

TEST_F(SoundBankTest, AFailedRollBackSaysTheBankMayBeDamaged) {
  WriteBank(testutil::RandomBytes(100, 8), Record(0, 100, 22050, 0, -1));
  TSoundArchive A(RawPath(), false);
  // The descriptor of the bank's open sample file, which the source swaps.
  TSpoilingSource Source(MakeWav(testutil::RandomBytes(5000, 9)), RawPath(), A.RawStream->Handle());
  std::string Message;
  try {
    A.AddWave(Source);
  } catch (const EWriteError& E) {
    Message = E.what();
  }
  // rfind with position 0 tests that the message starts with the damage warning that names the
  // sample file.
  EXPECT_EQ(Message.rfind("\"" + RawPath() + "\" may now be damaged. ", 0), 0u) << Message;
  // The same message also carries the failed attempt to put the old bytes back.
  EXPECT_NE(Message.find(". Putting its earlier bytes back failed too: \"" + RawPath() + "\" could not be written: "),
            std::string::npos)
      << Message;
  EXPECT_EQ(A.GetCount(), 1);
}

// A replace that fails half way, while the sounds behind it move or once
// they have: the bank is put back byte for byte, the list too.
TEST_F(SoundBankTest, AFailedReplacePutsTheSoundsBehindItBack) {
  // The sounds behind the first one span several steps of the move.
  const Bytes S0 = testutil::RandomBytes(100, 20), S1 = testutil::RandomBytes(2500000, 21),
              S2 = testutil::RandomBytes(300, 22);
  const Bytes Raw = Cat({S0, S1, S2});
  const Bytes Sdt = Cat({Record(0, 100, 11025, 5, 50), Record(100, 2500000, 22050, 6, 60),
                         Record(2500100, 300, 44100, 7, 70)});
  struct TCase {
    const char* What;
    size_t NewSize;
    int64_t ReadLimit;  // bytes of the WAV file that can be read (-1: all)
    rlim_t FileLimit;   // largest size the files may grow to (0: none)
  } Cases[] = {
      {"larger, the samples fail", 5000, 44 + 3000, 0},
      {"smaller, the samples fail", 60, 44 + 30, 0},
      {"larger, the disk fills while the sounds move", 5000, -1, Raw.size() + 50},
      {"larger, the disk fills during the first step", 200, -1, Raw.size() + 50},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBank(Raw, Sdt);
    TSoundArchive A(RawPath(), false);
    const Bytes Wav = MakeWav(testutil::RandomBytes(C.NewSize, 23));
    TFailingStream Source(Wav, C.ReadLimit < 0 ? int64_t(Wav.size()) : C.ReadLimit);
    std::string Message;
    {
      // The size limit lives only through the replace, so the checks below can read and export
      // freely.
      std::optional<testutil::TFileSizeLimit> Limit;
      if (C.FileLimit) Limit.emplace(C.FileLimit);
      try {
        A.Replace(0, Source);
      } catch (const EStreamError& E) {
        Message = E.what();
      }
    }
    EXPECT_NE(Message, "");
    // Every change was put back, so no damage is reported.
    EXPECT_EQ(Message.find("may now be damaged"), std::string::npos) << Message;
    EXPECT_EQ(ReadFile(RawPath()), Raw);
    EXPECT_EQ(ReadFile(SdtPath()), Sdt);
    TSoundEntry E;
    A.GetEntry(2, E);
    EXPECT_EQ(E.Offset, 2500100u);
    A.GetEntry(0, E);
    EXPECT_EQ(E.Size, 100u);
    // The middle sound still exports byte for byte after the failed move.
    EXPECT_EQ(Slice(Export(A, 1), 44, S1.size()), S1);
  }
}

TEST_F(SoundBankTest, RefusesItsOwnFilesAsSource) {
  // The sample file is itself a valid WAV, so refusing it cannot be down to its format.
  WriteBank(MakeWav(Bytes(8, 1)), Record(0, 4, 22050, 0, -1));
  Bytes Raw = ReadFile(RawPath());
  TSoundArchive A(RawPath(), false);
  TFileStream Own(RawPath(), fmOpenRead);
  EXPECT_THROW(A.AddWave(Own), EInvalidWave);
  EXPECT_THROW(A.Replace(0, Own), EInvalidWave);
  EXPECT_EQ(ReadFile(RawPath()), Raw);
  EXPECT_EQ(A.GetCount(), 1);
}

TEST_F(SoundBankTest, ReplacesTheMiddleOfThreeBackToBackSounds) {
  Bytes S0 = testutil::RandomBytes(100, 10), S1 = testutil::RandomBytes(200, 11),
        S2 = testutil::RandomBytes(300, 12), New = testutil::RandomBytes(150, 13);
  WriteBank(Cat({S0, S1, S2}),
            Cat({Record(0, 100, 11025, 5, 50), Record(100, 200, 22050, 6, 60), Record(300, 300, 44100, 7, 70)}));
  {
    TSoundArchive A(RawPath(), false);
    ReplaceWav(A, 1, MakeWav(New, {.Rate = 32000}));
    TSoundEntry E;
    A.GetEntry(2, E);
    // 100 + 150 = 250: the third sound moves down by 50 and keeps its loops.
    EXPECT_EQ(E.Offset, 250u);
    EXPECT_EQ(E.LoopStart, 7u);
    EXPECT_EQ(E.LoopEnd, 70);
    A.GetEntry(1, E);
    EXPECT_EQ(E.Name, "Sound1.wav");
    EXPECT_EQ(E.Size, 150u);
  }
  EXPECT_EQ(ReadFile(SdtPath()), Cat({Record(0, 100, 11025, 5, 50), Record(100, 150, 32000, 0, -1),
                                      Record(250, 300, 44100, 7, 70)}));
  Bytes Raw = ReadFile(RawPath());
  // The file keeps its old length of 600 even though the sounds now end at 550.
  ASSERT_EQ(Raw.size(), 600u);
  EXPECT_EQ(Slice(Raw, 0, 100), S0);
  EXPECT_EQ(Slice(Raw, 100, 150), New);
  EXPECT_EQ(Slice(Raw, 250, 300), S2);
  // The last 50 bytes belong to no sound and keep what the old tail left there.
  EXPECT_EQ(Slice(Raw, 550, 50), Slice(S2, 250, 50));
}

TEST_F(SoundBankTest, ReplaceOfTheLastSoundGrowsTheFileAndMovesNothing) {
  Bytes S0 = testutil::RandomBytes(100, 20), S1 = testutil::RandomBytes(200, 21),
        New = testutil::RandomBytes(500, 22);
  Bytes R0 = Record(0, 100, 11025, 5, 50);
  WriteBank(Cat({S0, S1}), Cat({R0, Record(100, 200, 22050, 6, 60)}));
  {
    TSoundArchive A(RawPath(), false);
    ReplaceWav(A, 1, MakeWav(New));
  }
  // Sound 1 is last, so the file becomes 100 + 500 bytes and sound 0 stays in place.
  EXPECT_EQ(ReadFile(RawPath()), Cat({S0, New}));
  EXPECT_EQ(ReadFile(SdtPath()), Cat({R0, Record(100, 500, 22050, 0, -1)}));
}

TEST_F(SoundBankTest, ReplaceWithAHeaderOnlyWaveMovesTheTailDown) {
  Bytes S0 = testutil::RandomBytes(100, 30), S1 = testutil::RandomBytes(200, 31),
        S2 = testutil::RandomBytes(300, 32);
  WriteBank(Cat({S0, S1, S2}),
            Cat({Record(0, 100, 1, 0, -1), Record(100, 200, 2, 0, -1), Record(300, 300, 3, 9, 9)}));
  TSoundArchive A(RawPath(), false);
  ReplaceWav(A, 1, MakeWav({}, {.Rate = 8000}));
  EXPECT_EQ(ReadFile(SdtPath()),
            Cat({Record(0, 100, 1, 0, -1), Record(100, 0, 8000, 0, -1), Record(100, 300, 3, 9, 9)}));
  Bytes Raw = ReadFile(RawPath());
  ASSERT_EQ(Raw.size(), 600u);
  EXPECT_EQ(Slice(Raw, 100, 300), S2);
  EXPECT_EQ(Export(A, 1).size(), 44u);
  EXPECT_EQ(Slice(Export(A, 2), 44, 300), S2);
}

TEST_F(SoundBankTest, BankOutOfIndexOrderKeepsEverySoundThroughReplaces) {
  // The samples lie as C, A, B, while the index lists A, B, C; plus an empty
  // sound D sitting at the end of A, ahead of it in the index.
  Bytes A0 = testutil::RandomBytes(100, 40), B0 = testutil::RandomBytes(200, 41),
        C0 = testutil::RandomBytes(300, 42);
  WriteBank(Cat({C0, A0, B0}), Cat({Record(400, 0, 4, 0, -1), Record(300, 100, 1, 0, -1),
                                    Record(400, 200, 2, 0, -1), Record(0, 300, 3, 0, -1)}));
  TSoundArchive A(RawPath(), false);
  // Strips the 44-byte header to compare samples only.
  auto Samples = [&](int I) {
    Bytes W = Export(A, I);
    return Slice(W, 44, W.size() - 44);
  };

  // The last sound in the file grows: no other sound moves.
  Bytes B1 = testutil::RandomBytes(250, 43);
  // B is the last sound in the file, at 400–600, so it grows in place to 250 bytes.
  ReplaceWav(A, 2, MakeWav(B1));
  EXPECT_EQ(Samples(1), A0);
  EXPECT_EQ(Samples(2), B1);
  EXPECT_EQ(Samples(3), C0);
  TSoundEntry E;
  A.GetEntry(3, E);
  EXPECT_EQ(E.Offset, 0u);

  // A sound in the middle shrinks: the one behind it moves down with the
  // tail, the one before it in the file keeps its place.
  Bytes A1 = testutil::RandomBytes(40, 44);
  ReplaceWav(A, 1, MakeWav(A1));
  EXPECT_EQ(Samples(1), A1);
  EXPECT_EQ(Samples(2), B1);
  EXPECT_EQ(Samples(3), C0);
  A.GetEntry(2, E);
  // B moves from 400 to 340, since A now ends at 300 + 40.
  EXPECT_EQ(E.Offset, 340u);
  A.GetEntry(0, E);
  EXPECT_EQ(E.Offset, 400u);  // empty, ahead of the replaced one in the index

  // The first sound in the file grows: everything behind it moves up.
  Bytes C1 = testutil::RandomBytes(333, 45);
  // C grows from 300 to 333 bytes, so A moves to 333 and B to 373.
  ReplaceWav(A, 3, MakeWav(C1));
  EXPECT_EQ(Samples(1), A1);
  EXPECT_EQ(Samples(2), B1);
  EXPECT_EQ(Samples(3), C1);
  A.GetEntry(1, E);
  EXPECT_EQ(E.Offset, 333u);

  // What is in memory is in the file.
  TSoundArchive Again(RawPath(), false);
  for (int I = 0; I < 4; ++I) {
    TSoundEntry X, Y;
    A.GetEntry(I, X);
    Again.GetEntry(I, Y);
    EXPECT_EQ(X.Offset, Y.Offset);
    EXPECT_EQ(X.Size, Y.Size);
  }
}

TEST_F(SoundBankTest, EmptySoundBehindTheReplacedOneMovesWithTheTail) {
  // Back to back with an empty sound in the middle: the result is that of
  // packing every later sound behind the one before it.
  Bytes S0 = testutil::RandomBytes(100, 70), S2 = testutil::RandomBytes(200, 71),
        New = testutil::RandomBytes(150, 72);
  // The empty record sits at 100, where the third record also starts. Both move to 150 when sound
  // 0 grows by 50.
  WriteBank(Cat({S0, S2}), Cat({Record(0, 100, 1, 0, -1), Record(100, 0, 2, 3, 4), Record(100, 200, 5, 6, 7)}));
  TSoundArchive A(RawPath(), false);
  ReplaceWav(A, 0, MakeWav(New, {.Rate = 9}));
  EXPECT_EQ(ReadFile(SdtPath()),
            Cat({Record(0, 150, 9, 0, -1), Record(150, 0, 2, 3, 4), Record(150, 200, 5, 6, 7)}));
  EXPECT_EQ(ReadFile(RawPath()), Cat({New, S2}));
}

TEST_F(SoundBankTest, ShortLastIndexRecordReadsAsFarAsItGoes) {
  Bytes Sdt = Cat({Record(0, 10, 22050, 0, -1), Record(10, 20, 11025, 1, 2)});
  // 27 = one 20-byte record plus 7 bytes of the second.
  Sdt.resize(27);  // the second record cut after 7 bytes
  WriteBank(Bytes(30, 3), Sdt);
  TSoundArchive A(RawPath(), false);
  ASSERT_EQ(A.GetCount(), 2);
  // Count counts only whole records; GetCount also includes the partial one.
  EXPECT_EQ(A.Count, 1);
  TSoundEntry E;
  A.GetEntry(1, E);
  EXPECT_EQ(E.Offset, 10u);
  // The 7 bytes are the four of the offset and the three low bytes of the size, so only its low 24
  // bits survive. Rate and loops read as zero.
  EXPECT_EQ(E.Size, 20u & 0xFFFFFFu);
  EXPECT_EQ(E.SampleRate, 0u);
  EXPECT_EQ(E.LoopEnd, 0);

  // A sound added afterwards gets its own record in its own place.
  AddWav(A, MakeWav(Bytes(6, 4)));
  TSoundArchive B(RawPath(), false);
  ASSERT_EQ(B.GetCount(), 3);
  B.GetEntry(2, E);
  // The added sound starts at 30, the end of the sample file, and its record is written whole.
  EXPECT_EQ(E.Offset, 30u);
  EXPECT_EQ(E.Size, 6u);
  EXPECT_EQ(E.LoopEnd, -1);
}

TEST_F(SoundBankTest, RecordsPastTheSampleFileAreRefusedBeforeAnythingIsWritten) {
  Bytes Raw = testutil::RandomBytes(100, 50);
  // Record 1 ends at 101, one byte past the 100-byte file. Record 2's offset and size are at the
  // maximum. Record 3 is empty at 101.
  Bytes Sdt = Cat({Record(0, 50, 1, 0, -1), Record(50, 51, 1, 0, -1), Record(0xFFFFFFFF, 0xFFFFFFFF, 1, 0, -1),
                   Record(101, 0, 1, 0, -1)});
  WriteBank(Raw, Sdt);
  TSoundArchive A(RawPath(), false);
  // Sound 0 lies inside the file: 44 + 50 = 94 bytes.
  EXPECT_EQ(Export(A, 0).size(), 94u);
  for (int I = 1; I < 4; ++I) {
    SCOPED_TRACE(I);
    TMemoryStream M;
    if (I == 3) {
      // No samples: the header alone, wherever the offset lies.
      A.ExportWave(I, M);
      EXPECT_EQ(M.Bytes(), MakeWaveHeader(1, 0));
    } else {
      // The export fails before writing any byte to the destination.
      EXPECT_THROW(A.ExportWave(I, M), EReadError);
      EXPECT_EQ(M.GetSize(), 0);
      EXPECT_THROW(A.Play(I), EReadError);
    }
    // Replacing is refused for every one of these records, the empty one included.
    EXPECT_THROW(ReplaceWav(A, I, MakeWav(Bytes(10, 1))), EReadError);
  }
  EXPECT_TRUE(Recorder.Played.empty());
  EXPECT_EQ(ReadFile(RawPath()), Raw);
  EXPECT_EQ(ReadFile(SdtPath()), Sdt);
}

TEST_F(SoundBankTest, DamagedBanksNeverReadOutOfBounds) {
  // Truncated and bit-flipped index and sample files: every operation either
  // works or raises a stream error.
  Bytes Raw = testutil::RandomBytes(900, 60);
  Bytes Sdt;
  for (uint32_t I = 0; I < 6; ++I) Sdt = Cat({Sdt, Record(I * 150, 150, 22050, 0, -1)});
  std::mt19937 Rng(61);
  Bytes Wav = MakeWav(testutil::RandomBytes(77, 62));
  for (int Round = 0; Round < 60; ++Round) {
    Bytes R = Raw, S = Sdt;
    // Rounds with remainder 0 cut the sample file, remainder 1 cuts the index, and remainder 2
    // cuts neither. Eight bit flips follow; the fixed seed repeats the same damage each run.
    if (Round % 3 == 0) R.resize(Rng() % R.size());
    if (Round % 3 == 1) S.resize(Rng() % S.size());
    for (int F = 0; F < 8; ++F) {
      Bytes& T = (Rng() & 1) ? S : R;
      if (!T.empty()) T[Rng() % T.size()] ^= uint8_t(1u << (Rng() % 8));
    }
    WriteBank(R, S);
    std::unique_ptr<TSoundArchive> Opened;
    try {
      Opened = std::make_unique<TSoundArchive>(RawPath(), false);
    } catch (const EInvalidSoundBank&) {
      continue;  // not one record left inside the samples: refused
    }
    TSoundArchive& A = *Opened;
    for (int I = 0; I < A.GetCount(); ++I) {
      TSoundEntry E;
      A.GetEntry(I, E);
      try {
        Bytes W = Export(A, I);
        // A successful export is always the header plus the size in the record.
        EXPECT_EQ(W.size(), 44u + E.Size);
        A.Play(I);
      } catch (const EReadError&) {
      }
      try {
        // About one sound in three is replaced; any failure it raises is accepted.
        if ((Rng() % 3) == 0) ReplaceWav(A, I, Wav);
      } catch (const Exception&) {
      }
    }
  }
}

TEST_F(SoundBankTest, BanksThatMayNotBeWrittenOpenForReadingAndRefuseChanges) {
  const Bytes Raw = testutil::RandomBytes(300, 1);
  const Bytes Sdt = Cat({Record(0, 100, 22050, 0, -1), Record(100, 200, 11025, 0, -1)});
  const Bytes Wav = MakeWav(testutil::RandomBytes(50, 2));
  struct {
    const char* What;
    TReadOnlyReason Why;
  } Cases[] = {{"held by another bank object", roLocked}, {"index without write bits", roNoPermission}};
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBank(Raw, Sdt);
    std::unique_ptr<TSoundArchive> Holder;
    // The first bank object stays open through the case, so the second one finds the bank locked.
    if (C.Why == roLocked) Holder = std::make_unique<TSoundArchive>(RawPath(), false);
    else ::chmod(SdtPath().c_str(), 0444);
    TSoundArchive A(RawPath(), false);
    EXPECT_TRUE(A.ReadOnly());
    EXPECT_EQ(A.ReadOnlyReason(), C.Why);
    EXPECT_THROW(AddWav(A, Wav), EWriteError);
    EXPECT_THROW(ReplaceWav(A, 0, Wav), EWriteError);
    // Reading still works: 44 + 200 = 244 bytes.
    EXPECT_EQ(Export(A, 1).size(), 244u);
    EXPECT_EQ(ReadFile(RawPath()), Raw);
    EXPECT_EQ(ReadFile(SdtPath()), Sdt);
    ::chmod(SdtPath().c_str(), 0644);
  }
}

TEST_F(SoundBankTest, AnIndexWithNoRecordInsideTheSamplesIsRefused) {
  const Bytes Raw = testutil::RandomBytes(300, 1);
  struct {
    const char* What;
    Bytes Sdt;
    bool Opens;
  } Cases[] = {
      {"every record past the end", Cat({Record(500, 10, 1, 0, -1), Record(200, 101, 1, 0, -1)}), false},
      {"a piece of a record", Bytes(7, 0), false},
      {"one record inside", Cat({Record(500, 10, 1, 0, -1), Record(0, 300, 1, 0, -1)}), true},
      {"an empty sound at the end", Record(300, 0, 1, 0, -1), true},
      {"an empty index", {}, true},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBank(Raw, C.Sdt);
    if (C.Opens) {
      EXPECT_NO_THROW(TSoundArchive(RawPath(), false));
      continue;
    }
    try {
      TSoundArchive A(RawPath(), false);
      ADD_FAILURE() << "opened";
    } catch (const EInvalidSoundBank& E) {
      EXPECT_NE(std::string(E.what()).find(RawPath()), std::string::npos) << E.what();
    }
    // Refusing the bank leaves the index untouched.
    EXPECT_EQ(ReadFile(SdtPath()), C.Sdt);
  }
}

TEST_F(SoundBankTest, AddedSamplesGoPastBytesARecordClaimsBeyondTheEnd) {
  // The second sound claims 100 bytes of which the file holds 40.
  const Bytes Raw = testutil::RandomBytes(140, 1);
  WriteBank(Raw, Cat({Record(0, 100, 22050, 0, -1), Record(100, 100, 22050, 0, -1)}));
  TSoundArchive A(RawPath(), false);
  // DataLength is header + claimed size = 44 + 100 = 144. DataHeld is header + bytes present = 44
  // + 40 = 84.
  EXPECT_EQ(A.DataLength(1), 144);
  EXPECT_EQ(A.DataHeld(1), 84);
  TMemoryStream Short;
  // With true, the export settles for the bytes that are present and gives a header that says 40.
  A.ExportWave(1, Short, true);
  EXPECT_EQ(Short.Bytes(), Cat({MakeWaveHeader(22050, 40), Slice(Raw, 100, 40)}));
  // A plain export of a sound whose bytes are not all present fails.
  EXPECT_THROW(Export(A, 1), EReadError);
  const Bytes New = testutil::RandomBytes(60, 2);
  AddWav(A, MakeWav(New));
  TSoundEntry E;
  A.GetEntry(2, E);
  // The new samples start at 200, the end that sound 1 claims, not at the file's end of 140.
  EXPECT_EQ(E.Offset, 200u);
  EXPECT_EQ(Slice(ReadFile(RawPath()), 200, 60), New);
  // Replacing the second sound now moves the third with it, intact.
  ReplaceWav(A, 1, MakeWav(testutil::RandomBytes(100, 3)));
  EXPECT_EQ(Slice(Export(A, 2), 44, 60), New);
}

TEST_F(SoundBankTest, ASoundCutShortByTheEndStaysAsShortAsItWasThroughReplaces) {
  // The third sound claims 100 bytes from 200; the file ends at 250.
  const Bytes Raw = testutil::RandomBytes(250, 4);
  const Bytes Held = Slice(Raw, 200, 50);
  struct {
    const char* What;
    size_t Samples;
  } Cases[] = {{"shorter", 50}, {"longer", 150}, {"header only", 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBank(Raw, Cat({Record(0, 100, 22050, 0, -1), Record(100, 100, 22050, 0, -1), Record(200, 100, 11025, 3, 7)}));
    TSoundArchive A(RawPath(), false);
    const Bytes New = testutil::RandomBytes(C.Samples, 5);
    ReplaceWav(A, 1, MakeWav(New));
    TSoundEntry E;
    A.GetEntry(2, E);
    // The third sound follows the new samples and keeps its claimed size of 100.
    EXPECT_EQ(E.Offset, 100 + C.Samples);
    EXPECT_EQ(E.Size, 100u);
    // The file ends where the last held byte ends: nothing old reads as the cut sound's own.
    const Bytes After = ReadFile(RawPath());
    // The file ends with the 50 bytes that were held. No old bytes beyond them remain to be read
    // as the third sound's.
    EXPECT_EQ(After, Cat({Slice(Raw, 0, 100), New, Held}));
    EXPECT_EQ(A.DataHeld(2), 44 + 50);
    TMemoryStream Short;
    A.ExportWave(2, Short, true);
    EXPECT_EQ(Short.Bytes(), Cat({MakeWaveHeader(11025, 50), Held}));
  }
}

TEST_F(SoundBankTest, ASoundWithoutSamplesExportsWhereverItsOffsetLies) {
  // Added behind a sound that claims bytes past the end: its record lies past the end too.
  const Bytes Raw = testutil::RandomBytes(140, 1);
  WriteBank(Raw, Cat({Record(0, 100, 22050, 0, -1), Record(100, 100, 22050, 0, -1)}));
  TSoundArchive A(RawPath(), false);
  AddWav(A, MakeWav({}, {.Rate = 16000}));
  TSoundEntry E;
  A.GetEntry(2, E);
  EXPECT_EQ(E.Size, 0u);
  // The record lies past the end of the file, as the comment above says.
  EXPECT_GT(int64_t(E.Offset), int64_t(ReadFile(RawPath()).size()));
  // Without samples, both lengths are just the 44-byte header.
  EXPECT_EQ(A.DataLength(2), 44);
  EXPECT_EQ(A.DataHeld(2), 44);
  EXPECT_EQ(Export(A, 2), MakeWaveHeader(16000, 0));
  A.Play(2);
  ASSERT_EQ(Recorder.Played.size(), 1u);
  EXPECT_EQ(Recorder.Played[0], testutil::Mono16(16000, {}));
}

TEST_F(SoundBankTest, AddRefusesToStartFarPastTheEndWhereADamagedRecordClaimsBytes) {
  // Samples may start past what a record claims beyond the end, but not
  // gigabytes out: a damaged size would grow the file by that gap.
  const Bytes Raw = testutil::RandomBytes(140, 1);
  // 8 MiB, the most that an add may lie past the end of the file.
  constexpr uint32_t kGap = 8u << 20;
  struct {
    const char* What;
    uint32_t ClaimedEnd;
    bool Added;
  } Cases[] = {
      {"8 MB past the end", 140 + kGap, true},
      {"a byte more", 141 + kGap, false},
      {"2 GB past the end", 0x80000000u, false},
  };
  const Bytes New = testutil::RandomBytes(60, 2);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // The second record's size is chosen so that it ends at ClaimedEnd.
    const Bytes Sdt = Cat({Record(0, 100, 22050, 0, -1), Record(100, C.ClaimedEnd - 100, 22050, 0, -1)});
    WriteBank(Raw, Sdt);
    TSoundArchive A(RawPath(), false);
    if (C.Added) {
      AddWav(A, MakeWav(New));
      EXPECT_EQ(A.GetCount(), 3);
      // The new samples start exactly at the claimed end.
      EXPECT_EQ(Slice(ReadFile(RawPath()), C.ClaimedEnd, 60), New);
      continue;
    }
    try {
      AddWav(A, MakeWav(New));
      ADD_FAILURE() << "added";
    } catch (const EWriteError& E) {
      EXPECT_NE(std::string(E.what()).find(RawPath()), std::string::npos) << E.what();
      // The error names both the bank file and the sound whose record claims the far bytes.
      EXPECT_NE(std::string(E.what()).find("Sound1.wav"), std::string::npos) << E.what();
    }
    EXPECT_EQ(A.GetCount(), 2);
    EXPECT_EQ(ReadFile(RawPath()), Raw);
    EXPECT_EQ(ReadFile(SdtPath()), Sdt);
  }
}

}  // namespace

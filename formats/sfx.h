// Sound banks: a .raw file of 16-bit mono PCM samples back to back and an
// .sdt index of 20-byte records beside it. Both files stay open and every
// change is written straight through to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exceptions.h"
#include "stream.h"

constexpr int SDT_RECORD = 20;
constexpr int WAV_HEADER = 44;

struct TSoundEntry {
  uint32_t Offset = 0;      // byte position of the first sample in .raw
  uint32_t Size = 0;        // bytes
  uint32_t SampleRate = 0;
  uint32_t LoopStart = 0;
  int32_t LoopEnd = 0;
  int32_t Index = 0;        // record number in .sdt
  std::string Name;         // "Sound<Index>.wav"
  uint8_t Flag = 0;
};

// A WAV file that cannot be taken into a sound bank.
class EInvalidWave : public Exception {
 public:
  using Exception::Exception;
};

// A .raw/.sdt pair that is no sound bank this module can read.
class EInvalidSoundBank : public EReadError {
 public:
  using EReadError::EReadError;
};

// What the chunks of a RIFF/WAVE file say. Positions are in the file.
struct TWaveInfo {
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t BitsPerSample = 0;
  int64_t DataPos = 0;
  int64_t DataSize = 0;
};

// Walks the chunks of the WAV file in Source from its start and returns its
// "fmt " values and the place of its "data" chunk. Raises EInvalidWave for a
// file that is not RIFF/WAVE, lacks either chunk or whose chunks run past
// its end. The format itself is not checked here.
TWaveInfo ReadWaveInfo(TStream& Source);

// The 44-byte header of a 16-bit mono PCM WAV file with DataSize bytes of
// samples.
std::vector<uint8_t> MakeWaveHeader(uint32_t SampleRate, uint32_t DataSize);

// The .sdt path of a .raw path: the extension replaced by ".sdt".
std::string SdtPathOf(const std::string& RawPath);
// The index file of an existing bank: SdtPathOf, or when that does not exist
// a file beside it whose name differs from it only in the letter case of the
// extension (BANK.RAW with BANK.SDT).
std::string FindSdtPath(const std::string& RawPath);

class TSoundArchive {
 public:
  // CreateNew: both files are created empty. Otherwise both are opened for
  // reading and writing, with an advisory lock; where either may not be
  // written or another program holds a lock on it, the bank is read only
  // (ReadOnly) and AddWave and Replace raise EWriteError. A bank whose index
  // holds no record that lies inside the sample file is refused
  // (EInvalidSoundBank).
  TSoundArchive(const std::string& FileName, bool CreateNew);
  ~TSoundArchive();
  TSoundArchive(const TSoundArchive&) = delete;
  TSoundArchive& operator=(const TSoundArchive&) = delete;

  int GetCount() const;
  void GetEntry(int Index, TSoundEntry& Entry) const;
  // Appends the samples of a 16-bit mono PCM WAV file as a new last sound.
  void AddWave(TStream& Source);
  // Writes the sound as a WAV file at Dest's position (a sound of no samples,
  // wherever its offset lies, as the header alone). Short: a sound whose
  // samples lie partly past the end of .raw gives the samples that are there.
  void ExportWave(int Index, TStream& Dest, bool Short = false);
  // The bytes ExportWave writes, and how many of them the files hold.
  int64_t DataLength(int Index) const;
  int64_t DataHeld(int Index) const;
  bool ReadOnly() const { return RawStream->ReadOnly(); }
  TReadOnlyReason ReadOnlyReason() const { return RawStream->ReadOnlyReason(); }
  // The sound's WAV image, as ExportWave writes it.
  std::vector<uint8_t> WaveImage(int Index);
  // Hands the sound's samples to the sound output; returns when they end.
  // Returns why the output could not play them, naming the sound and the
  // bank, or an empty text.
  std::string Play(int Index);
  // Replaces the sound's samples by the WAV's: the rate from byte 24 of its
  // 44-byte header, the samples from byte 44 to its end, taken as they are.
  // The sounds whose samples lie behind it move with them; one that the end
  // of .raw cuts short stays as short as it was. A file shorter than the
  // header raises EReadError before anything is written.
  void Replace(int Index, TStream& Wav);

  std::string FileName;  // the .raw file
  std::unique_ptr<TFileStream> SdtStream;
  std::unique_ptr<TFileStream> RawStream;
  std::vector<TSoundEntry> Entries;
  int32_t Count = 0;  // records found when opened

 private:
  void LoadIndex();
  void WriteRecord(const TSoundEntry& E);
  void CheckRange(const TSoundEntry& E);
  TWaveInfo ReadSoundWave(TStream& Source);
  bool IsOwnFile(TStream& S) const;
};

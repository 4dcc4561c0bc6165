/*
 * Reads and writes a sound bank made of two files: a raw file of bare 16-bit mono samples and an
 * .sdt index of fixed-size records, each giving a sound's offset and size in the raw file, its
 * sample rate and its loop points. ReadWaveInfo parses WAV files coming in, and MakeWaveHeader
 * builds the header put in front of samples going out. TSoundArchive opens both files, loads the
 * index into Entries, and keeps Entries, the index and the raw file in step. AddWave writes the
 * samples first and the record after. Replace moves the rest of the raw file, writes the new
 * samples, and rewrites every record it shifts; on failure it puts back everything it changed.
 */
#include "sfx.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "bytes.h"
#include "companion.h"
#include "filemove.h"
#include "rollback.h"
#include "soundout.h"

namespace {

// The largest value a 32-bit index field holds; the ends are checked against kMaxU32 + 1, so data
// may end exactly at 4 GB.
constexpr int64_t kMaxU32 = 0xFFFFFFFFll;
// How far past the end of the samples a new sound may start: further out a
// record claims bytes no real bank leaves unwritten (a damaged size), and
// the file would grow by that gap.
constexpr int64_t kMaxGap = int64_t(8) << 20;

// Names are made from the slot number and are not stored in the index: slot 0 is "Sound0.wav".
std::string SoundName(int32_t Index) { return "Sound" + std::to_string(Index) + ".wav"; }

// The head of a message about a WAV file: its name where it is a file.
std::string WaveWho(TStream& S) {
  // Only file streams have a name, so a memory stream gives an empty prefix.
  auto* F = dynamic_cast<TFileStream*>(&S);
  return F ? "\"" + F->FileName() + "\" cannot be used as a sound. " : std::string();
}

}  // namespace

// ---- WAV files

TWaveInfo ReadWaveInfo(TStream& Source) {
  const std::string Who = WaveWho(Source);
  const int64_t Size = Source.GetSize();
  auto ReadAt = [&](int64_t Pos, uint8_t* Buf, int64_t Count) {
    Source.SetPosition(Pos);
    Source.ReadBuffer(Buf, Count);
  };
  if (Size < 12) throw EInvalidWave(Who + "Not a WAV file: it is shorter than a RIFF header.");
  uint8_t Head[12];
  ReadAt(0, Head, 12);
  if (std::memcmp(Head, "RIFF", 4) != 0 || std::memcmp(Head + 8, "WAVE", 4) != 0)
    throw EInvalidWave(Who + "Not a WAV file: it does not begin with \"RIFF\" and \"WAVE\".");

  TWaveInfo W;
  bool HaveFmt = false, HaveData = false;
  int64_t Pos = 12;
  // Stops once both chunks are found, or when fewer than 8 bytes are left for a chunk header; any
  // later "fmt " or "data" chunk is passed over.
  while (Pos + 8 <= Size && !(HaveFmt && HaveData)) {
    uint8_t Ck[8];
    ReadAt(Pos, Ck, 8);
    const int64_t Body = Pos + 8;
    const int64_t CkSize = TByteView(Ck, 8).U32(4);
    if (std::memcmp(Ck, "fmt ", 4) == 0 && !HaveFmt) {
      // The 16 bytes read are tag, channels, rate, byte rate, block align and bits; byte rate and
      // block align are not used.
      if (CkSize < 16) throw EInvalidWave(Who + "Damaged WAV file: its \"fmt \" chunk is too short.");
      if (Body + 16 > Size) throw EInvalidWave(Who + "Damaged or cut short WAV file: its \"fmt \" chunk runs past the end of the file.");
      uint8_t F[16];
      ReadAt(Body, F, 16);
      const TByteView Fmt(F, 16);
      W.FormatTag = Fmt.U16(0);
      W.Channels = Fmt.U16(2);
      W.SampleRate = Fmt.U32(4);
      W.BitsPerSample = Fmt.U16(14);
      HaveFmt = true;
    } else if (std::memcmp(Ck, "data", 4) == 0 && !HaveData) {
      // The data chunk must lie whole inside the file, because its position and size are later
      // used to copy the samples.
      if (Body + CkSize > Size) throw EInvalidWave(Who + "Damaged or cut short WAV file: its \"data\" chunk runs past the end of the file (the samples are cut short).");
      W.DataPos = Body;
      W.DataSize = CkSize;
      HaveData = true;
    }
    // An odd size is padded by one byte: a chunk at 12 with size 5 has its body at 20, and the
    // next chunk is read at 26.
    Pos = Body + CkSize + (CkSize & 1);  // chunks are word aligned
  }
  if (!HaveFmt) throw EInvalidWave(Who + "Damaged WAV file: it has no \"fmt \" chunk.");
  if (!HaveData) throw EInvalidWave(Who + "Damaged WAV file: it has no \"data\" chunk (no samples).");
  return W;
}

// Always describes 16-bit mono PCM: the RIFF size is DataSize + 36, and 2 bytes go to each sample.
// Rate 22050 with 1000 bytes gives RIFF size 1036 and byte rate 44100.
std::vector<uint8_t> MakeWaveHeader(uint32_t SampleRate, uint32_t DataSize) {
  std::vector<uint8_t> H(WAV_HEADER);
  uint8_t* P = H.data();
  std::memcpy(P, "RIFF", 4);
  PutU32(P + 4, DataSize + 36);
  std::memcpy(P + 8, "WAVE", 4);
  std::memcpy(P + 12, "fmt ", 4);
  PutU32(P + 16, 16);
  PutU16(P + 20, 1);
  PutU16(P + 22, 1);
  PutU32(P + 24, SampleRate);
  PutU32(P + 28, 2 * SampleRate);
  PutU16(P + 32, 2);
  PutU16(P + 34, 16);
  std::memcpy(P + 36, "data", 4);
  PutU32(P + 40, DataSize);
  return H;
}

std::string SdtPathOf(const std::string& RawPath) { return ChangeFileExt(RawPath, ".sdt"); }

std::string FindSdtPath(const std::string& RawPath) { return FindCompanionFile(RawPath, ".sdt"); }

// ---- TSoundArchive

TSoundArchive::TSoundArchive(const std::string& FileName, bool CreateNew) : FileName(FileName) {
  // A new bank creates both files; an existing one opens both for reading and writing. Both files
  // take the lock.
  unsigned Mode = (CreateNew ? unsigned(fmCreate) : unsigned(fmOpenReadWrite | fmShareDenyNone)) | fmLocked;
  RawStream = std::make_unique<TFileStream>(FileName, Mode);
  SdtStream = std::make_unique<TFileStream>(CreateNew ? SdtPathOf(FileName) : FindSdtPath(FileName), Mode);
  // The pair is written together or not at all.
  RawStream->KeepReadOnly(SdtStream->ReadOnlyReason());
  // Each file takes the other's read-only reason, so if either file cannot be written, neither is.
  SdtStream->KeepReadOnly(RawStream->ReadOnlyReason());
  LoadIndex();
  // An empty index is taken as it is, with no check against the raw file.
  if (SdtStream->GetSize() == 0) return;
  const int64_t RawSize = RawStream->GetSize();
  // An index shorter than one record fails this check. Otherwise at least one record must end
  // inside the raw file, and a record of size 0 at offset 0 counts. When none does, the two files
  // are most likely not a pair.
  bool AnyInside = SdtStream->GetSize() >= SDT_RECORD;
  if (AnyInside) {
    AnyInside = false;
    for (const TSoundEntry& E : Entries) AnyInside = AnyInside || int64_t(E.Offset) + int64_t(E.Size) <= RawSize;
  }
  if (!AnyInside)
    throw EInvalidSoundBank("\"" + FileName + "\" is not a sound bank Delvane can read: none of the " +
                            std::to_string(Entries.size()) + " records of \"" + SdtStream->FileName() +
                            "\" points at samples inside it.");
}

TSoundArchive::~TSoundArchive() = default;

void TSoundArchive::LoadIndex() {
  const int64_t SdtSize = SdtStream->GetSize();
  // Count counts only whole records, while Entries also holds the short record at the end, so
  // Entries can be one longer than Count.
  if (SdtSize / SDT_RECORD >= INT32_MAX) throw EReadError("The sound index file holds too many records");
  Count = static_cast<int32_t>(SdtSize / SDT_RECORD);
  Entries.clear();
  Entries.reserve(static_cast<size_t>((SdtSize + SDT_RECORD - 1) / SDT_RECORD));
  std::vector<uint8_t> Buf;
  for (int64_t Pos = 0; Pos < SdtSize;) {
    // Reads at most 4096 records at a time, which keeps the buffer small for large indexes.
    int64_t N = std::min<int64_t>(SdtSize - Pos, SDT_RECORD * 4096);
    Buf.assign(static_cast<size_t>(N), 0);
    SdtStream->ReadExactAt(Pos, Buf.data(), N);
    for (int64_t R = 0; R < N; R += SDT_RECORD) {
      // A short last record reads as far as it goes; the rest counts as zero.
      uint8_t Rec[SDT_RECORD] = {};
      std::memcpy(Rec, Buf.data() + R, static_cast<size_t>(std::min<int64_t>(SDT_RECORD, N - R)));
      const TByteView Fields(Rec, SDT_RECORD);
      TSoundEntry E;
      E.Offset = Fields.U32(0);
      E.Size = Fields.U32(4);
      E.SampleRate = Fields.U32(8);
      E.LoopStart = Fields.U32(12);
      E.LoopEnd = Fields.I32(16);
      // Index is the record's slot; WriteRecord writes the record back at SDT_RECORD * Index.
      E.Index = static_cast<int32_t>(Entries.size());
      E.Name = SoundName(E.Index);
      E.Flag = 0;
      Entries.push_back(std::move(E));
    }
    Pos += N;
  }
}

// Counts Entries, not Count, so a short record at the end is included.
int TSoundArchive::GetCount() const { return static_cast<int>(Entries.size()); }

void TSoundArchive::GetEntry(int Index, TSoundEntry& Entry) const {
  CheckListIndex(Index, GetCount());
  Entry = Entries[static_cast<size_t>(Index)];
}

void TSoundArchive::WriteRecord(const TSoundEntry& E) {
  uint8_t Rec[SDT_RECORD];
  PutU32(Rec, E.Offset);
  PutU32(Rec + 4, E.Size);
  PutU32(Rec + 8, E.SampleRate);
  PutU32(Rec + 12, E.LoopStart);
  // LoopEnd is stored as its bit pattern, so -1 is written as 0xFFFFFFFF and I32 reads it back as
  // -1.
  PutU32(Rec + 16, static_cast<uint32_t>(E.LoopEnd));
  SdtStream->WriteExactAt(int64_t(SDT_RECORD) * E.Index, Rec, SDT_RECORD);
}

void TSoundArchive::CheckRange(const TSoundEntry& E) {
  if (int64_t(E.Offset) + int64_t(E.Size) > RawStream->GetSize())
    throw EReadError("The samples of " + E.Name + " reach past the end of \"" + FileName + "\"");
}

int64_t TSoundArchive::DataLength(int Index) const {
  CheckListIndex(Index, GetCount());
  return WAV_HEADER + int64_t(Entries[static_cast<size_t>(Index)].Size);
}

int64_t TSoundArchive::DataHeld(int Index) const {
  CheckListIndex(Index, GetCount());
  const TSoundEntry& E = Entries[static_cast<size_t>(Index)];
  // With a file of 1000 bytes, offset 900 and size 300, Samples is 100. An offset at or past the
  // end gives 0, and so a held size of 0; a sound of size 0 still gives a bare header.
  const int64_t Samples = std::clamp<int64_t>(RawStream->GetSize() - int64_t(E.Offset), 0, E.Size);
  return E.Size > 0 && Samples == 0 ? 0 : WAV_HEADER + Samples;
}

bool TSoundArchive::IsOwnFile(TStream& S) const {
  auto* F = dynamic_cast<TFileStream*>(&S);
  if (!F) return false;
  // Compares file identities, not names, against both of the bank's files.
  TFileIdentity Id = F->Identity();
  return Id == RawStream->Identity() || Id == SdtStream->Identity();
}

TWaveInfo TSoundArchive::ReadSoundWave(TStream& Source) {
  if (IsOwnFile(Source)) throw EInvalidWave("\"" + FileName + "\" cannot take one of its own files as a sound");
  TWaveInfo W = ReadWaveInfo(Source);
  // Only 16-bit mono PCM is accepted: the record keeps just the rate, and MakeWaveHeader always
  // writes the rest as 16-bit mono.
  const std::string Who = WaveWho(Source) + "Not a 16-bit mono PCM WAV file (the only kind a sound bank holds): it ";
  if (W.FormatTag != 1) throw EInvalidWave(Who + "is compressed (format " + std::to_string(W.FormatTag) + ", not PCM).");
  if (W.Channels != 1) throw EInvalidWave(Who + "has " + std::to_string(W.Channels) + " channels.");
  if (W.BitsPerSample != 16)
    throw EInvalidWave(Who + "has " + std::to_string(W.BitsPerSample) + " bits per sample.");
  return W;
}

void TSoundArchive::AddWave(TStream& Source) {
  // Runs before anything is read, so a read-only bank refuses without touching the source.
  RawStream->CheckWritable();
  TWaveInfo W = ReadSoundWave(Source);
  int64_t RawEnd = RawStream->GetSize();
  const int64_t SdtEnd = SdtStream->GetSize();
  // The samples go past every byte a record claims, also past the end.
  int64_t Start = RawEnd;
  const TSoundEntry* Last = nullptr;
  // Records of size 0 are skipped, so their offsets claim no bytes.
  for (const TSoundEntry& R : Entries)
    if (R.Size > 0 && int64_t(R.Offset) + int64_t(R.Size) > Start) {
      Start = int64_t(R.Offset) + int64_t(R.Size);
      Last = &R;
    }
  // The gap allowed is the larger of the file's size and 8 MB. With a 1 MB file a record may claim
  // up to 8 MB past its end; with a 100 MB file, up to 100 MB.
  if (Last && Start - RawEnd > std::max(RawEnd, kMaxGap))
    throw EWriteError("Nothing was added to \"" + FileName + "\": " + Last->Name + " claims bytes up to " +
                      std::to_string(Start) + ", " + std::to_string((Start - RawEnd) >> 20) +
                      " MB past the end of the file, and new samples may not share them. The bank is damaged or "
                      "cut short.");
  // Start + DataSize may equal 2^32, so the last sample byte sits at offset 0xFFFFFFFF.
  if (Start + W.DataSize > kMaxU32 + 1)
    throw EInvalidWave("\"" + FileName + "\" cannot grow beyond 4 GB: the index addresses no more");

  TSoundEntry E;
  E.Offset = static_cast<uint32_t>(Start);
  E.Size = static_cast<uint32_t>(W.DataSize);
  E.SampleRate = W.SampleRate;
  E.LoopStart = 0;
  E.LoopEnd = -1;
  // The new record takes the slot after every loaded entry.
  E.Index = GetCount();
  E.Name = SoundName(E.Index);
  E.Flag = 0;

  // Samples first: a failure leaves no record pointing past the end.
  try {
    if (E.Size > 0) {
      Source.SetPosition(W.DataPos);
      RawStream->SetPosition(Start);
      RawStream->CopyFrom(Source, E.Size);
    }
    WriteRecord(E);
  } catch (...) {
    RollBack(FileName, [&] {
      RawStream->SetSize(RawEnd);
      SdtStream->SetSize(SdtEnd);
    });
  }
  // Added only after both writes, so Entries never lists a record the index lacks.
  Entries.push_back(std::move(E));
}

void TSoundArchive::ExportWave(int Index, TStream& Dest, bool Short) {
  CheckListIndex(Index, GetCount());
  const TSoundEntry& E = Entries[static_cast<size_t>(Index)];
  const int64_t Held = DataHeld(Index);
  // A sound of no samples reads nothing, wherever its offset lies.
  if (E.Size > 0 && (!Short || Held == 0)) CheckRange(E);
  // With Short, a size of 300 with 100 bytes held gives 100 in the header and in the copy; a sound
  // of size 0 holds just the header and gives 0.
  const uint32_t Samples = static_cast<uint32_t>(Short ? Held - WAV_HEADER : int64_t(E.Size));
  std::vector<uint8_t> H = MakeWaveHeader(E.SampleRate, Samples);
  Dest.WriteBuffer(H.data(), WAV_HEADER);
  if (Samples > 0) {
    RawStream->SetPosition(E.Offset);
    Dest.CopyFrom(*RawStream, Samples);
  }
}

// The whole WAV is built in memory; Play uses it.
std::vector<uint8_t> TSoundArchive::WaveImage(int Index) {
  TMemoryStream M;
  ExportWave(Index, M);
  return std::move(M.Bytes());
}

std::string TSoundArchive::Play(int Index) {
  TSoundSamples S;
  S.Data = WaveImage(Index);
  // The header is removed because the output takes bare samples, with the format given in the
  // fields below.
  S.Data.erase(S.Data.begin(), S.Data.begin() + WAV_HEADER);
  // The index was checked inside ExportWave before this line reads Entries.
  const TSoundEntry& E = Entries[static_cast<size_t>(Index)];
  S.SampleRate = E.SampleRate;
  S.Channels = 1;
  S.BitsPerSample = 16;
  const std::string Why = SoundOutput().Play(S);
  // An empty answer means the sound played; a reason is prefixed with the sound and the bank.
  return Why.empty() ? Why : E.Name + " of \"" + FileName + "\": " + Why;
}

void TSoundArchive::Replace(int Index, TStream& Wav) {
  CheckListIndex(Index, GetCount());
  RawStream->CheckWritable();
  // The replacement is read as a 44-byte header, whose byte 24 holds the
  // rate, followed by the samples up to the end of the file.
  if (IsOwnFile(Wav)) throw EInvalidWave("\"" + FileName + "\" cannot take one of its own files as a sound");
  const int64_t WavSize = Wav.GetSize();
  if (WavSize < WAV_HEADER) throw EReadError(WaveWho(Wav) + "The WAV file is shorter than its 44-byte header.");
  uint8_t Head[WAV_HEADER];
  Wav.SetPosition(0);
  Wav.ReadBuffer(Head, WAV_HEADER);
  const uint32_t Rate = TByteView(Head, WAV_HEADER).U32(24);
  TSoundEntry& E = Entries[static_cast<size_t>(Index)];
  CheckRange(E);

  // O is the offset, S the old size and N the new size. Replacing 1000 bytes with 1500 makes Delta
  // 500, and the tail moves from O + 1000 to O + 1500.
  const int64_t O = E.Offset, S = E.Size, N = WavSize - WAV_HEADER;
  const int64_t TailStart = O + S;
  const int64_t TailLen = RawStream->GetSize() - TailStart;
  const int64_t Delta = N - S;

  // The sounds whose samples lie in the tail move with it. An empty sound
  // ahead of this one in the index that sits right at the tail stays.
  std::vector<size_t> Moved;
  for (size_t J = 0; J < Entries.size(); ++J) {
    if (J == static_cast<size_t>(Index)) continue;
    const TSoundEntry& R = Entries[J];
    const int64_t Off = R.Offset;
    // Records starting after the tail start always move. One starting exactly there moves when it
    // has samples, or when it is empty and comes later in the index. Records before O never move.
    bool InTail = Off > TailStart || (Off == TailStart && (R.Size > 0 || J > static_cast<size_t>(Index)));
    if (!InTail) continue;
    // Each shifted offset must still fit in 32 bits.
    if (Off + Delta > kMaxU32) throw EInvalidWave("\"" + FileName + "\" cannot grow beyond 4 GB: the index addresses no more");
    Moved.push_back(J);
  }
  // The new end of the file must stay addressable.
  if (O + N + TailLen > kMaxU32 + 1) throw EInvalidWave("\"" + FileName + "\" cannot grow beyond 4 GB: the index addresses no more");

  // What the replace changes, kept to put back: the old samples, the size
  // of the file and the records as they were.
  const int64_t OldSize = RawStream->GetSize();
  std::vector<uint8_t> OldSamples(static_cast<size_t>(S));
  RawStream->ReadExactAt(O, OldSamples.data(), S);
  const std::vector<TSoundEntry> OldEntries = Entries;
  std::vector<uint8_t> Scratch;
  // Moves TailLen bytes from TailStart to O + N, using Scratch as its buffer; Undo in the catch
  // moves them back.
  TFileMove Tail(*RawStream, TailStart, O + N, TailLen, Scratch);
  std::vector<size_t> Recorded;
  try {
    // The tail moves before the samples are written: a larger sound written first would overwrite
    // the start of the tail.
    Tail.Run();
    if (N > 0) {
      Wav.SetPosition(WAV_HEADER);
      RawStream->SetPosition(O);
      RawStream->CopyFrom(Wav, N);
    }
    // A sound that the end of the file cuts short stays as short as it was:
    // the old bytes behind the moved tail would read as its own.
    const int64_t NewEnd = O + N + TailLen;
    // A shrink leaves stale bytes at the end of the file. These are cut off only when a moved
    // record reached past the old end. A record at 2000 of size 500 in a 2300-byte file held 300
    // bytes; with Delta -100 it ends at 2400, past NewEnd 2200. Cutting the file at 2200 keeps it
    // at 300 bytes.
    if (Delta < 0)
      for (size_t J : Moved)
        if (int64_t(Entries[J].Offset) + int64_t(Entries[J].Size) + Delta > NewEnd) {
          RawStream->SetSize(NewEnd);
          break;
        }

    // The offset stays; the loop points are reset, as in AddWave.
    E.Size = static_cast<uint32_t>(N);
    E.SampleRate = Rate;
    E.LoopStart = 0;
    E.LoopEnd = -1;
    // Recorded lists each record written so far, so the rollback rewrites only those from the
    // saved entries.
    Recorded.push_back(static_cast<size_t>(Index));
    WriteRecord(E);
    for (size_t J : Moved) {
      TSoundEntry& R = Entries[J];
      R.Offset = static_cast<uint32_t>(int64_t(R.Offset) + Delta);
      Recorded.push_back(J);
      WriteRecord(R);
    }
  } catch (...) {
    // Records are restored first. The tail moves back before the old samples are rewritten: after
    // a shrink the moved tail sits inside the old samples' range, and writing them first would
    // overwrite it. SetSize then drops any growth.
    Entries = OldEntries;
    RollBack(FileName, [&] {
      for (size_t J : Recorded) WriteRecord(Entries[J]);
      Tail.Undo();
      RawStream->WriteExactAt(O, OldSamples.data(), S);
      RawStream->SetSize(OldSize);
    });
  }
}

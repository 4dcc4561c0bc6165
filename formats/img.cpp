#include "img.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "bytes.h"
#include "companion.h"
#include "entryname.h"
#include "filemove.h"
#include "inifile.h"
#include "rollback.h"

namespace {

constexpr int64_t kDirStart = 8;              // version 2: records follow "VER2" and the count

int64_t SectorsFor(int64_t Bytes) { return (Bytes + IMG_SECTOR - 1) / IMG_SECTOR; }

void EncodeRecord(const TIMGEntry& E, uint8_t* P) {
  PutU32(P, E.Offset);
  PutU32(P + 4, E.Size);
  std::memcpy(P + 8, E.Name, IMG_NAME_LEN);
}

// Record number Index of the directory Dir.
TIMGEntry DecodeRecord(TByteView Dir, int32_t Index) {
  const size_t At = size_t(Index) * IMG_RECORD;
  TIMGEntry E;
  E.Offset = Dir.U32(At);
  E.Size = Dir.U32(At + 4);
  std::memcpy(E.Name, Dir.Bytes(At + 8, IMG_NAME_LEN), IMG_NAME_LEN);
  E.Index = Index;
  E.Deleted = 0;
  return E;
}

void SetName(TIMGEntry& E, const std::string& Name) {
  std::memset(E.Name, 0, IMG_NAME_LEN);
  std::memcpy(E.Name, Name.data(), std::min<size_t>(Name.size(), IMG_NAME_LEN));
}

uint32_t SectorField(int64_t Sectors, const std::string& FileName) {
  if (Sectors < 0 || Sectors > int64_t(UINT32_MAX))
    throw EWriteError("\"" + FileName + "\" cannot grow further: an IMG archive addresses at most 2^32 sectors");
  return static_cast<uint32_t>(Sectors);
}

void WriteZerosAt(TFileStream& F, int64_t Pos, int64_t N) {
  static const uint8_t Zeros[65536] = {};
  while (N > 0) {
    int64_t K = std::min<int64_t>(N, sizeof(Zeros));
    F.WriteExactAt(Pos, Zeros, K);
    Pos += K;
    N -= K;
  }
}

// Raises EReadError unless the entry's sectors lie inside a file of FileSize bytes.
void CheckData(const TIMGEntry& E, int64_t FileSize, const std::string& FileName) {
  int64_t End = (int64_t(E.Offset) + int64_t(E.Size)) * IMG_SECTOR;
  if (E.Size > 0 && End > FileSize)
    throw EReadError("The data of entry " + QuotedEntryName(E.NameStr()) + " (sectors " + std::to_string(E.Offset) + " to " +
                     std::to_string(int64_t(E.Offset) + E.Size - 1) + ") lie past the end of \"" + FileName + "\"");
}

// The bytes of the entry's sectors that a file of FileSize bytes holds.
int64_t HeldBytes(const TIMGEntry& E, int64_t FileSize) {
  const int64_t Start = int64_t(E.Offset) * IMG_SECTOR, Len = int64_t(E.Size) * IMG_SECTOR;
  return std::clamp<int64_t>(FileSize - Start, 0, Len);
}

// Appends the entry's whole sectors to Dest; refused before anything is
// written when they lie past the end of the file. Short: what the file holds.
void ExtractData(TFileStream& F, const TIMGEntry& E, TStream& Dest, bool Short) {
  if (E.Size == 0) return;
  const int64_t Held = HeldBytes(E, F.GetSize());
  if (!Short || Held == 0) CheckData(E, F.GetSize(), F.FileName());
  F.SetPosition(int64_t(E.Offset) * IMG_SECTOR);
  Dest.CopyFrom(F, Short ? Held : int64_t(E.Size) * IMG_SECTOR);
}

// Sectors [Start, End).
struct TSectorRange {
  int64_t Start, End;
};

// How far past the end of the file new data may start: further out a record
// claims sectors no real archive leaves unwritten (a damaged size), and the
// file would grow by that gap.
constexpr int64_t kMaxGap = int64_t(8) << 20;

// The first sector from From on where Sectors sectors touch no entry's data
// and none of Taken: new data never share a sector with a record, also where
// records claim sectors past the end of the file (FileSize bytes).
int64_t FreeRunFrom(const std::vector<TIMGEntry>& Entries, int64_t From, int64_t Sectors, int64_t FileSize,
                    const std::string& FileName, const std::vector<TSectorRange>& Taken = {}) {
  std::vector<TSectorRange> Claims(Taken);
  for (const TIMGEntry& E : Entries)
    if (E.Size > 0 && int64_t(E.Offset) + E.Size > From) Claims.push_back({E.Offset, int64_t(E.Offset) + E.Size});
  std::sort(Claims.begin(), Claims.end(), [](const TSectorRange& A, const TSectorRange& B) { return A.Start < B.Start; });
  const int64_t Need = std::max<int64_t>(Sectors, 1);
  int64_t Start = From;
  for (const TSectorRange& C : Claims) {
    if (C.End <= Start) continue;
    if (Start + Need <= C.Start) break;
    Start = C.End;
  }
  const int64_t Gap = (Start - SectorsFor(FileSize)) * IMG_SECTOR;
  if (Gap > std::max(FileSize, kMaxGap)) {
    std::string Who;
    for (const TIMGEntry& E : Entries)
      if (E.Size > 0 && int64_t(E.Offset) + E.Size == Start) Who = " " + QuotedEntryName(E.NameStr());
    throw EWriteError("Nothing was added to \"" + FileName + "\": its entry" + Who + " claims sectors up to " +
                      std::to_string(Start) + ", " + std::to_string(Gap >> 20) +
                      " MB past the end of the file, and new data may not share them. The archive is damaged or cut "
                      "short: delete that entry first.");
  }
  return Start;
}

// Writes the records of the entries at the list positions Moved (each entry's
// slot is its position), neighbouring slots with one write each.
void WriteRecordSpans(TFileStream& Dir, int64_t Base, const std::vector<TIMGEntry>& Entries,
                      std::vector<size_t>& Moved) {
  std::sort(Moved.begin(), Moved.end());
  std::vector<uint8_t> Buf;
  for (size_t a = 0; a < Moved.size();) {
    size_t b = a + 1;
    while (b < Moved.size() && Moved[b] == Moved[b - 1] + 1) ++b;
    Buf.resize((b - a) * IMG_RECORD);
    for (size_t k = a; k < b; ++k) EncodeRecord(Entries[Moved[k]], Buf.data() + (k - a) * IMG_RECORD);
    Dir.WriteExactAt(Base + int64_t(IMG_RECORD) * int64_t(Moved[a]), Buf.data(), static_cast<int64_t>(Buf.size()));
    a = b;
  }
  Moved.clear();
}

// Lays the entries' data back to back from sector Start, in the order of the
// data in the file. Every range to move must start at or after Start. Entries
// whose data overlap move together and keep their relative places. Each run is
// moved before the records of its entries are rewritten (in Dir from DirBase),
// so no unmoved data is ever overwritten. Returns the sector after the last data.
int64_t CompactData(TFileStream& F, std::vector<TIMGEntry>& Entries, int64_t Start, TFileStream& Dir,
                    int64_t DirBase, const TIMGProgress& OnProgress) {
  std::vector<size_t> Moved;
  std::vector<size_t> Order;
  Order.reserve(Entries.size());
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].Size > 0) Order.push_back(i);
  std::stable_sort(Order.begin(), Order.end(),
                   [&](size_t A, size_t B) { return Entries[A].Offset < Entries[B].Offset; });

  struct TCluster {
    int64_t Src, End;     // sectors
    size_t First, Last;   // range in Order, inclusive
  };
  std::vector<TCluster> Clusters;
  int64_t Total = 0;
  for (size_t k = 0; k < Order.size(); ++k) {
    const TIMGEntry& E = Entries[Order[k]];
    int64_t S = E.Offset, End = int64_t(E.Offset) + E.Size;
    if (!Clusters.empty() && S < Clusters.back().End) {
      Clusters.back().End = std::max(Clusters.back().End, End);
      Clusters.back().Last = k;
    } else {
      Clusters.push_back({S, End, k, k});
    }
  }
  for (const TCluster& C : Clusters) Total += (C.End - C.Src) * IMG_SECTOR;

  std::vector<uint8_t> Buf;
  int64_t Done = 0;
  int64_t Next = Start;
  // Runs of clusters that are contiguous in the file move as one block.
  size_t RunFirst = 0;
  int64_t RunSrc = 0, RunDst = 0, RunLen = 0;
  auto Flush = [&](size_t RunLast) {
    if (RunLen == 0) return;
    if (RunSrc != RunDst) {
      // A run that fails goes back, data and records: the runs before it
      // stand moved, each with its records.
      TFileMove Move(F, RunSrc * IMG_SECTOR, RunDst * IMG_SECTOR, RunLen * IMG_SECTOR, Buf);
      std::vector<std::pair<size_t, uint32_t>> Was;  // list position, old offset
      try {
        Move.Run();
        for (size_t c = RunFirst; c <= RunLast; ++c)
          for (size_t k = Clusters[c].First; k <= Clusters[c].Last; ++k) {
            TIMGEntry& E = Entries[Order[k]];
            Was.push_back({Order[k], E.Offset});
            E.Offset = static_cast<uint32_t>(int64_t(E.Offset) - RunSrc + RunDst);
            Moved.push_back(Order[k]);
          }
        WriteRecordSpans(Dir, DirBase, Entries, Moved);
      } catch (...) {
        Moved.clear();
        for (const auto& [I, Offset] : Was) {
          Entries[I].Offset = Offset;
          Moved.push_back(I);
        }
        RollBack(F.FileName(), [&] {
          Move.Undo();
          WriteRecordSpans(Dir, DirBase, Entries, Moved);
        });
      }
    }
    Done += RunLen * IMG_SECTOR;
    if (OnProgress) OnProgress(Done, Total);
  };
  for (size_t c = 0; c < Clusters.size(); ++c) {
    const TCluster& C = Clusters[c];
    if (RunLen > 0 && C.Src == RunSrc + RunLen) {
      RunLen += C.End - C.Src;
    } else {
      if (c > 0) Flush(c - 1);
      RunFirst = c;
      RunSrc = C.Src;
      RunDst = Next;
      RunLen = C.End - C.Src;
    }
    Next += C.End - C.Src;
  }
  if (!Clusters.empty()) Flush(Clusters.size() - 1);

  // Empty entries point just after the data of the entry before them.
  int64_t At = Start;
  for (size_t i = 0; i < Entries.size(); ++i) {
    TIMGEntry& E = Entries[i];
    if (E.Size > 0) {
      At = int64_t(E.Offset) + E.Size;
    } else if (E.Offset != At) {
      E.Offset = static_cast<uint32_t>(At);
      Moved.push_back(i);
    }
  }
  WriteRecordSpans(Dir, DirBase, Entries, Moved);
  return Next;
}

int FindIn(const std::vector<TIMGEntry>& Entries, const std::string& Text, bool IgnoreCase) {
  std::string T = ini::Trim(Text);
  if (IgnoreCase) T = ini::LowerAscii(T);
  for (const TIMGEntry& E : Entries) {
    std::string N = ini::Trim(E.NameStr());
    if (IgnoreCase) N = ini::LowerAscii(N);
    if (!N.empty() && N.find(T) != std::string::npos) return E.Index;
  }
  return -1;
}

std::vector<uint8_t> EncodeAll(const std::vector<TIMGEntry>& Entries) {
  std::vector<uint8_t> Buf(Entries.size() * IMG_RECORD);
  for (size_t i = 0; i < Entries.size(); ++i) EncodeRecord(Entries[i], Buf.data() + i * IMG_RECORD);
  return Buf;
}

// Version 2: the byte where record Slot starts.
int64_t RecordPos(int64_t Slot) { return kDirStart + int64_t(IMG_RECORD) * Slot; }

// Writes the record of E into its slot of a directory whose records start at Base.
void WriteRecordAt(TFileStream& Dir, int64_t Base, const TIMGEntry& E) {
  uint8_t Rec[IMG_RECORD];
  EncodeRecord(E, Rec);
  Dir.WriteExactAt(Base + int64_t(IMG_RECORD) * E.Index, Rec, IMG_RECORD);
}

void WriteV2Record(TIMGV2Archive& A, const TIMGEntry& E) { WriteRecordAt(*A.Stream, kDirStart, E); }

// What a directory-room move changed, so that a failed add can put the file
// back byte for byte.
struct TRoomUndo {
  std::vector<std::pair<size_t, uint32_t>> Moved;  // list position, old offset
  int64_t OldSize = -1;                            // -1: nothing was changed
  int64_t ZeroedAt = 0;
  std::vector<uint8_t> Zeroed;                     // the bytes the zeroing replaced

  void Restore(TIMGV2Archive& A) {
    if (OldSize < 0) return;
    for (auto It = Moved.rbegin(); It != Moved.rend(); ++It) {
      A.Entries[It->first].Offset = It->second;
      WriteV2Record(A, A.Entries[It->first]);
    }
    A.Stream->WriteExactAt(ZeroedAt, Zeroed.data(), static_cast<int64_t>(Zeroed.size()));
    A.Stream->SetSize(OldSize);
  }
};

// Version 2: makes the directory's first RecordsEnd bytes free of entry data.
// Entries with data in the sectors the directory needs are copied past the
// end (entries sharing data as one block), all of them before any record is
// rewritten: a record may lie inside the data of an entry still to be copied.
// Then their records are written and the freed directory space is zeroed.
TRoomUndo EnsureDirectoryRoom(TIMGV2Archive& A, int64_t RecordsEnd) {
  TRoomUndo Undo;
  int64_t Needed = std::max<int64_t>(1, SectorsFor(RecordsEnd));
  std::vector<size_t> Blockers;
  for (size_t i = 0; i < A.Entries.size(); ++i)
    if (A.Entries[i].Size > 0 && A.Entries[i].Offset < Needed) Blockers.push_back(i);
  const int64_t OldSize = A.Stream->GetSize();
  if (Blockers.empty() && OldSize >= Needed * IMG_SECTOR) return Undo;
  std::stable_sort(Blockers.begin(), Blockers.end(),
                   [&](size_t X, size_t Y) { return A.Entries[X].Offset < A.Entries[Y].Offset; });
  for (size_t i : Blockers) CheckData(A.Entries[i], OldSize, A.FileName);

  struct TBlock {
    TSectorRange From;
    int64_t To;
    std::vector<size_t> Members;
  };
  std::vector<TBlock> Blocks;
  for (size_t i : Blockers) {
    const TIMGEntry& E = A.Entries[i];
    const int64_t S = E.Offset, End = S + E.Size;
    if (!Blocks.empty() && S < Blocks.back().From.End) {
      Blocks.back().From.End = std::max(Blocks.back().From.End, End);
    } else {
      Blocks.push_back({{S, End}, 0, {}});
    }
    Blocks.back().Members.push_back(i);
  }
  std::vector<TSectorRange> Placed;
  const int64_t From = std::max(SectorsFor(OldSize), Needed);
  for (TBlock& B : Blocks) {
    const int64_t Len = B.From.End - B.From.Start;
    B.To = FreeRunFrom(A.Entries, From, Len, OldSize, A.FileName, Placed);
    SectorField(B.To + Len, A.FileName);
    Placed.push_back({B.To, B.To + Len});
  }

  Undo.OldSize = OldSize;
  Undo.ZeroedAt = RecordPos(A.Count);
  std::vector<uint8_t> Buf;
  try {
    for (const TBlock& B : Blocks)
      TFileMove(*A.Stream, B.From.Start * IMG_SECTOR, B.To * IMG_SECTOR, (B.From.End - B.From.Start) * IMG_SECTOR, Buf)
          .Run();
    for (const TBlock& B : Blocks)
      for (size_t i : B.Members) {
        TIMGEntry& E = A.Entries[i];
        Undo.Moved.push_back({i, E.Offset});
        E.Offset = static_cast<uint32_t>(int64_t(E.Offset) - B.From.Start + B.To);
        WriteV2Record(A, E);
      }
    const int64_t Used = Undo.ZeroedAt, Room = Needed * IMG_SECTOR;
    if (Room > Used) {
      Undo.Zeroed.resize(static_cast<size_t>(std::clamp<int64_t>(OldSize - Used, 0, Room - Used)));
      A.Stream->ReadExactAt(Used, Undo.Zeroed.data(), static_cast<int64_t>(Undo.Zeroed.size()));
      WriteZerosAt(*A.Stream, Used, Room - Used);
    }
  } catch (...) {
    RollBack(A.FileName, [&] { Undo.Restore(A); });
  }
  return Undo;
}

}  // namespace

std::string TIMGEntry::NameStr() const {
  size_t N = 0;
  while (N < IMG_NAME_LEN && Name[N] != '\0') ++N;
  return std::string(Name, N);
}

std::string ImgDirPath(const std::string& ImgPath) { return ChangeFileExt(ImgPath, ".dir"); }

std::string FindImgDirPath(const std::string& ImgPath) { return FindCompanionFile(ImgPath, ".dir"); }

bool IsImgV2File(const std::string& Path) {
  try {
    TFileStream S(Path, fmOpenRead | fmShareDenyNone);
    uint8_t Head[4] = {};
    return S.ReadAt(0, Head, 4) == 4 && std::memcmp(Head, "VER2", 4) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

std::string BaseName(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// An .img that is not version 2 and has no .dir beside it.
[[noreturn]] void NoDirectory(const std::string& FileName) {
  const std::string Dir = BaseName(ImgDirPath(FileName));
  throw EInvalidIMG("Cannot open \"" + FileName + "\": it is not a version-2 IMG archive (it does not begin with " +
                    "\"VER2\"), and the directory file of a version-1 archive was not found beside it (looked for \"" +
                    Dir + "\" in any letter case). Put the .dir file next to the .img file and open it again.");
}

}  // namespace

// ---- TIMGArchiveBase

void TIMGArchiveBase::Attach(TFileStream& Data, TFileStream& Dir, int64_t DirBase) {
  Data_ = &Data;
  Dir_ = &Dir;
  DirBase_ = DirBase;
}

int TIMGArchiveBase::GetCount() const { return static_cast<int>(Entries.size()); }

void TIMGArchiveBase::GetEntry(int Index, TIMGEntry& Entry) const {
  CheckListIndex(Index, GetCount());
  Entry = Entries[size_t(Index)];
}

void TIMGArchiveBase::ExtractToStream(int Index, TStream& Dest, bool Short) {
  CheckListIndex(Index, GetCount());
  ExtractData(*Data_, Entries[size_t(Index)], Dest, Short);
}

int64_t TIMGArchiveBase::DataLength(int Index) const {
  CheckListIndex(Index, GetCount());
  return int64_t(Entries[size_t(Index)].Size) * IMG_SECTOR;
}

int64_t TIMGArchiveBase::DataHeld(int Index) const {
  CheckListIndex(Index, GetCount());
  return HeldBytes(Entries[size_t(Index)], Data_->GetSize());
}

int TIMGArchiveBase::FindEntry(const std::string& Text, bool IgnoreCase) const {
  return FindIn(Entries, Text, IgnoreCase);
}

void TIMGArchiveBase::MarkDeleted(int Index) {
  CheckListIndex(Index, GetCount());
  Entries[size_t(Index)].Deleted = 1;
}

void TIMGArchiveBase::Rename(int Index, const std::string& NewName) {
  CheckListIndex(Index, GetCount());
  Data_->CheckWritable();
  TIMGEntry& E = Entries[size_t(Index)];
  SetName(E, NewName);
  WriteRecord(E);
}

void TIMGArchiveBase::WriteRecord(const TIMGEntry& E) { WriteRecordAt(*Dir_, DirBase_, E); }

void TIMGArchiveBase::CopyData(int Index, TMemoryStream& Into) {
  CheckListIndex(Index, GetCount());
  Data_->CheckWritable();
  ExtractToStream(Index, Into);
  Into.SetPosition(0);
}

void TIMGArchiveBase::WriteData(const TIMGEntry& E, TStream& Source) {
  const int64_t SrcSize = Source.GetSize();
  if (E.Size > 0) Data_->SetSize((int64_t(E.Offset) + E.Size) * IMG_SECTOR);
  if (SrcSize > 0) {
    Source.SetPosition(0);
    Data_->SetPosition(int64_t(E.Offset) * IMG_SECTOR);
    Data_->CopyFrom(Source, SrcSize);
  }
}

void TIMGArchiveBase::DropDeleted() {
  if (Data_->ReadOnly()) {
    for (TIMGEntry& E : Entries) E.Deleted = 0;
    Data_->CheckWritable();
  }
  for (size_t i = Entries.size(); i-- > 0;)
    if (Entries[i].Deleted) Entries.erase(Entries.begin() + static_cast<ptrdiff_t>(i));
  for (size_t i = 0; i < Entries.size(); ++i) Entries[i].Index = static_cast<int32_t>(i);
}

void TIMGArchiveBase::KeepEntries(const std::vector<TIMGEntry>& Was) {
  Entries = Was;
  for (TIMGEntry& E : Entries) E.Deleted = 0;
}

void TIMGArchiveBase::CheckBeforeRebuild() {
  Data_->CheckWritable();
  const int64_t FileSize = Data_->GetSize();
  for (const TIMGEntry& E : Entries) CheckData(E, FileSize, FileName);
  for (size_t i = 0; i < Entries.size(); ++i) Entries[i].Index = static_cast<int32_t>(i);
}

bool TIMGArchiveBase::ReplaceData(int Index, TStream& Source) {
  CheckListIndex(Index, GetCount());
  Data_->CheckWritable();
  RefuseOwn(Source);
  TIMGEntry E = Entries[size_t(Index)];
  const int64_t SrcSize = Source.GetSize();
  if (SrcSize >= int64_t(E.Size) * IMG_SECTOR) return false;
  if (int64_t(E.Offset) * IMG_SECTOR + SrcSize > SectorsFor(Data_->GetSize()) * IMG_SECTOR)
    CheckData(E, Data_->GetSize(), FileName);
  // A damaged record may point into a header and directory in the data
  // file: writing there would destroy the other records.
  if (Dir_ == Data_ && SrcSize > 0 &&
      int64_t(E.Offset) * IMG_SECTOR < DirBase_ + int64_t(IMG_RECORD) * int64_t(Entries.size()))
    throw EWriteError("The data of entry " + QuotedEntryName(E.NameStr()) + " lie inside the directory of \"" + FileName +
                      "\"");
  // The bytes the new data go over, and the record, kept to put back.
  const TIMGEntry Was = E;
  const int64_t Start = int64_t(E.Offset) * IMG_SECTOR, OldSize = Data_->GetSize();
  std::vector<uint8_t> Old(static_cast<size_t>(std::clamp<int64_t>(OldSize - Start, 0, SrcSize)));
  Data_->ReadExactAt(Start, Old.data(), static_cast<int64_t>(Old.size()));
  E.Size = static_cast<uint32_t>(SectorsFor(SrcSize));
  E.Deleted = 0;
  try {
    WriteRecord(E);
    if (SrcSize > 0) {
      Source.SetPosition(0);
      Data_->SetPosition(Start);
      Data_->CopyFrom(Source, SrcSize);
    }
  } catch (...) {
    RollBack(FileName, [&] {
      Data_->WriteExactAt(Start, Old.data(), static_cast<int64_t>(Old.size()));
      if (Data_->GetSize() > OldSize) Data_->SetSize(OldSize);
      WriteRecord(Was);
    });
  }
  Entries[size_t(Index)] = E;
  return true;
}

void TIMGArchiveBase::RefuseOwn(TStream& Source) const {
  auto* F = dynamic_cast<TFileStream*>(&Source);
  if (!F) return;
  const TFileIdentity Id = F->Identity();
  if (Id == Data_->Identity() || Id == Dir_->Identity())
    throw EWriteError("\"" + FileName + "\" cannot take one of its own files as an entry");
}

// ---- TIMGV2Archive

TIMGV2Archive::TIMGV2Archive(const std::string& FileName, bool CreateNew) : TIMGArchiveBase(FileName) {
  if (CreateNew) {
    Stream = std::make_unique<TFileStream>(FileName, fmCreate | fmLocked);
    uint8_t Head[8] = {'V', 'E', 'R', '2', 0, 0, 0, 0};
    Stream->WriteExactAt(0, Head, 8);
    Stream->SetSize(IMG_SECTOR);
  } else {
    Stream = std::make_unique<TFileStream>(FileName, fmOpenReadWrite | fmShareDenyNone | fmLocked);
  }
  Attach(*Stream, *Stream, kDirStart);
  int64_t FileSize = Stream->GetSize();
  uint8_t Head[8] = {};
  Stream->ReadAt(0, Head, 8);
  if (std::memcmp(Head, "VER2", 4) != 0) NoDirectory(FileName);
  if (FileSize < kDirStart)
    throw EInvalidIMG("\"" + FileName + "\" is not an IMG archive: it is shorter than the 8-byte header");
  size_t VerLen = 0;
  while (VerLen < 4 && Head[VerLen] != 0) ++VerLen;
  Version.assign(reinterpret_cast<const char*>(Head), VerLen);
  uint32_t Stored = TByteView(Head, sizeof Head).U32(4);
  if (Stored > uint32_t(INT32_MAX) || int64_t(Stored) > (FileSize - kDirStart) / IMG_RECORD)
    throw EInvalidIMG("\"" + FileName + "\" is damaged: its directory of " + std::to_string(Stored) +
                     " entries runs past the end of the file");
  Count = static_cast<int32_t>(Stored);
  std::vector<uint8_t> Dir(static_cast<size_t>(Count) * IMG_RECORD);
  Stream->ReadExactAt(kDirStart, Dir.data(), static_cast<int64_t>(Dir.size()));
  Entries.reserve(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) Entries.push_back(DecodeRecord(Dir, i));
}

TIMGV2Archive::~TIMGV2Archive() = default;

void TIMGV2Archive::AddFile(const std::string& Name, TStream& Source) {
  Stream->CheckWritable();
  RefuseOwn(Source);
  if (Count == INT32_MAX) throw EWriteError("\"" + FileName + "\" holds the most entries an IMG archive can");
  int64_t SrcSize = Source.GetSize();
  TIMGEntry E;
  E.Size = SectorField(SectorsFor(SrcSize), FileName);
  TRoomUndo Undo = EnsureDirectoryRoom(*this, RecordPos(int64_t(Count) + 1));

  int64_t S = Stream->GetSize();
  uint8_t Old[IMG_RECORD], Rec[IMG_RECORD];
  bool Recorded = false;
  try {
    // An unaligned archive gets its data at the next sector.
    int64_t Start = FreeRunFrom(Entries, SectorsFor(S), E.Size, S, FileName);
    E.Offset = SectorField(Start, FileName);
    SectorField(Start + E.Size, FileName);
    SetName(E, Name);
    E.Index = Count;
    Stream->ReadExactAt(RecordPos(Count), Old, IMG_RECORD);
    EncodeRecord(E, Rec);
    Stream->WriteExactAt(RecordPos(Count), Rec, IMG_RECORD);
    Recorded = true;
    WriteData(E, Source);
    uint8_t C[4];
    PutU32(C, uint32_t(Count) + 1);
    Stream->WriteExactAt(4, C, 4);
  } catch (...) {
    // Back to the bytes the file had before the add, the move included.
    RollBack(FileName, [&] {
      Stream->SetSize(S);
      if (Recorded) Stream->WriteExactAt(RecordPos(Count), Old, IMG_RECORD);
      Undo.Restore(*this);
    });
  }
  ++Count;
  Entries.push_back(E);
}

void TIMGV2Archive::Duplicate(int Index) {
  TMemoryStream M;
  CopyData(Index, M);
  AddFile(Entries[size_t(Index)].NameStr(), M);
}

void TIMGV2Archive::CommitDeletions() {
  const std::vector<TIMGEntry> Was = Entries;
  DropDeleted();
  std::vector<uint8_t> Buf(4 + Entries.size() * IMG_RECORD);
  PutU32(Buf.data(), uint32_t(Entries.size()));
  for (size_t i = 0; i < Entries.size(); ++i) EncodeRecord(Entries[i], Buf.data() + 4 + i * IMG_RECORD);
  // The count and records it goes over, to put back.
  std::vector<uint8_t> Old(Buf.size());
  Stream->ReadExactAt(4, Old.data(), static_cast<int64_t>(Old.size()));
  try {
    Stream->WriteExactAt(4, Buf.data(), static_cast<int64_t>(Buf.size()));
  } catch (...) {
    KeepEntries(Was);
    RollBack(FileName, [&] { Stream->WriteExactAt(4, Old.data(), static_cast<int64_t>(Old.size())); });
  }
  Count = static_cast<int32_t>(Entries.size());

  if (Entries.empty()) return;
  int64_t First = Entries[0].Offset;
  for (const TIMGEntry& E : Entries) First = std::min<int64_t>(First, E.Offset);
  int64_t From = RecordPos(Count);
  int64_t To = std::min(First * IMG_SECTOR, Stream->GetSize());
  if (To > From) WriteZerosAt(*Stream, From, To - From);
}

void TIMGV2Archive::Rebuild() {
  CheckBeforeRebuild();
  // The data start at the first whole sector after the directory.
  int64_t Start = std::max<int64_t>(1, SectorsFor(RecordPos(Count)));
  EnsureDirectoryRoom(*this, RecordPos(Count));
  int64_t End = CompactData(*Stream, Entries, Start, *Stream, kDirStart, OnProgress);
  std::vector<uint8_t> Dir = EncodeAll(Entries);
  Stream->WriteExactAt(kDirStart, Dir.data(), static_cast<int64_t>(Dir.size()));
  Stream->SetSize(End * IMG_SECTOR);
}

bool TIMGV2Archive::ReplaceInPlace(int Index, TStream& Source) { return ReplaceData(Index, Source); }

// ---- TIMGArchive

namespace {

// Version 1: the .dir file holds the records alone.
void WriteV1Directory(TFileStream& Dir, const std::vector<TIMGEntry>& Entries) {
  Dir.SetSize(int64_t(Entries.size()) * IMG_RECORD);
  std::vector<uint8_t> Bytes = EncodeAll(Entries);
  Dir.WriteExactAt(0, Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

}  // namespace

TIMGArchive::TIMGArchive(const std::string& FileName, bool CreateNew) : TIMGArchiveBase(FileName) {
  std::string DirName = CreateNew ? ImgDirPath(FileName) : FindImgDirPath(FileName);
  unsigned Mode = (CreateNew ? unsigned(fmCreate) : unsigned(fmOpenReadWrite | fmShareDenyNone)) | fmLocked;
  ImgStream = std::make_unique<TFileStream>(FileName, Mode);
  DirStream = std::make_unique<TFileStream>(DirName, Mode);
  // The pair is written together or not at all.
  ImgStream->KeepReadOnly(DirStream->ReadOnlyReason());
  DirStream->KeepReadOnly(ImgStream->ReadOnlyReason());
  Attach(*ImgStream, *DirStream, 0);
  int64_t DirSize = DirStream->GetSize();
  int64_t N = DirSize / IMG_RECORD;
  if (N > INT32_MAX) throw EInvalidIMG("\"" + DirName + "\" holds more records than an IMG archive can");
  std::vector<uint8_t> Dir(static_cast<size_t>(N) * IMG_RECORD);
  DirStream->ReadExactAt(0, Dir.data(), static_cast<int64_t>(Dir.size()));
  Entries.reserve(static_cast<size_t>(N) + 1);
  for (int64_t i = 0; i < N; ++i)
    Entries.push_back(DecodeRecord(Dir, static_cast<int32_t>(i)));
}

TIMGArchive::~TIMGArchive() = default;

void TIMGArchive::AddFile(const std::string& Name, TStream& Source) {
  ImgStream->CheckWritable();
  RefuseOwn(Source);
  int64_t SrcSize = Source.GetSize();
  TIMGEntry E;
  E.Size = SectorField(SectorsFor(SrcSize), FileName);
  int64_t S = ImgStream->GetSize();
  // An unaligned data file gets its data at the next sector.
  int64_t Start = FreeRunFrom(Entries, SectorsFor(S), E.Size, S, FileName);
  E.Offset = SectorField(Start, FileName);
  SectorField(Start + E.Size, FileName);
  SetName(E, Name);
  // A trailing partial record is overwritten, so the new record is read back.
  int64_t DirSize = DirStream->GetSize();
  if (DirSize / IMG_RECORD >= INT32_MAX) throw EWriteError("\"" + FileName + "\" holds the most entries an IMG archive can");
  E.Index = static_cast<int32_t>(DirSize / IMG_RECORD);
  try {
    WriteData(E, Source);
    WriteRecord(E);
  } catch (...) {
    RollBack(FileName, [&] {
      ImgStream->SetSize(S);
      if (DirStream->GetSize() != DirSize) DirStream->SetSize(DirSize);
    });
  }
  Entries.push_back(E);
}

void TIMGArchive::Duplicate(int Index) {
  TMemoryStream M;
  CopyData(Index, M);
  AddFile(Entries[size_t(Index)].NameStr(), M);
}

void TIMGArchive::CommitDeletions() {
  const std::vector<TIMGEntry> Was = Entries;
  DropDeleted();
  std::vector<uint8_t> Old(static_cast<size_t>(DirStream->GetSize()));
  DirStream->ReadExactAt(0, Old.data(), static_cast<int64_t>(Old.size()));
  try {
    WriteV1Directory(*DirStream, Entries);
  } catch (...) {
    KeepEntries(Was);
    RollBack(FileName, [&] {
      DirStream->WriteExactAt(0, Old.data(), static_cast<int64_t>(Old.size()));
      DirStream->SetSize(static_cast<int64_t>(Old.size()));
    });
  }
}

void TIMGArchive::Rebuild() {
  CheckBeforeRebuild();
  int64_t End = CompactData(*ImgStream, Entries, 0, *DirStream, 0, OnProgress);
  WriteV1Directory(*DirStream, Entries);
  ImgStream->SetSize(End * IMG_SECTOR);
}

void TIMGArchive::ReplaceInPlace(int Index, TStream& Source) { ReplaceData(Index, Source); }

/*
 * Keeps a chunk archive open and lists its chunks by walking tag-and-length heads from offset 0.
 * The walk stops at a chunk whose first byte is 0, at the end of the file, or after a chunk that
 * runs past the end. Add, Duplicate, Delete and Replace all go through Splice and then call
 * Rescan, so Entries and ScanStop_ match the file again after each change. Splice rewrites the
 * file from the change point on and puts the old bytes back if writing fails. Rename writes the
 * name field in place and patches the cached head without a rescan.
 */
#include "coll.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "entryname.h"
#include "inifile.h"
#include "rollback.h"

namespace {

// Stops at the first zero byte or after Max bytes. With no zero, all Max bytes are kept: a 4-byte
// tag with no NUL gives 4 characters.
std::string UpToNul(const uint8_t* P, size_t Max) {
  size_t N = 0;
  while (N < Max && P[N] != 0) ++N;
  return std::string(reinterpret_cast<const char*>(P), N);
}

}  // namespace

// ---- TCollEntry

std::string TCollEntry::FourCC() const { return std::string(reinterpret_cast<const char*>(Header), 4); }

// The body length sits at byte 4, right after the 4-byte tag. Length() adds the 8 head bytes to
// it.
uint32_t TCollEntry::Size() const { return TByteView(Header, COL_HEADER).U32(4); }

// The 20-byte name field starts at byte 8, right after the tag and the length.
std::string TCollEntry::Name() const { return UpToNul(Header + COL_NAME_POS, COL_NAME_LEN); }

std::string TCollEntry::TrimmedName() const { return ini::Trim(Name()); }

// The ID is the u32 at byte 28, which is 8 + 20, just after the name field.
uint32_t TCollEntry::ID() const { return TByteView(Header, COL_HEADER).U32(28); }

// ---- TCollArchive

TCollArchive::TCollArchive(const std::string& FileName) : FileName(FileName) {
  // Whether writes are really allowed is checked later by CheckWritable, before each change.
  Stream = std::make_unique<TFileStream>(FileName, fmOpenReadWrite | fmShareDenyNone | fmLocked);
  uint8_t Head[4] = {};
  // A file shorter than 4 bytes reads fewer bytes, and Version keeps only what was read, up to its
  // first NUL.
  int64_t N = Stream->ReadAt(0, Head, 4);
  Version = UpToNul(Head, static_cast<size_t>(N));
  // Must run before the check below, which inspects the freshly built Entries.
  Rescan();
  // The scan lists at most one chunk that runs past the end, its last.
  if (Entries.size() == 1 && Entries[0].Length() > Stream->GetSize())
    throw ECollError("\"" + FileName + "\" is not a collision archive Delvane can read: its first chunk (tag \"" +
                     UpToNul(Entries[0].Header, 4) + "\", " + std::to_string(Entries[0].Length()) +
                     " bytes) runs past the end of the " + std::to_string(Stream->GetSize()) + "-byte file.");
}

TCollArchive::~TCollArchive() = default;

// Rebuilds Entries from the file alone, so it is called after every change that moves bytes.
void TCollArchive::Rescan() {
  Entries.clear();
  // -1 means the scan did not end on a zero byte: it reached the end of the file or a chunk
  // running past it.
  ScanStop_ = -1;
  const int64_t FileSize = Stream->GetSize();
  int64_t Pos = 0;
  while (Pos < FileSize) {
    TCollEntry E;
    E.Offset = Pos;
    // Near the end fewer than 72 bytes are read, and the rest of Header keeps its zero
    // initializer. With 10 bytes left, bytes 10 to 71 are zero, so Size, Name and ID read zeros
    // there.
    Stream->ReadAt(Pos, E.Header, std::min<int64_t>(COL_HEADER, FileSize - Pos));
    // A zero first byte is taken as padding, and AppendPos later puts new chunks at this position.
    if (E.Header[0] == 0) {
      ScanStop_ = Pos;
      break;
    }
    E.Index = static_cast<int32_t>(Entries.size());
    // 64-bit: the next position always lies past this one.
    const int64_t Next = Pos + E.Length();
    Entries.push_back(E);
    if (Next > FileSize) break;  // listed with its length; nothing follows it
    Pos = Next;
  }
}

int TCollArchive::GetCount() const { return static_cast<int>(Entries.size()); }

void TCollArchive::GetEntry(int Index, TCollEntry& Entry) const {
  CheckListIndex(Index, GetCount());
  Entry = Entries[static_cast<size_t>(Index)];
}

// Matches substrings, not whole names. A Text that trims to empty matches the first chunk with a
// non-empty name, because find of "" returns 0.
int TCollArchive::FindEntry(const std::string& Text, bool IgnoreCase) const {
  std::string T = ini::Trim(Text);
  if (IgnoreCase) T = ini::LowerAscii(T);
  for (const TCollEntry& E : Entries) {
    std::string N = E.TrimmedName();
    // Chunks whose trimmed name is empty never match.
    if (N.empty()) continue;
    if (IgnoreCase) N = ini::LowerAscii(N);
    if (N.find(T) != std::string::npos) return E.Index;
  }
  return -1;
}

// Raises EReadError when the chunk's full length reaches beyond the current file size.
void TCollArchive::CheckRange(const TCollEntry& E) const {
  if (E.Offset + E.Length() > Stream->GetSize())
    throw EReadError("Chunk " + std::to_string(E.Index) + " " + QuotedEntryName(E.Name()) + " reaches past the end of \"" +
                     FileName + "\"");
}

int64_t TCollArchive::DataLength(int Index) const {
  CheckListIndex(Index, GetCount());
  return Entries[static_cast<size_t>(Index)].Length();
}

int64_t TCollArchive::DataHeld(int Index) const {
  CheckListIndex(Index, GetCount());
  const TCollEntry& E = Entries[static_cast<size_t>(Index)];
  // Offset 100 and length 50 give 30 in a 130-byte file and 50 in a 200-byte file. The result is 0
  // once the offset is past the end.
  return std::clamp<int64_t>(Stream->GetSize() - E.Offset, 0, E.Length());
}

int64_t TCollArchive::AppendPos() const {
  // The new chunk is inserted at the padding. Splice keeps the padding after it, so the scan
  // reaches the chunk before stopping.
  if (ScanStop_ >= 0) return ScanStop_;
  // A last chunk that claims bytes past the end would swallow what is put
  // there: the scan would never reach it.
  const int64_t FileSize = Stream->GetSize();
  if (!Entries.empty() && Entries.back().Offset + Entries.back().Length() > FileSize) {
    const TCollEntry& E = Entries.back();
    throw ECollError("Nothing was added to \"" + FileName + "\": its last chunk, number " + std::to_string(E.Index) +
                     ", " + QuotedEntryName(E.Name()) + ", claims " + std::to_string(E.Length()) + " bytes, " +
                     std::to_string(E.Offset + E.Length() - FileSize) +
                     " more than the file holds, so new chunks would land inside it and never be listed. The "
                     "archive is damaged or cut short.");
  }
  // The last chunk ends exactly at the end of the file, or there are no chunks, so appending goes
  // at the end.
  return FileSize;
}

std::vector<uint8_t> TCollArchive::ReadSource(TStream& Source) const {
  // Compares the identities of the open files rather than their names, so another path to the
  // archive is also refused.
  auto* F = dynamic_cast<TFileStream*>(&Source);
  if (F && F->Identity() == Stream->Identity())
    throw ECollError("\"" + FileName + "\" cannot take its own file as a chunk");
  Source.SetPosition(0);
  // Reads from position 0 whatever the source's current position is.
  return Source.ReadBytes(Source.GetSize());
}

// Out is Data followed by the tail from Until to the end. For a 100-byte file with Pos 40, Until
// 60 and 10 bytes of Data, Out holds 10 + 40 = 50 bytes, written at 40, and the file is cut to 90.
void TCollArchive::Splice(int64_t Pos, int64_t Until, const std::vector<uint8_t>& Data) {
  const int64_t FileSize = Stream->GetSize();
  std::vector<uint8_t> Out(Data);
  if (Until < FileSize) {
    Out.resize(Data.size() + static_cast<size_t>(FileSize - Until));
    Stream->ReadExactAt(Until, Out.data() + Data.size(), FileSize - Until);
  }
  // The bytes the splice replaces, to put back: those up to Until, then
  // the rest, which Out holds after Data.
  std::vector<uint8_t> Old(static_cast<size_t>(std::clamp<int64_t>(std::min(Until, FileSize) - Pos, 0, FileSize)));
  Stream->ReadExactAt(Pos, Old.data(), static_cast<int64_t>(Old.size()));
  const int64_t Len = static_cast<int64_t>(Out.size());
  try {
    Stream->WriteExactAt(Pos, Out.data(), Len);
    // Cuts the file after the new content when it got shorter, as with a delete.
    Stream->SetSize(Pos + Len);
  } catch (...) {
    // Writes the old range back at Pos and the old tail after it, then restores the original size.
    RollBack(FileName, [&] {
      Stream->WriteExactAt(Pos, Old.data(), static_cast<int64_t>(Old.size()));
      Stream->WriteExactAt(Pos + static_cast<int64_t>(Old.size()), Out.data() + Data.size(),
                           static_cast<int64_t>(Out.size() - Data.size()));
      Stream->SetSize(FileSize);
    });
  }
}

void TCollArchive::ExtractToStream(int Index, TStream& Dest, bool Short) {
  CheckListIndex(Index, GetCount());
  const TCollEntry& E = Entries[static_cast<size_t>(Index)];
  // Short skips the range check and copies only the bytes the file holds, as DataHeld gives them.
  if (!Short) CheckRange(E);
  // The copy starts at the chunk's head.
  Stream->SetPosition(E.Offset);
  Dest.CopyFrom(*Stream, Short ? DataHeld(Index) : E.Length());
}

void TCollArchive::AddChunk(TStream& Source) {
  // A read-only archive is refused before the source is read.
  Stream->CheckWritable();
  std::vector<uint8_t> Data = ReadSource(Source);
  const int64_t Pos = AppendPos();
  Splice(Pos, Pos, Data);
  Rescan();
}

void TCollArchive::Duplicate(int Index) {
  CheckListIndex(Index, GetCount());
  Stream->CheckWritable();
  const TCollEntry& E = Entries[static_cast<size_t>(Index)];
  CheckRange(E);
  // The chunk is copied into memory first because Splice moves bytes at the end of the file.
  std::vector<uint8_t> Data(static_cast<size_t>(E.Length()));
  Stream->ReadExactAt(E.Offset, Data.data(), E.Length());
  const int64_t Pos = AppendPos();
  Splice(Pos, Pos, Data);
  Rescan();
}

void TCollArchive::Delete(int Index) {
  CheckListIndex(Index, GetCount());
  Stream->CheckWritable();
  // E is a copy, not a reference into Entries, which Rescan clears.
  const TCollEntry E = Entries[static_cast<size_t>(Index)];
  CheckRange(E);
  // Empty data removes the chunk's bytes and shifts everything after it down.
  Splice(E.Offset, E.Offset + E.Length(), {});
  Rescan();
}

void TCollArchive::Replace(int Index, TStream& Source) {
  CheckListIndex(Index, GetCount());
  Stream->CheckWritable();
  const TCollEntry E = Entries[static_cast<size_t>(Index)];
  CheckRange(E);
  std::vector<uint8_t> Data = ReadSource(Source);
  // A first byte of 0 would stop the scan there and hide this chunk and all later ones. An empty
  // replacement is allowed and removes the chunk.
  if (!Data.empty() && Data[0] == 0)
    throw ECollError("The replacement for chunk " + QuotedEntryName(E.Name()) + " of \"" + FileName +
                     "\" does not begin with a chunk: its first byte is 0");
  Splice(E.Offset, E.Offset + E.Length(), Data);
  Rescan();
}

void TCollArchive::Rename(int Index, const std::string& NewName) {
  CheckListIndex(Index, GetCount());
  Stream->CheckWritable();
  TCollEntry& E = Entries[static_cast<size_t>(Index)];
  // The body must be at least 20 bytes long and the name field must lie inside the file. A chunk
  // with Size 12 is refused.
  if (E.Size() < COL_NAME_LEN || E.Offset + COL_NAME_POS + COL_NAME_LEN > Stream->GetSize())
    throw ECollError("Chunk " + std::to_string(E.Index) + " of \"" + FileName + "\" is too short to hold a name");
  uint8_t Name[COL_NAME_LEN] = {};
  // Longer names are cut to 20 bytes and shorter ones are padded with zeros. A name of exactly 20
  // characters is stored with no NUL.
  std::memcpy(Name, NewName.data(), std::min<size_t>(NewName.size(), COL_NAME_LEN));
  Stream->WriteExactAt(E.Offset + COL_NAME_POS, Name, COL_NAME_LEN);
  // Keeps the cached head in step with the file, so no rescan is needed.
  std::memcpy(E.Header + COL_NAME_POS, Name, COL_NAME_LEN);
}

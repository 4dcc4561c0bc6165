// COL collision archives: chunks laid back to back, each a 4-byte tag, a
// u32 length and a body that starts with a 20-byte name and a u32 ID. The
// bodies are never interpreted. The file stays open, every change is written
// straight through and the chunks are scanned again after it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exceptions.h"
#include "stream.h"

constexpr int COL_HEADER = 72;
constexpr int COL_NAME_LEN = 20;
constexpr int COL_NAME_POS = 8;

struct TCollEntry {
  int64_t Offset = 0;               // byte position of the chunk
  uint8_t Header[COL_HEADER] = {};  // the first bytes at Offset; zero past the end of the file
  int32_t Index = 0;                // chunk number in file order

  std::string FourCC() const;
  uint32_t Size() const;            // bytes after the 8-byte head
  int64_t Length() const { return int64_t(Size()) + 8; }
  // The name up to its first NUL (all 20 characters when there is none).
  std::string Name() const;
  // The name with leading and trailing blanks and control characters removed.
  std::string TrimmedName() const;
  uint32_t ID() const;
};

// A change a collision archive refuses to make.
class ECollError : public Exception {
 public:
  using Exception::Exception;
};

class TCollArchive {
 public:
  // Opens an existing file for reading and writing, with an advisory lock;
  // where it may not be written or another program holds a lock on it, the
  // archive is read only (ReadOnly) and every change raises EWriteError. A
  // file whose chunks all run past its end is refused (ECollError).
  explicit TCollArchive(const std::string& FileName);
  ~TCollArchive();
  TCollArchive(const TCollArchive&) = delete;
  TCollArchive& operator=(const TCollArchive&) = delete;

  int GetCount() const;
  void GetEntry(int Index, TCollEntry& Entry) const;
  // The first chunk whose trimmed name contains the trimmed Text, else -1.
  int FindEntry(const std::string& Text, bool IgnoreCase) const;
  // Copies the whole chunk with its head to Dest's position. Short: a chunk
  // that runs past the end of the file gives what the file holds of it.
  void ExtractToStream(int Index, TStream& Dest, bool Short = false);
  // The bytes ExtractToStream writes, and how many of them the file holds.
  int64_t DataLength(int Index) const;
  int64_t DataHeld(int Index) const;
  bool ReadOnly() const { return Stream->ReadOnly(); }
  TReadOnlyReason ReadOnlyReason() const { return Stream->ReadOnlyReason(); }
  // Puts all of Source behind the last listed chunk; refused (ECollError,
  // nothing written) when that chunk claims bytes past the end of the file.
  void AddChunk(TStream& Source);
  // Puts a copy of the chunk behind the last listed chunk, refused as AddChunk is.
  void Duplicate(int Index);
  void Delete(int Index);
  void Rename(int Index, const std::string& NewName);
  // Puts all of Source in the chunk's place.
  void Replace(int Index, TStream& Source);
  void Rescan();

  std::unique_ptr<TFileStream> Stream;
  std::vector<TCollEntry> Entries;
  std::string FileName;
  std::string Version;  // the first tag, up to its first NUL

 private:
  // Where a new chunk goes: behind the last listed chunk when the file goes
  // on with padding there, else the end of the file. Raises ECollError when
  // the last chunk claims bytes past the end.
  int64_t AppendPos() const;
  void CheckRange(const TCollEntry& E) const;
  std::vector<uint8_t> ReadSource(TStream& Source) const;
  // Writes Data at Pos in place of the bytes from Pos to Until, keeping what
  // follows, and cuts the file after it.
  void Splice(int64_t Pos, int64_t Until, const std::vector<uint8_t>& Data);

  int64_t ScanStop_ = 0;  // where the last scan met a chunk starting with 0, or -1
};

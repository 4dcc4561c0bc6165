// IMG archives: version 2 (one file starting "VER2" with its own directory)
// and version 1 (an .img data file with a separate .dir directory).
// Both keep their files open and write every change straight through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stream.h"

constexpr int64_t IMG_SECTOR = 2048;
constexpr int IMG_RECORD = 32;
constexpr int IMG_NAME_LEN = 24;

struct TIMGEntry {
  uint32_t Offset = 0;  // sectors
  uint32_t Size = 0;    // sectors
  char Name[IMG_NAME_LEN] = {};
  int32_t Index = 0;    // directory slot
  uint8_t Deleted = 0;

  // The name up to its first NUL (all 24 characters when there is none).
  std::string NameStr() const;
};

// Called during long operations with the bytes done and the bytes in all.
using TIMGProgress = std::function<void(int64_t Done, int64_t Total)>;

// An archive that cannot be read as the kind it was opened as.
class EInvalidIMG : public EReadError {
 public:
  using EReadError::EReadError;
};

// The archives open their files with an advisory lock: where the files may
// not be written, or another program holds a lock on them, the archive is
// read only (ReadOnly) and every operation that would write raises
// EWriteError before it changes anything.
//
// New data (AddFile, Duplicate and the version-2 directory-room move) go past
// the end of the data file and past every sector a record claims there, so
// an added entry never shares a sector with an existing one, also in archives
// whose records reach past the end of the file.

class TIMGV2Archive {
 public:
  TIMGV2Archive(const std::string& FileName, bool CreateNew);
  ~TIMGV2Archive();
  TIMGV2Archive(const TIMGV2Archive&) = delete;
  TIMGV2Archive& operator=(const TIMGV2Archive&) = delete;

  int GetCount() const;
  void GetEntry(int Index, TIMGEntry& Entry) const;
  // Short: an entry whose data lie partly past the end of the file gives what
  // the file holds of them instead of raising.
  void ExtractToStream(int Index, TStream& Dest, bool Short = false);
  // The bytes ExtractToStream writes, and how many of them the file holds.
  int64_t DataLength(int Index) const;
  int64_t DataHeld(int Index) const;
  int FindEntry(const std::string& Text, bool IgnoreCase) const;
  void AddFile(const std::string& Name, TStream& Source);
  void Duplicate(int Index);
  void MarkDeleted(int Index);
  void CommitDeletions();
  void Rebuild();
  void Rename(int Index, const std::string& NewName);
  bool ReplaceInPlace(int Index, TStream& Source);
  bool ReadOnly() const { return Stream->ReadOnly(); }
  TReadOnlyReason ReadOnlyReason() const { return Stream->ReadOnlyReason(); }

  std::string FileName;
  std::unique_ptr<TFileStream> Stream;
  std::vector<TIMGEntry> Entries;
  std::string Version;
  int32_t Count = 0;
  TIMGProgress OnProgress;  // optional, for Rebuild
};

class TIMGArchive {
 public:
  TIMGArchive(const std::string& FileName, bool CreateNew);
  ~TIMGArchive();
  TIMGArchive(const TIMGArchive&) = delete;
  TIMGArchive& operator=(const TIMGArchive&) = delete;

  int GetCount() const;
  void GetEntry(int Index, TIMGEntry& Entry) const;
  void ExtractToStream(int Index, TStream& Dest, bool Short = false);
  int64_t DataLength(int Index) const;
  int64_t DataHeld(int Index) const;
  int FindEntry(const std::string& Text, bool IgnoreCase) const;
  void AddFile(const std::string& Name, TStream& Source);
  void Duplicate(int Index);
  void MarkDeleted(int Index);
  void CommitDeletions();
  void Rebuild();
  void Rename(int Index, const std::string& NewName);
  void ReplaceInPlace(int Index, TStream& Source);
  bool ReadOnly() const { return ImgStream->ReadOnly(); }
  TReadOnlyReason ReadOnlyReason() const { return ImgStream->ReadOnlyReason(); }

  std::string FileName;  // the .img file
  std::unique_ptr<TFileStream> DirStream;
  std::unique_ptr<TFileStream> ImgStream;
  std::vector<TIMGEntry> Entries;
  TIMGProgress OnProgress;  // optional, for Rebuild
};

// The .dir path of an .img path: the extension replaced by ".dir".
std::string ImgDirPath(const std::string& ImgPath);
// The .dir file an existing .img file goes with: ImgDirPath, or a file beside
// it whose extension differs only in case (MODELS.IMG with MODELS.DIR).
std::string FindImgDirPath(const std::string& ImgPath);
// True when the file at Path begins with "VER2", the tag of a version-2
// archive (false when it cannot be read).
bool IsImgV2File(const std::string& Path);

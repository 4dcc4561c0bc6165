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

// What the two versions share: the entry list over the data file, whose
// records lie from DirBase on in a directory stream (the data file itself in
// version 2, the .dir file in version 1).
class TIMGArchiveBase {
 public:
  TIMGArchiveBase(const TIMGArchiveBase&) = delete;
  TIMGArchiveBase& operator=(const TIMGArchiveBase&) = delete;

  int GetCount() const;
  void GetEntry(int Index, TIMGEntry& Entry) const;
  // Short: an entry whose data lie partly past the end of the file gives what
  // the file holds of them instead of raising.
  void ExtractToStream(int Index, TStream& Dest, bool Short = false);
  // The bytes ExtractToStream writes, and how many of them the file holds.
  int64_t DataLength(int Index) const;
  int64_t DataHeld(int Index) const;
  int FindEntry(const std::string& Text, bool IgnoreCase) const;
  void MarkDeleted(int Index);
  void Rename(int Index, const std::string& NewName);
  bool ReadOnly() const { return Data_->ReadOnly(); }
  TReadOnlyReason ReadOnlyReason() const { return Data_->ReadOnlyReason(); }

  std::string FileName;
  std::vector<TIMGEntry> Entries;
  TIMGProgress OnProgress;  // optional, for Rebuild

 protected:
  explicit TIMGArchiveBase(const std::string& FileName) : FileName(FileName) {}
  ~TIMGArchiveBase() = default;

  // Called by each version once its files are open.
  void Attach(TFileStream& Data, TFileStream& Dir, int64_t DirBase);
  void WriteRecord(const TIMGEntry& E);
  // The entry's data, for a duplicate.
  void CopyData(int Index, TMemoryStream& Into);
  // Gives E (placed at sector Start) the data of Source.
  void WriteData(const TIMGEntry& E, TStream& Source);
  // Drops the entries marked deleted and numbers the rest; on an archive
  // that is only read, clears the marks and refuses.
  void DropDeleted();
  // After a deletion that could not be written: the entries as they were,
  // none marked.
  void KeepEntries(const std::vector<TIMGEntry>& Was);
  // Before a rebuild: refuses when any entry's data lie past the end.
  void CheckBeforeRebuild();
  // Replaces the entry's data where the new data are smaller; false (and
  // nothing written) where they are not.
  bool ReplaceData(int Index, TStream& Source);
  // Raises when Source is one of the archive's own files.
  void RefuseOwn(TStream& Source) const;

  TFileStream* Data_ = nullptr;
  TFileStream* Dir_ = nullptr;
  int64_t DirBase_ = 0;
};

class TIMGV2Archive : public TIMGArchiveBase {
 public:
  TIMGV2Archive(const std::string& FileName, bool CreateNew);
  ~TIMGV2Archive();

  void AddFile(const std::string& Name, TStream& Source);
  void Duplicate(int Index);
  void CommitDeletions();
  void Rebuild();
  bool ReplaceInPlace(int Index, TStream& Source);

  std::unique_ptr<TFileStream> Stream;
  std::string Version;
  int32_t Count = 0;
};

class TIMGArchive : public TIMGArchiveBase {
 public:
  TIMGArchive(const std::string& FileName, bool CreateNew);
  ~TIMGArchive();

  void AddFile(const std::string& Name, TStream& Source);
  void Duplicate(int Index);
  void CommitDeletions();
  void Rebuild();
  void ReplaceInPlace(int Index, TStream& Source);

  std::unique_ptr<TFileStream> DirStream;
  std::unique_ptr<TFileStream> ImgStream;  // the .img file, named FileName
};

// The .dir path of an .img path: the extension replaced by ".dir".
std::string ImgDirPath(const std::string& ImgPath);
// The .dir file an existing .img file goes with: ImgDirPath, or a file beside
// it whose extension differs only in case (MODELS.IMG with MODELS.DIR).
std::string FindImgDirPath(const std::string& ImgPath);
// True when the file at Path begins with "VER2", the tag of a version-2
// archive (false when it cannot be read).
bool IsImgV2File(const std::string& Path);

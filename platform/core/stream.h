// Byte streams: the abstract stream, a file stream over a descriptor and a
// memory stream. Positions and sizes are 64-bit. Read/Write may be short;
// ReadBuffer/WriteBuffer are exact and raise EReadError/EWriteError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exceptions.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to Count bytes at the position; returns how many were read.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes up to Count bytes at the position; returns how many were written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Returns the new position. Seeking past the end is allowed.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t GetSize();
  // Grows (with zero bytes) or cuts the stream; the position is kept,
  // clamped to the new size.
  virtual void SetSize(int64_t NewSize) = 0;

  int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  // Bytes from the position to the end (0 when past the end).
  int64_t Remaining();

  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);

  // Copies Count bytes from Source's position to this stream's position.
  // Count == 0 copies the whole of Source from its start. Returns the count.
  virtual int64_t CopyFrom(TStream& Source, int64_t Count);

  // Raises EReadError unless at least Count bytes remain. Use it before
  // allocating anything from a size read out of a file.
  void Require(int64_t Count);

  // Little-endian scalars, exact.
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  float ReadF32();
  // Exactly Count bytes; checks Remaining() before allocating.
  std::string ReadString(int64_t Count);
  std::vector<uint8_t> ReadBytes(int64_t Count);

  void WriteU8(uint8_t V) { WriteBuffer(&V, 1); }
  void WriteU16(uint16_t V);
  void WriteU32(uint32_t V);
  void WriteI32(int32_t V) { WriteU32(static_cast<uint32_t>(V)); }
  void WriteI16(int16_t V) { WriteU16(static_cast<uint16_t>(V)); }
  void WriteF32(float V);
  void WriteString(const std::string& S) { WriteBuffer(S.data(), static_cast<int64_t>(S.size())); }
  void WriteZeros(int64_t Count);

 protected:
  // Raise the error of an exact read or write that came up short. Err is the
  // system's error number, 0 when a read met the end of the data.
  [[noreturn]] virtual void ReadFailed(int Err);
  [[noreturn]] virtual void WriteFailed(int Err);
  // The error number of the last Read or Write that came up short.
  virtual int LastError() const { return 0; }
};

// File open modes. fmCreate creates or empties the file; the share flags are
// accepted and ignored (Linux has no share modes).
enum TFileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
  fmNoFollow = 0x10000,  // with fmCreate: fail on a symbolic link instead of following it
  // An advisory lock (flock) held for the stream's life. With fmOpenReadWrite
  // it is exclusive; where the file may not be written (permissions, no write
  // bit at all, read-only media) or another program holds a lock on it, the
  // file opens for reading only, with a shared lock where one can be had, and
  // ReadOnlyReason says why. With fmCreate a file that another program has
  // locked is refused before it is emptied.
  fmLocked = 0x20000,
  fmExclusive = 0x40000,  // with fmCreate: fail when a file of that name exists
};

// Why a stream opened with fmLocked is only read.
enum TReadOnlyReason {
  roWritable,      // opened for writing
  roNoPermission,  // the user may not write the file
  roLocked,        // another program holds a lock on it
};

// The words a status text or message uses for a reason ("" for roWritable).
std::string ReadOnlyText(TReadOnlyReason Why);

// Device and inode of a file; two paths name one file when both agree.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool Valid = false;
  bool operator==(const TFileIdentity& O) const {
    return Valid && O.Valid && Device == O.Device && Inode == O.Inode;
  }
};

// Identity of the file at Path (links followed); Valid false when absent.
TFileIdentity FileIdentityOf(const std::string& Path);
// True when both paths exist and name the same file.
bool SameFile(const std::string& A, const std::string& B);
bool FileExists(const std::string& Path);
int64_t FileSizeOf(const std::string& Path);  // -1 when absent

class TFileStream : public TStream {
 public:
  // Raises EFOpenError (or EFCreateError for fmCreate) on failure.
  TFileStream(const std::string& FileName, unsigned Mode);
  // Takes over the open descriptor Fd, which the stream closes; errors name
  // FileName.
  TFileStream(int Fd, const std::string& FileName);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t NewSize) override;
  int64_t CopyFrom(TStream& Source, int64_t Count) override;

  // Positional access that leaves the position alone.
  int64_t ReadAt(int64_t Pos, void* Buffer, int64_t Count);
  int64_t WriteAt(int64_t Pos, const void* Buffer, int64_t Count);
  // The same, exact: EReadError / EWriteError name the file and the reason.
  void ReadExactAt(int64_t Pos, void* Buffer, int64_t Count);
  void WriteExactAt(int64_t Pos, const void* Buffer, int64_t Count);

  const std::string& FileName() const { return FileName_; }
  // Errors name this file instead (a temporary file that is to become it).
  void SetErrorName(const std::string& Name) { ErrorName_ = Name; }
  int Handle() const { return Fd_; }
  TFileIdentity Identity() const;

  // Opened for reading only: writes fail. See fmLocked.
  bool ReadOnly() const { return ReadOnly_ != roWritable; }
  TReadOnlyReason ReadOnlyReason() const { return ReadOnly_; }
  // Raises EWriteError, naming the file and the reason, when it is only read.
  void CheckWritable() const;
  // From now on the stream is only read (its lock becomes shared), as when a
  // file that belongs with this one may not be written.
  void KeepReadOnly(TReadOnlyReason Why);

 protected:
  [[noreturn]] void ReadFailed(int Err) override;
  [[noreturn]] void WriteFailed(int Err) override;
  int LastError() const override { return LastError_; }

 private:
  void OpenLocked(unsigned Mode);
  const std::string& ErrorName() const { return ErrorName_.empty() ? FileName_ : ErrorName_; }

  std::string FileName_;
  std::string ErrorName_;
  int Fd_ = -1;
  int64_t Pos_ = 0;
  int LastError_ = 0;  // errno of the last short ReadAt or WriteAt, 0 at the end of the file
  TReadOnlyReason ReadOnly_ = roWritable;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> Data) : Data_(std::move(Data)) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(Data_.size()); }
  void SetSize(int64_t NewSize) override;

  uint8_t* Memory() { return Data_.data(); }
  const uint8_t* Memory() const { return Data_.data(); }
  std::vector<uint8_t>& Bytes() { return Data_; }
  const std::vector<uint8_t>& Bytes() const { return Data_; }
  void Clear();

  void LoadFromStream(TStream& Source);  // whole stream, from its start
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& Dest);
  void SaveToFile(const std::string& FileName);

 private:
  std::vector<uint8_t> Data_;
  int64_t Pos_ = 0;
};

/*
 * TStream turns each subclass's partial Read and Write into exact ReadBuffer and WriteBuffer calls
 * that raise through ReadFailed and WriteFailed; TFileStream overrides these so its errors name
 * the file and the system's reason. TFileStream keeps its own position and uses pread and pwrite,
 * so stream reads and the positioned ReadAt and WriteAt share one descriptor without seeking it.
 * Its locked mode takes an flock and falls back to a read-only descriptor when writing is refused
 * or another holder has the lock. TMemoryStream keeps its bytes in a vector that grows when a
 * write goes past the end.
 */
#include "stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "savefile.h"

namespace {

// Largest buffer a buffered copy uses; a smaller count gets a buffer of just that size.
constexpr int64_t kCopyChunk = 1 << 20;

std::string ErrnoText(int Err) { return std::strerror(Err); }

// Errors of open(2) that mean "you may not write this file".
bool WriteRefused(int Err) { return Err == EACCES || Err == EPERM || Err == EROFS || Err == ETXTBSY; }

// A non-blocking flock; false only when another holder stands in the way
// (a file system without locks counts as lockable: nothing can be had there).
bool TryLock(int Fd, int How) {
  // EINTR retries; any error other than EWOULDBLOCK, such as a file system without locks, returns
  // true.
  for (;;) {
    if (::flock(Fd, How | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
}

// The position a seek moves to; before the start is an error.
template <class TSize>
int64_t SeekTarget(int64_t Pos, int64_t Offset, TSeekOrigin Origin, TSize Size) {
  // Size is called only for soEnd. Example: Pos 10, Offset -4, soCurrent gives 6; Size 100, Offset
  // -120, soEnd gives -20 and raises.
  int64_t Base = Origin == soCurrent ? Pos : (Origin == soEnd ? Size() : 0);
  int64_t NewPos = Base + Offset;
  if (NewPos < 0) throw EStreamError("Stream seek error");
  return NewPos;
}

}  // namespace

// Known errors get plain words with the system text in brackets; any other error gives the system
// text alone.
std::string SystemReason(int Err) {
  const char* Words = nullptr;
  switch (Err) {
    // Err 0 comes from a write that returned no bytes without setting errno, so there is no system
    // text to add.
    case 0: return "the system took none of the bytes";
    case ENOSPC: Words = "the disk is full"; break;
    case EDQUOT: Words = "your disk quota is used up"; break;
    case EFBIG: Words = "the file would grow past the largest size allowed here"; break;
    case EIO: Words = "the disk or device reported a fault"; break;
    case EROFS: Words = "the disk is mounted read-only"; break;
    case EACCES:
    case EPERM: Words = "you may not write to it"; break;
    case EBADF: Words = "it is open for reading only"; break;
    case ENXIO:
    case ENODEV: Words = "the disk or device is gone"; break;
    case ESTALE: Words = "the network share lost the file"; break;
    default: return ErrnoText(Err);
  }
  return std::string(Words) + " (" + ErrnoText(Err) + ")";
}

// ---- TStream

void TStream::ReadFailed(int) { throw EReadError(); }
// The base streams have no file to name, so these messages are general.
void TStream::WriteFailed(int) { throw EWriteError(); }

// Finds the size by seeking to the end and back, so the position is kept.
int64_t TStream::GetSize() {
  int64_t Pos = Seek(0, soCurrent);
  int64_t End = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return End;
}

// Clamped because a seek may leave the position past the end.
int64_t TStream::Remaining() {
  int64_t Left = GetSize() - GetPosition();
  return Left > 0 ? Left : 0;
}

// Checked before a buffer is made, so a huge or negative count from damaged data fails as a short
// read instead of as a huge allocation.
void TStream::Require(int64_t Count) {
  if (Count < 0 || Remaining() < Count) ReadFailed(0);
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    int64_t N = Read(P, Count);
    // A Read of 0 or fewer bytes ends the data; LastError says whether that was the end (0) or a
    // system error.
    if (N <= 0) ReadFailed(LastError());
    P += N;
    Count -= N;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  auto* P = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    int64_t N = Write(P, Count);
    if (N <= 0) WriteFailed(LastError());
    P += N;
    Count -= N;
  }
}

// Count 0 means the whole source from its start; the result is the number of bytes copied.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  int64_t Result = Count;
  std::vector<uint8_t> Buf(static_cast<size_t>(std::min(Count, kCopyChunk)));
  while (Count > 0) {
    int64_t N = std::min<int64_t>(Count, static_cast<int64_t>(Buf.size()));
    Source.ReadBuffer(Buf.data(), N);
    WriteBuffer(Buf.data(), N);
    Count -= N;
  }
  return Result;
}

uint8_t TStream::ReadU8() {
  uint8_t V;
  ReadBuffer(&V, 1);
  return V;
}

uint16_t TStream::ReadU16() {
  uint8_t B[2];
  ReadBuffer(B, 2);
  return TByteView(B, 2).U16(0);
}

uint32_t TStream::ReadU32() {
  uint8_t B[4];
  ReadBuffer(B, 4);
  return TByteView(B, 4).U32(0);
}

float TStream::ReadF32() {
  uint8_t B[4];
  ReadBuffer(B, 4);
  return TByteView(B, 4).F32(0);
}

std::string TStream::ReadString(int64_t Count) {
  Require(Count);
  std::string S(static_cast<size_t>(Count), '\0');
  ReadBuffer(S.data(), Count);
  return S;
}

std::vector<uint8_t> TStream::ReadBytes(int64_t Count) {
  Require(Count);
  std::vector<uint8_t> V(static_cast<size_t>(Count));
  ReadBuffer(V.data(), Count);
  return V;
}

void TStream::WriteU16(uint16_t V) {
  uint8_t B[2];
  PutU16(B, V);
  WriteBuffer(B, 2);
}

void TStream::WriteU32(uint32_t V) {
  uint8_t B[4];
  PutU32(B, V);
  WriteBuffer(B, 4);
}

void TStream::WriteF32(float V) {
  uint8_t B[4];
  PutF32(B, V);
  WriteBuffer(B, 4);
}

// Written in pieces from one static block of zeros, so no buffer of Count bytes is made.
void TStream::WriteZeros(int64_t Count) {
  static const uint8_t Zeros[4096] = {};
  while (Count > 0) {
    int64_t N = std::min<int64_t>(Count, sizeof(Zeros));
    WriteBuffer(Zeros, N);
    Count -= N;
  }
}

// ---- file identity

TFileIdentity FileIdentityOf(const std::string& Path) {
  // stat follows symbolic links, so a link and its target give the same device and inode; Valid
  // stays false when stat fails.
  TFileIdentity Id;
  struct stat St;
  if (::stat(Path.c_str(), &St) == 0) {
    Id.Device = St.st_dev;
    Id.Inode = St.st_ino;
    Id.Valid = true;
  }
  return Id;
}

bool SameFile(const std::string& A, const std::string& B) {
  return FileIdentityOf(A) == FileIdentityOf(B);
}

// True only for a regular file after links are followed; a folder or device gives false.
bool FileExists(const std::string& Path) {
  struct stat St;
  return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

int64_t FileSizeOf(const std::string& Path) {
  struct stat St;
  if (::stat(Path.c_str(), &St) != 0) return -1;
  return St.st_size;
}

// roWritable has no reason to give and yields "".
std::string ReadOnlyText(TReadOnlyReason Why) {
  switch (Why) {
    case roNoPermission: return "you may not write to it";
    case roLocked: return "another program holds a lock on it";
    default: return std::string();
  }
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& FileName, unsigned Mode) : FileName_(FileName) {
  if (Mode & fmLocked) {
    OpenLocked(Mode);
    return;
  }
  // fmCreate lives in the high byte; the file is emptied as it opens, and fmExclusive makes an
  // existing file an error.
  if ((Mode & 0xFF00) == fmCreate) {
    int NoFollow = (Mode & fmNoFollow) ? O_NOFOLLOW : 0;
    int Excl = (Mode & fmExclusive) ? O_EXCL : 0;
    Fd_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | NoFollow | Excl, 0666);
    if (Fd_ < 0) throw EFCreateError(FileName, ErrnoText(errno));
    return;
  }
  int Flags = O_CLOEXEC;
  // The low two bits choose the access; any other value reads.
  switch (Mode & 0x3) {
    case fmOpenWrite: Flags |= O_WRONLY; break;
    case fmOpenReadWrite: Flags |= O_RDWR; break;
    default: Flags |= O_RDONLY; break;
  }
  Fd_ = ::open(FileName.c_str(), Flags);
  if (Fd_ < 0) throw EFOpenError(FileName, ErrnoText(errno));
  struct stat St;
  // Opening a folder read-only succeeds, so a folder is caught by fstat afterwards.
  if (::fstat(Fd_, &St) == 0 && S_ISDIR(St.st_mode)) {
    ::close(Fd_);
    Fd_ = -1;
    throw EFOpenError(FileName, ErrnoText(EISDIR));
  }
}

TFileStream::TFileStream(int Fd, const std::string& FileName) : FileName_(FileName), Fd_(Fd) {}

void TFileStream::OpenLocked(unsigned Mode) {
  const char* Name = FileName_.c_str();
  if ((Mode & 0xFF00) == fmCreate) {
    // Locked first, emptied after: a file another program works on stays whole.
    int NoFollow = (Mode & fmNoFollow) ? O_NOFOLLOW : 0;
    Fd_ = ::open(Name, O_RDWR | O_CREAT | O_CLOEXEC | NoFollow, 0666);
    if (Fd_ < 0) throw EFCreateError(FileName_, ErrnoText(errno));
    // When another holder has the lock the file is closed before it is emptied.
    if (!TryLock(Fd_, LOCK_EX)) {
      ::close(Fd_);
      Fd_ = -1;
      throw EFCreateError(FileName_, "Another program (or another tab of Delvane) holds a lock on it.");
    }
    if (::ftruncate(Fd_, 0) != 0) {
      int Err = errno;
      ::close(Fd_);
      Fd_ = -1;
      throw EFCreateError(FileName_, ErrnoText(Err));
    }
    return;
  }
  auto OpenRead = [&] {
    Fd_ = ::open(Name, O_RDONLY | O_CLOEXEC);
    if (Fd_ < 0) throw EFOpenError(FileName_, ErrnoText(errno));
  };
  struct stat St;
  // stat follows symbolic links, as the open below does.
  if (::stat(Name, &St) != 0) throw EFOpenError(FileName_, ErrnoText(errno));
  if (S_ISDIR(St.st_mode)) throw EFOpenError(FileName_, ErrnoText(EISDIR));
  if ((St.st_mode & 0222) == 0) {
    // No write bit at all: the owner marked it read-only, which root heeds too.
    OpenRead();
    ReadOnly_ = roNoPermission;
  } else {
    Fd_ = ::open(Name, O_RDWR | O_CLOEXEC);
    if (Fd_ < 0) {
      // Only refusals of permission fall back to reading; a missing file or any other error
      // raises.
      if (!WriteRefused(errno)) throw EFOpenError(FileName_, ErrnoText(errno));
      OpenRead();
      ReadOnly_ = roNoPermission;
    }
  }
  if (!ReadOnly()) {
    if (TryLock(Fd_, LOCK_EX)) return;
    // Someone else holds a lock: this stream only reads, through a read-only
    // descriptor so that no write can slip through.
    int Rw = Fd_;
    Fd_ = -1;
    // Someone else holds a lock: this stream only reads, through a read-only descriptor so that no
    // write can slip through.
    OpenRead();
    ::close(Rw);
    ReadOnly_ = roLocked;
  }
  // The result is ignored: when another program holds an exclusive lock, the stream reads without
  // one.
  TryLock(Fd_, LOCK_SH);
}

// A stream already read-only keeps its first reason.
void TFileStream::KeepReadOnly(TReadOnlyReason Why) {
  if (ReadOnly() || Why == roWritable) return;
  ReadOnly_ = Why;
  TryLock(Fd_, LOCK_SH);  // converts an exclusive lock
}

void TFileStream::CheckWritable() const {
  if (ReadOnly()) throw EWriteError("\"" + ErrorName() + "\" is open for reading only: " + ReadOnlyText(ReadOnly_));
}

TFileStream::~TFileStream() {
  if (Fd_ >= 0) ::close(Fd_);
}

// Stops at the end of the file (LastError_ 0) or at an error (LastError_ its errno). Example: a
// 100-byte file, ReadAt(90, Buf, 20) returns 10 with LastError_ 0.
int64_t TFileStream::ReadAt(int64_t Pos, void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  LastError_ = 0;
  while (Done < Count) {
    ssize_t N = ::pread(Fd_, P + Done, static_cast<size_t>(Count - Done), Pos + Done);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) LastError_ = errno;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::WriteAt(int64_t Pos, const void* Buffer, int64_t Count) {
  // Set before the read-only check, so a refused write reports EBADF, which SystemReason gives as
  // "open for reading only".
  LastError_ = EBADF;
  if (ReadOnly()) return 0;
  auto* P = static_cast<const uint8_t*>(Buffer);
  int64_t Done = 0;
  LastError_ = 0;
  while (Done < Count) {
    ssize_t N = ::pwrite(Fd_, P + Done, static_cast<size_t>(Count - Done), Pos + Done);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) LastError_ = errno;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

void TFileStream::ReadExactAt(int64_t Pos, void* Buffer, int64_t Count) {
  if (Count > 0 && ReadAt(Pos, Buffer, Count) != Count) ReadFailed(LastError_);
}

void TFileStream::WriteExactAt(int64_t Pos, const void* Buffer, int64_t Count) {
  if (Count <= 0) return;
  // Checked first so a read-only stream gets the message with its reason rather than a system
  // error.
  CheckWritable();
  if (WriteAt(Pos, Buffer, Count) != Count) WriteFailed(LastError_);
}

void TFileStream::ReadFailed(int Err) { throw EReadError(ErrorName(), Err); }
void TFileStream::WriteFailed(int Err) {
  // CheckWritable raises here for a read-only stream, so a WriteBuffer refused by WriteAt gives
  // that reason.
  if (ReadOnly()) CheckWritable();
  throw EWriteError(ErrorName(), Err);
}

// The position moves by the bytes actually read, so after a short read it stands just past the
// last byte.
int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  int64_t N = ReadAt(Pos_, Buffer, Count);
  Pos_ += N;
  return N;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  int64_t N = WriteAt(Pos_, Buffer, Count);
  Pos_ += N;
  return N;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // A seek may go past the end; a later write there leaves a gap that reads as zeros.
  Pos_ = SeekTarget(Pos_, Offset, Origin, [this] { return GetSize(); });
  return Pos_;
}

int64_t TFileStream::GetSize() {
  struct stat St;
  // Taken from fstat rather than by seeking, so it does not touch Pos_.
  if (::fstat(Fd_, &St) != 0) throw EReadError(ErrorName(), errno);
  return St.st_size;
}

void TFileStream::SetSize(int64_t NewSize) {
  CheckWritable();
  if (NewSize < 0) throw EWriteError("\"" + ErrorName() + "\" cannot take a negative size");
  if (::ftruncate(Fd_, NewSize) != 0) WriteFailed(errno);
  // A position past the new end is moved back to it.
  if (Pos_ > NewSize) Pos_ = NewSize;
}

int64_t TFileStream::CopyFrom(TStream& Source, int64_t Count) {
  auto* Src = dynamic_cast<TFileStream*>(&Source);
  // Other sources, a copy within this stream and read-only streams take the buffered path; there
  // the read-only stream's write raises its reason.
  if (Src == nullptr || Src == this || ReadOnly()) return TStream::CopyFrom(Source, Count);
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  // In-kernel copy; falls back to buffered copy where the kernel refuses,
  // which includes overlapping ranges of one file (EINVAL), so no identity
  // check (two fstat calls per copy) is needed here.
  int64_t Result = Count;
  while (Count > 0) {
    loff_t InPos = Src->Pos_, OutPos = Pos_;
    // Each call copies at most 1 GiB; the kernel moves only the local copies of the offsets, and
    // the streams' positions advance by N below.
    ssize_t N = ::copy_file_range(Src->Fd_, &InPos, Fd_, &OutPos, static_cast<size_t>(std::min(Count, int64_t(1) << 30)), 0);
    if (N < 0 && errno == EINTR) continue;
    // Bytes already copied in the kernel count. Example: Count 10 MiB, 4 MiB copied, then a
    // failure: the buffered copy does the remaining 6 MiB from the advanced positions.
    if (N < 0) return Result - Count + TStream::CopyFrom(Source, Count);
    // The source ended before Count bytes: an EReadError naming the source, as a file cut short.
    if (N == 0) Src->ReadFailed(0);
    Src->Pos_ += N;
    Pos_ += N;
    Count -= N;
  }
  return Result;
}

TFileIdentity TFileStream::Identity() const {
  TFileIdentity Id;
  struct stat St;
  if (::fstat(Fd_, &St) == 0) {
    Id.Device = St.st_dev;
    Id.Inode = St.st_ino;
    Id.Valid = true;
  }
  return Id;
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  // Reads up to the end; at or past the end it returns 0.
  int64_t Size = GetSize();
  if (Count <= 0 || Pos_ >= Size) return 0;
  int64_t N = std::min(Count, Size - Pos_);
  std::memcpy(Buffer, Data_.data() + Pos_, static_cast<size_t>(N));
  Pos_ += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // A write past the end grows the vector, and resize fills any gap with zeros. Example: size 10,
  // Pos_ 20, Count 5 gives size 25 with bytes 10 to 19 zero.
  if (Pos_ + Count > GetSize()) Data_.resize(static_cast<size_t>(Pos_ + Count));
  std::memcpy(Data_.data() + Pos_, Buffer, static_cast<size_t>(Count));
  Pos_ += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  Pos_ = SeekTarget(Pos_, Offset, Origin, [this] { return GetSize(); });
  return Pos_;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EWriteError();
  Data_.resize(static_cast<size_t>(NewSize));
  if (Pos_ > NewSize) Pos_ = NewSize;
}

void TMemoryStream::Clear() {
  Data_.clear();
  // Asks the vector to give its memory back as well as emptying it.
  Data_.shrink_to_fit();
  Pos_ = 0;
}

// Read into a new vector first, so a failed read leaves the old bytes and position as they were.
void TMemoryStream::LoadFromStream(TStream& Source) {
  Source.SetPosition(0);
  int64_t Size = Source.GetSize();
  std::vector<uint8_t> NewData(static_cast<size_t>(Size));
  Source.ReadBuffer(NewData.data(), Size);
  Data_ = std::move(NewData);
  Pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(F);
}

void TMemoryStream::SaveToStream(TStream& Dest) { Dest.WriteBuffer(Data_.data(), GetSize()); }

// Goes through SaveFileWhole, so a failed save leaves a file that was there as it was.
void TMemoryStream::SaveToFile(const std::string& FileName) { SaveFileWhole(FileName, Data_.data(), GetSize()); }

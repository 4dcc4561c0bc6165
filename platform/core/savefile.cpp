#include "savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "filehandle.h"
#include "stream.h"

namespace {

const char* const kLinkRefused = "A symbolic link of that name is in the folder; it is left alone.";
const char* const kMadeMeanwhile =
    "Another program made a file of that name while this one was written; that file is left alone.";

// Files without a name get one through /proc, where it is mounted.
bool CanNameUnnamed() {
  static const bool Ok = ::access("/proc/self/fd", X_OK) == 0;
  return Ok;
}

std::string ProcPath(int Fd) { return "/proc/self/fd/" + std::to_string(Fd); }

// Links the open file Fd under Name; false with errno set when it cannot.
// Where the process may link a descriptor itself (AT_EMPTY_PATH wants a
// capability most users lack) that skips the walk through /proc.
bool LinkOpenFile(int Fd, const std::string& Name) {
  static std::atomic<bool> Direct{true};
  if (Direct.load(std::memory_order_relaxed)) {
    if (::linkat(Fd, "", AT_FDCWD, Name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
  }
  if (::linkat(AT_FDCWD, ProcPath(Fd).c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  Direct.store(false, std::memory_order_relaxed);
  return true;
}

// Dir is the folder with its closing "/".
std::string TempName(const std::string& Dir, const std::string& Base) {
  static std::atomic<unsigned> Counter{0};
  return Dir + ".~" + Base.substr(0, 200) + "." + std::to_string(::getpid()) + "." + std::to_string(++Counter);
}

// A new file without a name in Dir; not valid where the file system makes none.
TFileHandle OpenUnnamed(const std::string& Dir, mode_t Mode) {
  if (!CanNameUnnamed()) return TFileHandle();
  return TFileHandle(::open(Dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, Mode));
}

// A temporary name that Make creates or links the file under: Make says
// whether that worked (errno set when not); a name already taken moves on
// to the next one.
template <class TMake>
std::string ExclusiveName(const std::string& Target, const std::string& Dir, const std::string& Base, TMake Make) {
  for (int Try = 0;; ++Try) {
    std::string Temp = TempName(Dir, Base);
    if (Make(Temp)) return Temp;
    if (errno != EEXIST || Try >= 100) throw EFCreateError(Target, std::strerror(errno));
  }
}

// The permission bits, owner and group of the file Old describes, given to
// the open file Fd; false when the bits cannot be set.
bool TakeOverMode(int Fd, const struct stat& Old) {
  if (::fchown(Fd, Old.st_uid, Old.st_gid) != 0 && ::fchown(Fd, static_cast<uid_t>(-1), Old.st_gid) != 0) {
    // Owned by us, as any file we create: nothing more to keep.
  }
  return ::fchmod(Fd, Old.st_mode & 07777) == 0;
}

void WriteInto(const std::string& FileName, const std::function<void(TFileStream&)>& Fill) {
  TFileHandle Fd(::open(FileName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!Fd.Valid()) throw EFCreateError(FileName, std::strerror(errno));
  TFileStream Out(Fd.Release(), FileName);
  Fill(Out);
}

}  // namespace

void SaveFileWhole(const std::string& FileName, const void* Data, int64_t Size) {
  SaveFileWhole(FileName, [Data, Size](TFileStream& Out) { Out.WriteBuffer(Data, Size); });
}

void SaveFileWhole(const std::string& FileName, const std::function<void(TFileStream&)>& Fill) {
  struct stat Old;
  const bool Exists = ::lstat(FileName.c_str(), &Old) == 0;
  if (Exists) {
    if (S_ISLNK(Old.st_mode)) throw EFCreateError(FileName, kLinkRefused);
    if (S_ISDIR(Old.st_mode)) throw EFCreateError(FileName, std::strerror(EISDIR));
    if (!S_ISREG(Old.st_mode)) return WriteInto(FileName, Fill);
    if (::faccessat(AT_FDCWD, FileName.c_str(), W_OK, AT_EACCESS) != 0)
      throw EFCreateError(FileName, std::strerror(errno));
  }
  const size_t Slash = FileName.find_last_of('/');
  const std::string Dir = Slash == std::string::npos ? std::string("./") : FileName.substr(0, Slash + 1);
  const std::string Base = FileName.substr(Slash == std::string::npos ? 0 : Slash + 1);
  // A replacement is its owner's alone until it has the old file's mode.
  const mode_t Mode = Exists ? 0600 : 0666;
  std::string Temp;  // the temporary file's name, while it has one
  TFileHandle Fd = OpenUnnamed(Dir, Mode);
  if (!Fd.Valid())
    Temp = ExclusiveName(FileName, Dir, Base, [&](const std::string& Name) {
      Fd.Reset(::open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode));
      return Fd.Valid();
    });
  try {
    if (Exists && !TakeOverMode(Fd.Get(), Old))
      throw EFCreateError(FileName, std::string("Its permissions cannot be kept: ") + std::strerror(errno));
    TFileStream Out(Fd.Release(), FileName);
    Fill(Out);
    if (!Exists && Temp.empty()) {
      if (!LinkOpenFile(Out.Handle(), FileName))
        throw EFCreateError(FileName, errno == EEXIST ? kMadeMeanwhile : std::strerror(errno));
      return;
    }
    if (::fdatasync(Out.Handle()) != 0) throw EWriteError(FileName, errno);
    // A name cannot be linked over another: the whole file gets a name of
    // its own first, which the rename then moves.
    if (Temp.empty())
      Temp = ExclusiveName(FileName, Dir, Base, [&](const std::string& Name) {
        return LinkOpenFile(Out.Handle(), Name);
      });
    if (::rename(Temp.c_str(), FileName.c_str()) != 0) throw EFCreateError(FileName, std::strerror(errno));
  } catch (...) {
    if (!Temp.empty()) ::unlink(Temp.c_str());
    throw;
  }
}

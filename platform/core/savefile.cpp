#include "savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "stream.h"

namespace fs = std::filesystem;

namespace {

bool WriteAll(int Fd, const uint8_t* P, int64_t N) {
  while (N > 0) {
    const ssize_t W = ::write(Fd, P, static_cast<size_t>(std::min<int64_t>(N, 1 << 30)));
    if (W < 0 && errno == EINTR) continue;
    if (W <= 0) {
      if (W == 0) errno = EIO;
      return false;
    }
    P += W;
    N -= W;
  }
  return true;
}

}  // namespace

bool TakeOverMode(int Fd, const struct stat& Old) {
  if (::fchown(Fd, Old.st_uid, Old.st_gid) != 0 && ::fchown(Fd, static_cast<uid_t>(-1), Old.st_gid) != 0) {
    // Owned by us, as any file we create: nothing more to keep.
  }
  return ::fchmod(Fd, Old.st_mode & 07777) == 0;
}

std::string ResolveLinks(const std::string& FileName) {
  fs::path P(FileName);
  std::error_code Ec;
  for (int I = 0; I < 40; ++I) {
    if (!fs::is_symlink(fs::symlink_status(P, Ec))) break;
    fs::path L = fs::read_symlink(P, Ec);
    if (Ec) break;
    P = L.is_absolute() ? L : P.parent_path() / L;
  }
  return P.string();
}

void SaveFileWhole(const std::string& FileName, const void* Data, int64_t Size) {
  const fs::path Target(ResolveLinks(FileName));
  struct stat Old;
  const bool Exists = ::stat(Target.c_str(), &Old) == 0;
  if (Exists && !S_ISREG(Old.st_mode)) {
    // Not a plain file (a directory fails here; a device is written as such).
    TFileStream F(FileName, fmCreate);
    F.WriteBuffer(Data, Size);
    return;
  }
  // A file that may not be written is refused as a plain create would refuse it.
  if (Exists && ::access(Target.c_str(), W_OK) != 0) throw EFCreateError(FileName, std::strerror(errno));

  fs::path Dir = Target.parent_path();
  if (Dir.empty()) Dir = ".";
  const std::string Base = Target.filename().string().substr(0, 200);
  static std::atomic<unsigned> Counter{0};
  std::string Temp;
  int Fd = -1;
  for (int Try = 0; Fd < 0; ++Try) {
    Temp = (Dir / (".~" + Base + "." + std::to_string(::getpid()) + "." + std::to_string(++Counter))).string();
    Fd = ::open(Temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (Fd < 0 && (errno != EEXIST || Try >= 100)) throw EFCreateError(FileName, std::strerror(errno));
  }
  auto Fail = [&](bool Write) {
    const int Err = errno;
    if (Fd >= 0) ::close(Fd);
    ::unlink(Temp.c_str());
    if (Write) throw EWriteError(FileName, Err);
    throw EFCreateError(FileName, std::strerror(Err));
  };
  if (Exists && !TakeOverMode(Fd, Old)) Fail(false);
  if (!WriteAll(Fd, static_cast<const uint8_t*>(Data), Size) || ::fsync(Fd) != 0) Fail(true);
  const int Closed = ::close(Fd);
  Fd = -1;
  if (Closed != 0) Fail(true);
  if (::rename(Temp.c_str(), Target.c_str()) != 0) Fail(false);
}

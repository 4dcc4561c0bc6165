#include "entryname.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "inifile.h"
#include "savefile.h"
#include "stream.h"

bool IsPlainFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  return Name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string PathInFolder(const std::string& Folder, const std::string& Name) {
  if (!IsPlainFileName(Name)) return std::string();
  if (!Folder.empty() && Folder.back() == '/') return Folder + Name;
  return Folder + "/" + Name;
}

std::string Latin1ToUtf8(const std::string& Latin1) {
  std::string R;
  R.reserve(Latin1.size());
  for (char Ch : Latin1) {
    auto C = static_cast<unsigned char>(Ch);
    if (C < 0x80) {
      R += Ch;
    } else {
      R += static_cast<char>(0xC0 | (C >> 6));
      R += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return R;
}

bool Utf8ToLatin1(const std::string& Utf8, std::string& Latin1, size_t* BadAt) {
  std::string R;
  R.reserve(Utf8.size());
  auto Bad = [BadAt](size_t At) {
    if (BadAt) *BadAt = At;
    return false;
  };
  for (size_t I = 0; I < Utf8.size(); ++I) {
    auto C = static_cast<unsigned char>(Utf8[I]);
    if (C < 0x80) {
      R += static_cast<char>(C);
      continue;
    }
    // Only the two-byte forms of U+0080 to U+00FF fit in Latin-1.
    if ((C != 0xC2 && C != 0xC3) || I + 1 >= Utf8.size()) return Bad(I);
    auto D = static_cast<unsigned char>(Utf8[I + 1]);
    if ((D & 0xC0) != 0x80) return Bad(I);
    R += static_cast<char>(((C & 0x1F) << 6) | (D & 0x3F));
    ++I;
  }
  Latin1 = std::move(R);
  return true;
}

std::string UniqueFileName(const std::string& Name, std::set<std::string>& Taken) {
  // Names that differ only in case are one name to the games (and to some
  // file systems the files are copied to).
  if (Taken.insert(ini::LowerAscii(Name)).second) return Name;
  size_t Dot = Name.find_last_of('.');
  if (Dot == 0 || Dot == std::string::npos) Dot = Name.size();
  const std::string Base = Name.substr(0, Dot), Ext = Name.substr(Dot);
  for (unsigned K = 2;; ++K) {
    std::string Candidate = Base + " (" + std::to_string(K) + ")" + Ext;
    if (Taken.count(ini::LowerAscii(Candidate))) continue;
    Taken.insert(ini::LowerAscii(Candidate));
    return Candidate;
  }
}

void WriteWholeFile(const std::string& Path, const std::function<void(TFileStream&)>& Fill) {
  struct stat St;
  const bool Exists = ::lstat(Path.c_str(), &St) == 0;
  if (Exists && S_ISLNK(St.st_mode))
    throw EFCreateError(Path, "A symbolic link of that name is in the folder; it is left alone.");
  const size_t Slash = Path.find_last_of('/');
  const std::string Dir = Slash == std::string::npos ? std::string(".") : Path.substr(0, Slash);
  const std::string Base = Path.substr(Slash == std::string::npos ? 0 : Slash + 1).substr(0, 200);
  static std::atomic<unsigned> Counter{0};
  std::unique_ptr<TFileStream> Out;
  std::string Temp;
  for (int Try = 0; !Out; ++Try) {
    Temp = Dir + "/.~" + Base + "." + std::to_string(::getpid()) + "." + std::to_string(++Counter);
    try {
      Out = std::make_unique<TFileStream>(Temp, fmCreate | fmNoFollow | fmExclusive);
    } catch (const EFCreateError& E) {
      struct stat T;
      if (::lstat(Temp.c_str(), &T) == 0 && Try < 100) continue;  // the name is taken: the next one
      // The same reason, said of the file that was asked for.
      const std::string M = E.what();
      const size_t Cut = M.find("\". ");
      throw EFCreateError(Path, Cut == std::string::npos ? M : M.substr(Cut + 3));
    }
  }
  try {
    if (Exists && S_ISREG(St.st_mode) && !TakeOverMode(Out->Handle(), St))
      throw EFCreateError(Path, std::string("Its permissions cannot be kept: ") + std::strerror(errno));
    Out->SetErrorName(Path);
    Fill(*Out);
  } catch (...) {
    Out.reset();
    ::unlink(Temp.c_str());
    throw;
  }
  Out.reset();
  if (::rename(Temp.c_str(), Path.c_str()) != 0) {
    const int Err = errno;
    ::unlink(Temp.c_str());
    throw EFCreateError(Path, std::strerror(Err));
  }
}

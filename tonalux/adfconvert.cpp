#include "adfconvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "savefile.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

std::string Reason(int Err, const std::string& Fallback) {
  return Err != 0 ? SystemReason(Err) : Fallback;
}

// A temporary file beside the target, removed unless committed.
class TTempOutput {
 public:
  explicit TTempOutput(const fs::path& Target) : Target_(Target) {
    fs::path Dir = Target.parent_path();
    if (Dir.empty()) Dir = ".";
    std::string Tmpl = (Dir / ("." + Target.filename().string() + ".XXXXXX")).string();
    int Fd = ::mkstemp(Tmpl.data());
    if (Fd < 0) throw EFCreateError(Target.string(), std::strerror(errno));
    Temp_ = Tmpl;
    // Keep the mode of a file being replaced; a new file gets the usual one,
    // less the process's umask.
    struct stat St;
    mode_t Mode;
    if (::stat(Target.c_str(), &St) == 0) {
      Mode = St.st_mode & 07777;
    } else {
      const mode_t Mask = ::umask(0);
      ::umask(Mask);
      Mode = 0666 & ~Mask;
    }
    // Opened again with owner rights first (the umask applies to mkstemp
    // too), the final mode set after: a mode without write rights must not
    // keep us from writing.
    ::fchmod(Fd, 0600);
    try {
      Stream_ = std::make_unique<TFileStream>(Temp_, fmOpenReadWrite);
    } catch (...) {
      ::close(Fd);
      ::unlink(Temp_.c_str());
      throw;
    }
    ::fchmod(Fd, Mode);
    ::close(Fd);
  }
  ~TTempOutput() {
    Stream_.reset();
    if (!Committed_) ::unlink(Temp_.c_str());
  }
  TTempOutput(const TTempOutput&) = delete;
  TTempOutput& operator=(const TTempOutput&) = delete;

  TFileStream& Stream() { return *Stream_; }

  void Commit() {
    int Fd = Stream_->Handle();
    if (::close(::dup(Fd)) != 0) throw EWriteError("Cannot write file " + Quoted(Target_.string()) + ": " + std::strerror(errno));
    Stream_.reset();
    if (::rename(Temp_.c_str(), Target_.c_str()) != 0)
      throw EFCreateError(Target_.string(), std::strerror(errno));
    Committed_ = true;
  }

 private:
  fs::path Target_;
  std::string Temp_;
  std::unique_ptr<TFileStream> Stream_;
  bool Committed_ = false;
};

}  // namespace

void XorAdfBytes(uint8_t* Data, size_t N) {
  constexpr uint64_t Key = 0x2222222222222222ull;
  size_t I = 0;
  for (; I + 32 <= N; I += 32) {
    uint64_t W[4];
    std::memcpy(W, Data + I, 32);
    W[0] ^= Key;
    W[1] ^= Key;
    W[2] ^= Key;
    W[3] ^= Key;
    std::memcpy(Data + I, W, 32);
  }
  for (; I < N; ++I) Data[I] ^= kAdfKey;
}

int64_t XorCopy(TStream& In, TStream& Out, int64_t Count, const std::string& InName,
                const std::string& OutName) {
  if (Count <= 0) return 0;
  const int64_t BufSize = std::min(Count, kAdfChunk);
  std::unique_ptr<uint8_t[]> Buf(new uint8_t[static_cast<size_t>(BufSize)]);
  int64_t Done = 0;
  while (Done < Count) {
    const int64_t Want = std::min(BufSize, Count - Done);
    int64_t Got = 0;
    while (Got < Want) {
      errno = 0;
      int64_t N = In.Read(Buf.get() + Got, Want - Got);
      if (N <= 0)
        throw EReadError("Cannot read file " + Quoted(InName) + ": " +
                         Reason(errno, "it ended after " + std::to_string(Done + Got) + " of " +
                                           std::to_string(Count) + " bytes"));
      Got += N;
    }
    XorAdfBytes(Buf.get(), static_cast<size_t>(Want));
    int64_t Put = 0;
    while (Put < Want) {
      errno = 0;
      int64_t N = Out.Write(Buf.get() + Put, Want - Put);
      if (N <= 0)
        throw EWriteError("Cannot write file " + Quoted(OutName) + ": " +
                          Reason(errno, "only " + std::to_string(Done + Put) + " of " +
                                            std::to_string(Count) + " bytes were written"));
      Put += N;
    }
    Done += Want;
  }
  return Done;
}

int64_t ConvertAdfFile(const std::string& Input, const std::string& Output) {
  if (!FileExists(Input)) return 0;
  TFileStream In(Input, fmOpenRead);
  if (Output.empty()) throw EFCreateError(Output, "No output file name was given.");
  if (FileIdentityOf(Output) == In.Identity())
    throw EFCreateError(Output, "It is the input file itself; choose another output file.");
  const int64_t Size = In.GetSize();

  fs::path Target(ResolveLinks(Output));
  struct stat St;
  if (::stat(Target.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) {
    if (S_ISDIR(St.st_mode)) throw EFCreateError(Output, std::strerror(EISDIR));
    // A device or pipe cannot be replaced: write into it.
    TFileStream Out(Target.string(), fmCreate);
    return XorCopy(In, Out, Size, Input, Output);
  }
  if (::stat(Target.c_str(), &St) == 0) {
    // An existing output is replaced only where it could be written.
    const int Fd = ::open(Target.c_str(), O_WRONLY | O_CLOEXEC);
    if (Fd < 0) throw EFCreateError(Output, std::strerror(errno));
    ::close(Fd);
  }
  TTempOutput Out(Target);
  XorCopy(In, Out.Stream(), Size, Input, Output);
  Out.Commit();
  return Size;
}

std::string ExtractFileExt(const std::string& FileName) {
  size_t P = FileName.find_last_of("./");
  if (P == std::string::npos || FileName[P] != '.') return std::string();
  return FileName.substr(P);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  size_t P = FileName.find_last_of("./");
  if (P == std::string::npos || FileName[P] != '.') return FileName + Ext;
  return FileName.substr(0, P) + Ext;
}

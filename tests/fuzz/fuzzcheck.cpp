/*
 * Implements the helpers that the fuzz targets share. The target list is built once from
 * targets.def, and each entry there becomes a name plus run and seed function pointers. TFuzzInput
 * and TInputWriter read and write the same byte layout: an op count, then four bytes per op. Files
 * live in one scratch folder per process, which is made on the first ScratchPath call and removed
 * at exit. ReadWholeFile, Hex and DiffText turn file contents and byte differences into the Detail
 * text of a TFuzzFinding raised by Fail.
 */
#include "fuzzcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {

void Fail(const std::string& Kind, const std::string& Detail) { throw TFuzzFinding{Kind, Detail}; }

const std::vector<TTarget>& Targets() {
  // The function-local static builds the list on first use and keeps the order of targets.def.
  static const std::vector<TTarget> List = {
#define DELV_FUZZ_TARGET(Name) {#Name, &Run_##Name, &Seeds_##Name},
#include "targets.def"
#undef DELV_FUZZ_TARGET
  };
  return List;
}

// Compares names exactly, one by one; an unknown name gives nullptr.
const TTarget* FindTarget(const std::string& Name) {
  for (const TTarget& T : Targets())
    if (Name == T.Name) return &T;
  return nullptr;
}

Bytes TFuzzInput::Take(size_t Count) {
  // Clamps to the bytes left: with 10 bytes and Pos_ at 8, Take(5) returns 2 bytes and leaves Pos_
  // at 10.
  const size_t N = Count < N_ - Pos_ ? Count : N_ - Pos_;
  Bytes B(P_ + Pos_, P_ + Pos_ + N);
  Pos_ += N;
  return B;
}

std::vector<TOp> ReadOps(TFuzzInput& In, size_t Max) {
  // The modulo keeps the count in 0..Max: byte 200 with Max 16 gives 13 ops, and an empty input
  // gives 0.
  const size_t Count = In.U8() % (Max + 1);
  std::vector<TOp> Ops(Count);
  for (TOp& O : Ops) {
    O.Code = In.U8();
    O.A = In.U8();
    O.B = In.U8();
    O.C = In.U8();
  }
  return Ops;
}

TInputWriter& TInputWriter::Ops(const std::vector<TOp>& List) {
  // Only the low byte of the size is written, and ReadOps then applies its modulo, so a seed needs
  // at most Max ops to be read whole.
  U8(static_cast<uint8_t>(List.size()));
  for (const TOp& O : List) U8(O.Code).U8(O.A).U8(O.B).U8(O.C);
  return *this;
}

TInputWriter& TInputWriter::Blob16(const Bytes& Data) {
  U16(static_cast<uint16_t>(Data.size()));
  return Raw(Data);
}

TInputWriter& TInputWriter::Raw(const Bytes& Data) {
  B_.insert(B_.end(), Data.begin(), Data.end());
  return *this;
}

Bytes Pattern(size_t Size, uint32_t Seed) {
  Bytes B(Size);
  uint32_t X = Seed * 2654435761u + 1;
  for (size_t I = 0; I < Size; ++I) {
    X = X * 1103515245u + 12345u;
    // Setting the low bit makes every byte odd, so no byte is ever 0.
    B[I] = static_cast<uint8_t>((X >> 16) | 1);
  }
  return B;
}

namespace {

class TScratch {
 public:
  TScratch() {
    // Memory-backed where there is such a folder: the formats write through
    // at every edit, and some of them sync.
    std::string Base = "/tmp";
    // A non-empty TMPDIR wins, then /dev/shm if it is writable, else /tmp.
    if (const char* T = std::getenv("TMPDIR"); T && *T) Base = T;
    else if (::access("/dev/shm", W_OK) == 0) Base = "/dev/shm";
    std::string Tmpl = Base + "/delvfuzz-XXXXXX";
    if (!::mkdtemp(Tmpl.data())) {
      std::perror("fuzz: cannot make a scratch folder");
      std::abort();
    }
    Path_ = Tmpl;
  }
  ~TScratch() {
    std::error_code Ec;
    // The error_code form keeps cleanup failures from throwing during static destruction.
    std::filesystem::remove_all(Path_, Ec);
  }
  const std::string& Path() const { return Path_; }

 private:
  std::string Path_;
};

}  // namespace

std::string ScratchPath(const std::string& Name) {
  static TScratch Scratch;
  return Scratch.Path() + "/" + Name;
}

// No file a target makes from inputs of kilobytes needs more.
constexpr off_t kMaxFile = off_t(256) << 20;

Bytes ReadWholeFile(const std::string& Path) {
  Bytes B;
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return B;
  struct stat St {};
  // If fstat fails, St stays zeroed, so both the size cap and the reserve are skipped.
  if (::fstat(Fd, &St) == 0 && St.st_size > kMaxFile) {
    ::close(Fd);
    Fail("an edit made a file of far more bytes than its data", Path + " has " + std::to_string(St.st_size) + " bytes");
  }
  if (St.st_size > 0) B.reserve(size_t(St.st_size));
  uint8_t Buf[65536];
  for (;;) {
    const ssize_t N = ::read(Fd, Buf, sizeof Buf);
    // A read cut short by a signal is retried; end of file or an error ends the loop.
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    B.insert(B.end(), Buf, Buf + N);
  }
  ::close(Fd);
  return B;
}

void WriteWholeFile(const std::string& Path, const Bytes& Data) {
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  F.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
  if (!F) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", Path.c_str());
    std::abort();
  }
}

// The result of unlink is ignored, so removing an absent file does nothing.
void RemoveFile(const std::string& Path) { ::unlink(Path.c_str()); }

std::string Hex(const Bytes& B, size_t From, size_t Max) {
  static const char D[] = "0123456789ABCDEF";
  std::string S;
  // Stops at the end of B or after Max bytes; [AB 01 02] with Max 2 gives "AB 01 ...".
  for (size_t I = From; I < B.size() && I < From + Max; ++I) {
    if (I > From) S += ' ';
    S += D[B[I] >> 4];
    S += D[B[I] & 15];
  }
  if (B.size() > From + Max) S += " ...";
  return S;
}

long FirstDifference(const Bytes& A, const Bytes& B) {
  const size_t N = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < N; ++I)
    if (A[I] != B[I]) return static_cast<long>(I);
  // When one input is a prefix of the other, the difference is at the shorter length: [1 2]
  // against [1 2 3] gives 2.
  return A.size() == B.size() ? -1 : static_cast<long>(N);
}

std::string DiffText(const Bytes& Was, const Bytes& Now) {
  const long D = FirstDifference(Was, Now);
  if (D < 0) return "identical";
  // The window starts 8 bytes before the difference: D of 20 shows bytes 12 through 35.
  const size_t From = D > 8 ? size_t(D) - 8 : 0;
  return std::to_string(Was.size()) + " bytes became " + std::to_string(Now.size()) + ", first difference at " +
         std::to_string(D) + ": was [" + Hex(Was, From, 24) + "] now [" + Hex(Now, From, 24) + "]";
}

}  // namespace fuzz

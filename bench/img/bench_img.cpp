// IMG archive timings on a generated version-2 archive of 20,000 entries
// (about 1 GB) beside cat and cp of the same bytes on the same disk.
// Everything runs warm (the page cache holds the files), the same way for both,
// and every timed step starts after the file system's dirty pages are flushed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "entryname.h"
#include "img.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 20000;
constexpr int kRounds = 3;

double Seconds(Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double>(B - A).count(); }

double PeakRssMiB() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_maxrss) / 1024.0;
}

// Runs a program with fixed arguments and its stdout sent to Out (or left alone); returns seconds.
double Run(const std::vector<std::string>& Args, const char* Out) {
  posix_spawn_file_actions_t Fa;
  posix_spawn_file_actions_init(&Fa);
  if (Out) posix_spawn_file_actions_addopen(&Fa, 1, Out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> Argv;
  for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  auto T0 = Clock::now();
  pid_t Pid;
  if (posix_spawn(&Pid, Argv[0], &Fa, nullptr, Argv.data(), environ) != 0)
    throw std::runtime_error(std::string("cannot start ") + Argv[0]);
  int St = 0;
  waitpid(Pid, &St, 0);
  auto T1 = Clock::now();
  posix_spawn_file_actions_destroy(&Fa);
  if (!WIFEXITED(St) || WEXITSTATUS(St) != 0) throw std::runtime_error(std::string(Argv[0]) + " failed");
  return Seconds(T0, T1);
}

// Flushes the dirty pages of the bench folder's file system, so that every
// timed step starts without a write-back backlog left by the one before.
void Settle(const std::string& Dir) {
  int Fd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd >= 0) {
    ::syncfs(Fd);
    ::close(Fd);
  }
}

class TBenchDir {
 public:
  TBenchDir() {
    char Tmpl[] = "/tmp/delvbench-XXXXXX";
    if (!mkdtemp(Tmpl)) throw std::runtime_error("cannot make a folder in /tmp");
    Path = Tmpl;
  }
  ~TBenchDir() {
    std::error_code Ec;
    fs::remove_all(Path, Ec);
  }
  std::string Path;
};

struct TGenerated {
  int64_t Bytes = 0;
  int64_t DataBytes = 0;
  int64_t Largest = 0;
  std::vector<TIMGEntry> Dir;  // as written, for the reference copies
};

// Writes a version-2 archive in list order: header and directory, then the data.
TGenerated Generate(const std::string& P) {
  std::mt19937_64 Rng(20000);
  std::vector<uint32_t> Sizes(kEntries);
  for (auto& S : Sizes) S = uint32_t(1 + Rng() % 50);  // sectors: 2 KiB .. 100 KiB, about 1 GB in all
  int64_t DirBytes = 8 + 32 * int64_t(kEntries);
  uint32_t Next = uint32_t((DirBytes + IMG_SECTOR - 1) / IMG_SECTOR);
  std::vector<uint8_t> Dir(size_t(Next) * IMG_SECTOR, 0);
  std::memcpy(Dir.data(), "VER2", 4);
  uint32_t N = kEntries;
  std::memcpy(Dir.data() + 4, &N, 4);
  TGenerated G;
  for (int i = 0; i < kEntries; ++i) {
    uint8_t* R = Dir.data() + 8 + 32 * i;
    std::memcpy(R, &Next, 4);
    std::memcpy(R + 4, &Sizes[i], 4);
    std::snprintf(reinterpret_cast<char*>(R + 8), 24, "entry%05d.dff", i);
    TIMGEntry E;
    E.Offset = Next;
    E.Size = Sizes[i];
    std::memcpy(E.Name, R + 8, IMG_NAME_LEN);
    G.Dir.push_back(E);
    Next += Sizes[i];
    G.Largest = std::max<int64_t>(G.Largest, int64_t(Sizes[i]) * IMG_SECTOR);
    G.DataBytes += int64_t(Sizes[i]) * IMG_SECTOR;
  }
  TFileStream F(P, fmCreate);
  F.WriteBuffer(Dir.data(), int64_t(Dir.size()));
  std::vector<uint64_t> Buf((1 << 20) / 8);
  int64_t Left = G.DataBytes;
  while (Left > 0) {
    for (auto& W : Buf) W = Rng();
    int64_t K = std::min<int64_t>(Left, int64_t(Buf.size() * 8));
    F.WriteBuffer(Buf.data(), K);
    Left -= K;
  }
  G.Bytes = F.GetSize();
  return G;
}

// Writes Count files of Each bytes from memory with open/write/close: the
// least any extraction into separate files can cost on this disk.
double BareWrites(const std::string& Dir, int Count, int64_t Each) {
  std::vector<uint8_t> Buf(size_t(Each), 1);
  fs::create_directory(Dir);
  auto T0 = Clock::now();
  for (int i = 0; i < Count; ++i) {
    std::string P = Dir + "/w" + std::to_string(i);
    int Fd = ::open(P.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool Ok = Fd >= 0 && ::write(Fd, Buf.data(), Buf.size()) == ssize_t(Buf.size());
    if (Fd >= 0) ::close(Fd);
    if (!Ok) throw std::runtime_error("cannot write " + P);
  }
  auto T1 = Clock::now();
  fs::remove_all(Dir);
  return Seconds(T0, T1);
}

// What cat does for each file, done for the same 20,000 entries: open the
// output, read the entry's bytes from the archive and write them (128 KiB at
// a time, cat's buffer), close. The fair reference for extracting into files.
double CatStyleFiles(const std::string& Arc, const std::vector<TIMGEntry>& Dir, const std::string& Out) {
  fs::create_directory(Out);
  std::vector<uint8_t> Buf(128 * 1024);
  auto T0 = Clock::now();
  int In = ::open(Arc.c_str(), O_RDONLY | O_CLOEXEC);
  if (In < 0) throw std::runtime_error("cannot open " + Arc);
  for (const TIMGEntry& E : Dir) {
    std::string P = Out + "/" + E.NameStr();
    int Fd = ::open(P.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) throw std::runtime_error("cannot create " + P);
    int64_t Pos = int64_t(E.Offset) * IMG_SECTOR, Left = int64_t(E.Size) * IMG_SECTOR;
    while (Left > 0) {
      ssize_t N = ::pread(In, Buf.data(), size_t(std::min<int64_t>(Left, int64_t(Buf.size()))), Pos);
      if (N <= 0 || ::write(Fd, Buf.data(), size_t(N)) != N) throw std::runtime_error("cannot copy to " + P);
      Pos += N;
      Left -= N;
    }
    ::close(Fd);
  }
  ::close(In);
  auto T1 = Clock::now();
  fs::remove_all(Out);
  return Seconds(T0, T1);
}

struct TRow {
  const char* Name;
  int64_t Bytes;
  double Secs;
  const char* RefName;
  double RefSecs;
  double Target;  // minimum throughput ratio, or 0 with a time limit
  double LimitMs;
};

void Print(const TRow& R) {
  double MBs = R.Bytes / 1e6 / R.Secs;
  std::printf("%-28s %9.1f MB %9.1f ms %7.0f MB/s", R.Name, R.Bytes / 1e6, R.Secs * 1e3, MBs);
  if (R.RefName) {
    double RefMBs = R.Bytes / 1e6 / R.RefSecs;
    double Ratio = R.RefSecs / R.Secs;
    std::printf("   %-36s %9.1f ms %7.0f MB/s   %5.2fx", R.RefName, R.RefSecs * 1e3, RefMBs, Ratio);
    if (R.Target > 0) std::printf(" (target >= %.1fx) %s", R.Target, Ratio >= R.Target ? "ok" : "MISSED");
    std::printf("\n");
  } else {
    std::printf("   %-36s %12s %12s   %5s (target < %.0f ms) %s\n", "-", "", "", "", R.LimitMs,
                R.Secs * 1e3 < R.LimitMs ? "ok" : "MISSED");
  }
}

void Bench(const TBenchDir& D) {
  std::string Arc = D.Path + "/bench.img";
  std::printf("Generating %d entries in %s ...\n", kEntries, D.Path.c_str());
  TGenerated G = Generate(Arc);
  std::printf("archive: %.1f MB, data %.1f MB, largest entry %.0f KiB, directory %.0f KiB\n\n", G.Bytes / 1e6,
              G.DataBytes / 1e6, G.Largest / 1024.0, (8 + 32.0 * kEntries) / 1024.0);
  double RssBefore = PeakRssMiB();

  // Warm the page cache the same way for everything below.
  Run({"/bin/cat", Arc}, "/dev/null");

  // (a) open and read the directory
  double Open = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    auto T0 = Clock::now();
    TIMGV2Archive A(Arc, false);
    auto T1 = Clock::now();
    if (A.GetCount() != kEntries) throw std::runtime_error("wrong entry count");
    Open = std::min(Open, Seconds(T0, T1));
  }

  // (b) extract every entry to a folder, beside cat of the archive
  // Also cat into one file on the same disk, to show what writing the bytes costs.
  // And bare writes of as many files of the mean entry size.
  double Cat = 1e9, CatFile = 1e9, CatFiles = 1e9, Bare = 1e9, Extract = 1e9, Whole = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    Settle(D.Path);
    Cat = std::min(Cat, Run({"/bin/cat", Arc}, "/dev/null"));
    Settle(D.Path);
    std::string Copy = D.Path + "/cat.out";
    CatFile = std::min(CatFile, Run({"/bin/cat", Arc}, Copy.c_str()));
    fs::remove(Copy);
    Settle(D.Path);
    CatFiles = std::min(CatFiles, CatStyleFiles(Arc, G.Dir, D.Path + "/catfiles"));
    Settle(D.Path);
    Bare = std::min(Bare, BareWrites(D.Path + "/bare", kEntries, G.DataBytes / kEntries));
    std::string Out = D.Path + "/out";
    fs::create_directory(Out);
    Settle(D.Path);
    auto T0 = Clock::now();
    {
      TIMGV2Archive A(Arc, false);
      TIMGEntry E;
      for (int i = 0; i < A.GetCount(); ++i) {
        A.GetEntry(i, E);
        TFileStream F(Out + "/" + E.NameStr(), fmCreate);
        A.ExtractToStream(i, F);
      }
    }
    auto T1 = Clock::now();
    Extract = std::min(Extract, Seconds(T0, T1));
    // As the Extract command writes: each file through a temporary file that
    // is renamed into place, into an empty folder as above.
    fs::remove_all(Out);
    fs::create_directory(Out);
    Settle(D.Path);
    T0 = Clock::now();
    {
      TIMGV2Archive A(Arc, false);
      TIMGEntry E;
      for (int i = 0; i < A.GetCount(); ++i) {
        A.GetEntry(i, E);
        WriteWholeFile(Out + "/" + E.NameStr(), [&](TFileStream& F) { A.ExtractToStream(i, F); });
      }
    }
    T1 = Clock::now();
    Whole = std::min(Whole, Seconds(T0, T1));
    fs::remove_all(Out);
  }

  // (c) delete 10% and rebuild a copy, beside cp of the archive
  double Cp = 1e9, Rebuild = 1e9;
  int64_t After = 0;
  for (int r = 0; r < kRounds; ++r) {
    std::string Work = D.Path + "/work.img";
    fs::remove(Work);
    Settle(D.Path);
    Cp = std::min(Cp, Run({"/bin/cp", Arc, Work}, nullptr));
    std::mt19937 Rng(7 + r);
    Settle(D.Path);
    auto T0 = Clock::now();
    {
      TIMGV2Archive A(Work, false);
      for (int i = 0; i < A.GetCount(); ++i)
        if (Rng() % 10 == 0) A.MarkDeleted(i);
      A.CommitDeletions();
      A.Rebuild();
    }
    auto T1 = Clock::now();
    Rebuild = std::min(Rebuild, Seconds(T0, T1));
    After = fs::file_size(Work);
    fs::remove(Work);
  }

  std::printf("%-28s %12s %12s %12s   %-36s %12s %12s   %s\n", "operation", "bytes", "time", "throughput",
              "reference", "time", "throughput", "ratio");
  Print({"(a) open, read directory", 8 + 32 * int64_t(kEntries), Open, nullptr, 0, 0, 50});
  Print({"(b) extract every entry", G.Bytes, Extract, "cat archive > /dev/null", Cat, 0.9, 0});
  Print({"    (same, beside)", G.Bytes, Extract, "cat archive > one file", CatFile, 0, 0});
  Print({"    (same, beside)", G.Bytes, Extract, "cat-style read+write, 20000 files", CatFiles, 0.9, 0});
  Print({"    (same, beside)", G.Bytes, Extract, "open/write/close from memory", Bare, 0, 0});
  Print({"(b) through temporary files", G.Bytes, Whole, "cat-style read+write, 20000 files", CatFiles, 0.9, 0});
  Print({"    (same, beside)", G.Bytes, Whole, "plain create, as (b)", Extract, 0, 0});
  Print({"(c) delete 10% + rebuild", G.Bytes, Rebuild, "cp", Cp, 0.8, 0});
  std::printf("\n(b): cat > /dev/null only reads; extraction also creates 20000 files and writes their\n"
              "bytes, which the cat-style row does the same way (per file: open, read+write, close).\n");
  std::printf("rebuilt archive: %.1f MB (of %.1f MB); best of %d runs each\n", After / 1e6, G.Bytes / 1e6, kRounds);
  double Peak = PeakRssMiB();
  std::printf("peak RSS: %.1f MiB (%.1f MiB after generating); largest entry + directory = %.2f MiB\n", Peak,
              RssBefore, (G.Largest + 8 + 32.0 * kEntries) / 1048576.0);
}

}  // namespace

int main() {
  try {
    TBenchDir D;  // removed on the way out
    Bench(D);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_img: %s\n", E.what());
    return 1;
  }
  return 0;
}

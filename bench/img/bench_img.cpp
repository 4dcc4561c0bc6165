// IMG archive timings on a generated version-2 archive of 20,000 entries
// (about 1 GB), each beside a reference measured in the same run: plain
// reads and writes of the same bytes, cat and cp on the same disk.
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

#include "bytes.h"
#include "img.h"
#include "savefile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 20000;
constexpr int kRounds = 3;
// Extraction over the files of an earlier one: each replaced file is flushed
// before its rename, so a smaller share of the entries is timed.
constexpr int kReplaced = 2000;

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
  PutU32(Dir.data() + 4, kEntries);
  TGenerated G;
  for (int i = 0; i < kEntries; ++i) {
    uint8_t* R = Dir.data() + 8 + 32 * i;
    PutU32(R, Next);
    PutU32(R + 4, Sizes[i]);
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

// Opens the archive and reads its directory's bytes with one pread: the
// least that reading the directory can cost.
double ReadDirectoryBytes(const std::string& Arc) {
  std::vector<uint8_t> Buf(size_t(8 + 32 * int64_t(kEntries)));
  auto T0 = Clock::now();
  int Fd = ::open(Arc.c_str(), O_RDONLY | O_CLOEXEC);
  bool Ok = Fd >= 0 && ::pread(Fd, Buf.data(), Buf.size(), 0) == ssize_t(Buf.size());
  if (Fd >= 0) ::close(Fd);
  auto T1 = Clock::now();
  if (!Ok) throw std::runtime_error("cannot read " + Arc);
  return Seconds(T0, T1);
}

// Extracts the entries [0, Count) into Out: each into a plain create of its
// name (the reference) or through the safe writer.
double ExtractAll(const std::string& Arc, const std::string& Out, int Count, bool Safe) {
  auto T0 = Clock::now();
  TIMGV2Archive A(Arc, false);
  TIMGEntry E;
  for (int i = 0; i < Count; ++i) {
    A.GetEntry(i, E);
    const std::string P = Out + "/" + E.NameStr();
    if (Safe) {
      SaveFileWhole(P, [&](TFileStream& F) { A.ExtractToStream(i, F); });
    } else {
      TFileStream F(P, fmCreate);
      A.ExtractToStream(i, F);
    }
  }
  return Seconds(T0, Clock::now());
}

// What cat does for each file, done for the same 20,000 entries: open the
// output, read the entry's bytes from the archive and write them (128 KiB at
// a time, cat's buffer), close.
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
  double Target;   // least throughput ratio wanted, 0 for none
  double LimitMs;  // a time limit, 0 for none
};

void Print(const TRow& R) {
  double MBs = R.Bytes / 1e6 / R.Secs;
  double RefMBs = R.Bytes / 1e6 / R.RefSecs;
  double Ratio = R.RefSecs / R.Secs;
  std::printf("%-30s %9.1f MB %9.1f ms %7.0f MB/s   %-38s %9.1f ms %7.0f MB/s   %5.2fx", R.Name, R.Bytes / 1e6,
              R.Secs * 1e3, MBs, R.RefName, R.RefSecs * 1e3, RefMBs, Ratio);
  if (R.Target > 0) std::printf(" (target >= %.1fx) %s", R.Target, Ratio >= R.Target ? "ok" : "MISSED");
  if (R.LimitMs > 0) std::printf(" (target < %.0f ms) %s", R.LimitMs, R.Secs * 1e3 < R.LimitMs ? "ok" : "MISSED");
  std::printf("\n");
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

  // (a) open and read the directory, beside a plain read of its bytes
  double Open = 1e9, DirRead = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    DirRead = std::min(DirRead, ReadDirectoryBytes(Arc));
    auto T0 = Clock::now();
    TIMGV2Archive A(Arc, false);
    auto T1 = Clock::now();
    if (A.GetCount() != kEntries) throw std::runtime_error("wrong entry count");
    Open = std::min(Open, Seconds(T0, T1));
  }

  // (b) extract every entry to a folder through the safe writer, beside a
  // plain create and write of the same files; then the first kReplaced
  // entries again over the files the first pass left, both ways. Beside
  // them cat of the archive into one file and a cat-style copy into 20000.
  double Plain = 1e9, Safe = 1e9, PlainOver = 1e9, SafeOver = 1e9, CatFile = 1e9, CatFiles = 1e9;
  int64_t ReplacedBytes = 0;
  for (int i = 0; i < kReplaced; ++i) ReplacedBytes += int64_t(G.Dir[size_t(i)].Size) * IMG_SECTOR;
  const std::string Out = D.Path + "/out";
  for (int r = 0; r < kRounds; ++r) {
    Settle(D.Path);
    std::string Copy = D.Path + "/cat.out";
    CatFile = std::min(CatFile, Run({"/bin/cat", Arc}, Copy.c_str()));
    fs::remove(Copy);
    Settle(D.Path);
    CatFiles = std::min(CatFiles, CatStyleFiles(Arc, G.Dir, D.Path + "/catfiles"));
    // Each round swaps which way goes first.
    for (int Way = 0; Way < 2; ++Way) {
      const bool WithWriter = (Way + r) % 2 == 1;
      fs::remove_all(Out);
      fs::create_directory(Out);
      Settle(D.Path);
      double& Best = WithWriter ? Safe : Plain;
      Best = std::min(Best, ExtractAll(Arc, Out, kEntries, WithWriter));
      Settle(D.Path);
      double& BestOver = WithWriter ? SafeOver : PlainOver;
      BestOver = std::min(BestOver, ExtractAll(Arc, Out, kReplaced, WithWriter));
    }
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

  std::printf("%-30s %12s %12s %12s   %-38s %12s %12s   %s\n", "operation", "bytes", "time", "throughput",
              "reference (same run)", "time", "throughput", "ratio");
  Print({"(a) open, read directory", 8 + 32 * int64_t(kEntries), Open, "open + one read of its bytes", DirRead, 0, 50});
  Print({"(b) extract every entry", G.Bytes, Safe, "plain create + write, same files", Plain, 0.8, 0});
  Print({"    (plain create, beside)", G.Bytes, Plain, "cat archive > one file", CatFile, 0, 0});
  Print({"    (plain create, beside)", G.Bytes, Plain, "cat-style read+write, 20000 files", CatFiles, 0, 0});
  Print({"(b) again over the files", ReplacedBytes, SafeOver, "plain create over them, same files", PlainOver, 0, 0});
  Print({"(c) delete 10% + rebuild", G.Bytes, Rebuild, "cp", Cp, 0.8, 0});
  std::printf("\n(b): each file is written whole before its name appears: a new name is linked to it\n"
              "without a flush (nothing is replaced); \"again over the files\" extracts the first %d\n"
              "entries over the files of (b), where each replacement is flushed before its rename.\n",
              kReplaced);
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

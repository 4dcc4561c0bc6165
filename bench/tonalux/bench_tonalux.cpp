// Converting a 100 MB file against copying it with cp: the conversion
// should run at disk speed, at least 0.8 x the throughput of cp.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adfconvert.h"

// The process's own environment, handed to posix_spawn so that cp runs with the same variables as
// the benchmark.
extern char** environ;

namespace {

// Exactly 100,000,000 bytes; TimeConvert treats any other count returned by the conversion as a
// failure and exits with status 2.
constexpr int64_t kSize = 100'000'000;
constexpr int kRuns = 5;
constexpr double kMinRatio = 0.8;

// Only differences of two readings are used, so the steady clock's epoch does not matter.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Fills the file in 1 MiB chunks, each 8 bytes from shift-and-XOR steps on one 64-bit state, so no
// two chunks repeat; the last chunk is cut to what is left (95 full chunks make 99,614,720 bytes,
// then 385,280 more).
void MakeInput(const std::string& Path) {
  TFileStream F(Path, fmCreate);
  std::vector<uint8_t> Buf(1 << 20);
  uint64_t X = 88172645463325252ull;
  for (int64_t Done = 0; Done < kSize;) {
    for (size_t I = 0; I + 8 <= Buf.size(); I += 8) {
      X ^= X << 13;
      X ^= X >> 7;
      X ^= X << 17;
      std::memcpy(&Buf[I], &X, 8);
    }
    int64_t N = std::min<int64_t>(kSize - Done, static_cast<int64_t>(Buf.size()));
    F.WriteBuffer(Buf.data(), N);
    Done += N;
  }
}

double TimeCp(const std::string& Src, const std::string& Dst) {
  // The old copy is removed and pending writes are flushed before the clock starts, so neither is
  // charged to the timed copy.
  std::filesystem::remove(Dst);
  ::sync();
  const char* Argv[] = {"/bin/cp", Src.c_str(), Dst.c_str(), nullptr};
  double T0 = Now();
  pid_t Pid;
  // Spawn and wait are both inside the timed span, so process start-up counts against cp.
  if (posix_spawn(&Pid, "/bin/cp", nullptr, nullptr, const_cast<char**>(Argv), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(2);
  }
  int St = 0;
  waitpid(Pid, &St, 0);
  double T = Now() - T0;
  if (!WIFEXITED(St) || WEXITSTATUS(St) != 0) {
    std::fprintf(stderr, "cp failed\n");
    std::exit(2);
  }
  return T;
}

double TimeConvert(const std::string& Src, const std::string& Dst) {
  // Same preparation as TimeCp, so both timed steps start from an equal state.
  std::filesystem::remove(Dst);
  ::sync();
  double T0 = Now();
  int64_t N = ConvertAdfFile(Src, Dst);
  double T = Now() - T0;
  if (N != kSize) {
    std::fprintf(stderr, "conversion returned %lld\n", static_cast<long long>(N));
    std::exit(2);
  }
  return T;
}

// Takes a copy and sorts it; with kRuns = 5 this is the third smallest time.
double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

}  // namespace

int main() {
  std::string Tmpl = (std::filesystem::temp_directory_path() / "bench_tonalux-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so Tmpl then holds the created directory's name.
  if (!::mkdtemp(Tmpl.data())) return 2;
  const std::string Dir = Tmpl;
  const std::string Src = Dir + "/in.adf", CpDst = Dir + "/copy.adf", Dst = Dir + "/out.mp3";
  MakeInput(Src);

  // Warm both up once, then alternate.
  TimeCp(Src, CpDst);
  // The warm-up results are thrown away; then the two alternate, so any drift in the disk's state
  // during the runs falls on both alike.
  TimeConvert(Src, Dst);
  std::vector<double> Cp, Conv;
  for (int I = 0; I < kRuns; ++I) {
    Cp.push_back(TimeCp(Src, CpDst));
    Conv.push_back(TimeConvert(Src, Dst));
  }
  std::filesystem::remove_all(Dir);

  // Decimal megabytes: 100,000,000 bytes make 100 MB.
  const double Mb = kSize / 1e6;
  const double CpRate = Mb / Median(Cp), ConvRate = Mb / Median(Conv);
  const double Ratio = ConvRate / CpRate;
  std::printf("tonalux: 100 MB file, median of %d runs\n", kRuns);
  std::printf("  cp          %8.1f MB/s  (%.3f s)\n", CpRate, Median(Cp));
  std::printf("  conversion  %8.1f MB/s  (%.3f s)\n", ConvRate, Median(Conv));
  std::printf("  ratio       %8.2f x cp  (needed: %.2f) %s\n", Ratio, kMinRatio,
              Ratio >= kMinRatio ? "ok" : "TOO SLOW");
  // Exit status 0 when the conversion reaches 0.8 x cp's throughput, 1 when it is slower, 2 when a
  // run failed.
  return Ratio >= kMinRatio ? 0 : 1;
}

// The plain replay of the fuzz targets, for `make test` in every build, with
// or without clang: each named folder holds one folder per target (its name),
// each file in it is one input. --seeds adds every target's own seeds.
// Prints every input that fails with what failed, then the counts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzzcheck.h"

namespace {

int Passed = 0, Failed = 0;

void RunOne(const fuzz::TTarget& T, const std::string& What, const fuzz::Bytes& Data) {
  std::string Why;
  try {
    T.Run(Data.data(), Data.size());
  } catch (const fuzz::TFuzzFinding& F) {
    Why = F.Kind + "\n    " + F.Detail;
  } catch (const std::exception& E) {
    Why = std::string("uncaught exception: ") + E.what();
  } catch (...) {
    Why = "uncaught exception of no known type";
  }
  if (Why.empty()) {
    ++Passed;
  } else {
    ++Failed;
    std::printf("FAIL %s/%s: %s\n", T.Name, What.c_str(), Why.c_str());
    std::fflush(stdout);
  }
}

// Every file of Dir/<target>/; a folder that names no target is an error,
// so that a misspelt folder never goes unplayed.
bool RunFolder(const std::filesystem::path& Dir) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(Dir)) {
    std::printf("no folder %s\n", Dir.string().c_str());
    return false;
  }
  bool Ok = true;
  std::vector<fs::path> Subs;
  for (const auto& E : fs::directory_iterator(Dir))
    if (E.is_directory()) Subs.push_back(E.path());
  std::sort(Subs.begin(), Subs.end());
  for (const fs::path& Sub : Subs) {
    const fuzz::TTarget* T = fuzz::FindTarget(Sub.filename().string());
    if (!T) {
      std::printf("%s names no fuzz target\n", Sub.string().c_str());
      Ok = false;
      continue;
    }
    std::vector<fs::path> Files;
    for (const auto& E : fs::directory_iterator(Sub))
      if (E.is_regular_file() && E.path().filename().string()[0] != '.') Files.push_back(E.path());
    std::sort(Files.begin(), Files.end());
    for (const fs::path& F : Files) RunOne(*T, F.filename().string(), fuzz::ReadWholeFile(F.string()));
  }
  return Ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool Ok = true;
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--seeds") == 0) {
      for (const fuzz::TTarget& T : fuzz::Targets())
        for (const fuzz::TSeed& S : T.Seeds()) RunOne(T, "seed:" + S.Name, S.Data);
    } else {
      Ok = RunFolder(argv[I]) && Ok;
    }
  }
  std::printf("fuzz replay: %d passed, %d failed\n", Passed, Failed);
  return Ok && Failed == 0 ? 0 : 1;
}

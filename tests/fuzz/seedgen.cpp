// Writes every target's seeds as files, DIR/<target>/<name>, for the fuzzer
// to start from; with --known the reproducers of the known faults instead.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "fuzzcheck.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR [--known]\n");
    return 2;
  }
  const std::filesystem::path Dir = argv[1];
  const bool Known = argc > 2 && std::strcmp(argv[2], "--known") == 0;
  size_t N = 0;
  auto Write = [&](const std::string& Target, const fuzz::TSeed& S) {
    std::filesystem::create_directories(Dir / Target);
    fuzz::WriteWholeFile((Dir / Target / S.Name).string(), S.Data);
    ++N;
  };
  if (Known) {
    for (const auto& [Target, S] : fuzz::KnownFaults()) Write(Target, S);
  } else {
    for (const fuzz::TTarget& T : fuzz::Targets())
      for (const fuzz::TSeed& S : T.Seeds()) Write(T.Name, S);
  }
  std::printf("%zu files in %s\n", N, Dir.string().c_str());
  return 0;
}

// Small helpers shared by the tests: a temporary folder, whole-file I/O and
// file rights checked as another user.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testutil {

class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the six trailing X characters in place, so the template must sit in a
    // writable buffer; data() gives one, and the result points into it.
    std::string Tmpl = (std::filesystem::temp_directory_path() / "delvtest-XXXXXX").string();
    char* P = ::mkdtemp(Tmpl.data());
    // A failed mkdtemp ends the process at once, so no test runs without its folder.
    if (!P) std::abort();
    Path_ = P;
  }
  ~TempDir() {
    // The error_code overload keeps remove_all from throwing inside a destructor; a failed removal
    // is ignored.
    std::error_code Ec;
    std::filesystem::remove_all(Path_, Ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return Path_; }
  std::string File(const std::string& Name) const { return Path_ + "/" + Name; }

 private:
  std::string Path_;
};

inline std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  // A missing or unreadable file leaves the stream failed, so both iterators start at end and the
  // result is empty.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& Path, const std::vector<uint8_t>& Data) {
  // trunc empties an existing file before writing, so a shorter Data never leaves old bytes
  // behind.
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  F.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

inline std::string ReadText(const std::string& Path) {
  const std::vector<uint8_t> B = ReadFile(Path);
  return std::string(B.begin(), B.end());
}

inline void WriteText(const std::string& Path, const std::string& S) {
  WriteFile(Path, std::vector<uint8_t>(S.begin(), S.end()));
}

// Run as root, file rights are checked for this thread as user nobody.
class TAsNobody {
 public:
  TAsNobody() {
    // Without root nothing is switched and the destructor restores nothing.
    if (::geteuid() != 0) return;
    ::setfsgid(65534);
    ::setfsuid(65534);
    // setfsuid returns the previous value, and -1 changes nothing, so this reads back the current
    // filesystem user to confirm the switch took.
    Active_ = ::setfsuid(-1) == 65534;
  }
  ~TAsNobody() {
    if (::geteuid() != 0) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  TAsNobody(const TAsNobody&) = delete;
  TAsNobody& operator=(const TAsNobody&) = delete;
  // True when no switch was needed (not root) or when the switch was confirmed.
  bool Works() const { return ::geteuid() != 0 || Active_; }

 private:
  bool Active_ = false;
};

inline std::vector<uint8_t> RandomBytes(size_t N, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> V(N);
  // Each byte is the low 8 bits of one generator draw, so a given Seed always yields the same
  // bytes.
  for (auto& B : V) B = static_cast<uint8_t>(Rng());
  return V;
}

}  // namespace testutil

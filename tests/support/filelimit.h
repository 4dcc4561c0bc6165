// Test helpers for saves that fail part-way: a limit on the size of the
// files this process writes, the same in a child process, and a folder
// listing.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "exceptions.h"

namespace testutil {

// Names of the files in Dir, sorted.
inline std::vector<std::string> Names(const std::string& Dir) {
  std::vector<std::string> N;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) N.push_back(E.path().filename().string());
  std::sort(N.begin(), N.end());
  return N;
}

// Files of this process cannot grow past Limit bytes while it lives (writes
// fail with EFBIG, like a full disk).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t Limit) {
    OldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &Old_);
    rlimit L = Old_;
    L.rlim_cur = Limit;
    Ok_ = setrlimit(RLIMIT_FSIZE, &L) == 0;
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Old_);
    std::signal(SIGXFSZ, OldHandler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  bool Ok() const { return Ok_; }

 private:
  rlimit Old_{};
  void (*OldHandler_)(int) = nullptr;
  bool Ok_ = false;
};

// Runs Save in a child process that may write no file beyond Limit bytes:
// Save must raise EWriteError there.
inline void ExpectWriteErrorUnderLimit(rlim_t Limit, const std::function<void()>& Save) {
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit L;
        if (::getrlimit(RLIMIT_FSIZE, &L) != 0) std::_Exit(10);
        L.rlim_cur = Limit;
        if (::setrlimit(RLIMIT_FSIZE, &L) != 0) std::_Exit(10);
        try {
          Save();
        } catch (const EWriteError&) {
          std::_Exit(0);
        } catch (...) {
          std::_Exit(11);
        }
        std::_Exit(12);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace testutil

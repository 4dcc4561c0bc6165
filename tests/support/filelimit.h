// Test helpers for saves that fail part-way: a child process that may write
// no file beyond a size (as on a full disk), and a folder listing.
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

#include <gtest/gtest.h>

#include "entryname.h"

TEST(EntryName, OnlyPlainNamesAreUsedAsFileNames) {
  struct Case { std::string Name; bool Plain; };
  const Case Cases[] = {
      {"a.dff", true}, {"radar00.txd", true}, {"..a", true}, {"a b", true},
      {"", false}, {".", false}, {"..", false}, {"x/y", false}, {"/etc", false},
      {"a\\b", false}, {"..\\..\\x", false}, {std::string("a\0b", 3), false},
  };
  for (const auto& C : Cases) EXPECT_EQ(IsPlainFileName(C.Name), C.Plain) << C.Name;
  EXPECT_EQ(PathInFolder("/tmp/out", "a.dff"), "/tmp/out/a.dff");
  EXPECT_EQ(PathInFolder("/tmp/out/", "a.dff"), "/tmp/out/a.dff");
  EXPECT_EQ(PathInFolder("/tmp/out", ".."), "");
}

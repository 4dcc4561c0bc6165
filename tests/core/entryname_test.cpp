/*
 * Tests the handling of entry names written out as files: which may serve as one file name,
 * joining them onto a folder, Latin-1 and UTF-8 conversion both ways, and numbering repeats
 * against a set of taken names the caller keeps.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "entryname.h"

TEST(EntryName, OnlyPlainNamesAreUsedAsFileNames) {
  struct Case { std::string Name; bool Plain; };
  // Empty, ".", "..", a slash, a backslash or a NUL byte make a name unusable; a name merely
  // starting with dots, such as "..a", is allowed.
  const Case Cases[] = {
      {"a.dff", true}, {"radar00.txd", true}, {"..a", true}, {"a b", true},
      {"", false}, {".", false}, {"..", false}, {"x/y", false}, {"/etc", false},
      {"a\\b", false}, {"..\\..\\x", false}, {std::string("a\0b", 3), false},
  };
  for (const auto& C : Cases) EXPECT_EQ(IsPlainFileName(C.Name), C.Plain) << C.Name;
  EXPECT_EQ(PathInFolder("/tmp/out", "a.dff"), "/tmp/out/a.dff");
  EXPECT_EQ(PathInFolder("/tmp/out/", "a.dff"), "/tmp/out/a.dff");
  // A name that is not plain yields an empty path instead of one outside the folder; a trailing
  // slash on the folder is not doubled.
  EXPECT_EQ(PathInFolder("/tmp/out", ".."), "");
}

TEST(EntryName, Latin1NamesBecomeUtf8FileNamesAndBack) {
  struct Case {
    std::string Latin1, Utf8;
  };
  const Case Cases[] = {
      {"a.dff", "a.dff"},
      {"caf\xE9.txd", "caf\xC3\xA9.txd"},
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"", ""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Latin1ToUtf8(C.Latin1), C.Utf8);
    std::string Back;
    ASSERT_TRUE(Utf8ToLatin1(C.Utf8, Back)) << C.Utf8;
    EXPECT_EQ(Back, C.Latin1);
  }
  // Characters beyond Latin-1, and bytes that are no UTF-8, have no Latin-1 form.
  for (const std::string Bad : {"\xE2\x82\xAC.dff", "\xC4\x80", "\xE9t\xE9", "\xC3", "\xC3(", "\xF0\x9F\x98\x80"}) {
    std::string Out = "kept";
    EXPECT_FALSE(Utf8ToLatin1(Bad, Out)) << Bad;
    EXPECT_EQ(Out, "kept");
  }
}

TEST(EntryName, RepeatedNamesGetANumberCountedWithinOneRun) {
  // Matching ignores case, so "A.DFF" is the third "a.dff"; the number goes before the last
  // extension, a leading dot is no extension, and an already numbered name is numbered again.
  const char* const Want[][2] = {
      {"a.dff", "a.dff"},     {"a.dff", "a (2).dff"}, {"A.DFF", "A (3).DFF"}, {"b", "b"},
      {"b", "b (2)"},         {".hidden", ".hidden"},  {".hidden", ".hidden (2)"},
      {"a (2).dff", "a (2) (2).dff"},
  };
  // A second run over the same names gives the same names: files already
  // there are not counted.
  for (int Run = 0; Run < 2; ++Run) {
    // Taken starts empty in each run, so numbering depends only on names handed out within that
    // run.
    std::set<std::string> Taken;
    for (auto& W : Want) EXPECT_EQ(UniqueFileName(W[0], Taken), W[1]) << W[0] << " in run " << Run;
  }
}

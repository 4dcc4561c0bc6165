#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "entryname.h"
#include "stream.h"
#include "testutil.h"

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

TEST(EntryName, RepeatedNamesGetANumber) {
  std::set<std::string> Taken;
  std::set<std::string> OnDisk = {"a (3).dff"};
  auto Exists = [&](const std::string& N) { return OnDisk.count(N) > 0; };
  const char* const Want[][2] = {
      {"a.dff", "a.dff"},     {"a.dff", "a (2).dff"}, {"A.DFF", "A (3).DFF"}, {"b", "b"},
      {"b", "b (2)"},         {".hidden", ".hidden"},  {".hidden", ".hidden (2)"},
      {"a (2).dff", "a (2) (2).dff"},
  };
  for (auto& W : Want) EXPECT_EQ(UniqueFileName(W[0], Taken, Exists), W[1]) << W[0];
}

TEST(EntryName, WholeFilesReplaceOnlyWhenWritten) {
  testutil::TempDir D;
  const std::string P = D.File("out.dff");
  testutil::WriteFile(P, {1, 2, 3});
  // A failing fill leaves the old file and no temporary file.
  EXPECT_THROW(WriteWholeFile(P, [](TFileStream& F) {
                 F.WriteU32(5);
                 throw EReadError();
               }),
               EReadError);
  EXPECT_EQ(testutil::ReadFile(P), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(D.Path()), {}), 1);
  WriteWholeFile(P, [](TFileStream& F) { F.WriteU8(9); });
  EXPECT_EQ(testutil::ReadFile(P), (std::vector<uint8_t>{9}));
  // A link is neither followed nor replaced; a missing folder is a create error.
  const std::string Victim = D.File("victim");
  testutil::WriteFile(Victim, {4});
  ASSERT_EQ(::symlink(Victim.c_str(), D.File("link").c_str()), 0);
  EXPECT_THROW(WriteWholeFile(D.File("link"), [](TFileStream& F) { F.WriteU8(1); }), EFCreateError);
  EXPECT_EQ(testutil::ReadFile(Victim), (std::vector<uint8_t>{4}));
  EXPECT_TRUE(std::filesystem::is_symlink(D.File("link")));
  try {
    WriteWholeFile(D.File("none/x"), [](TFileStream&) {});
    ADD_FAILURE();
  } catch (const EFCreateError& E) {
    EXPECT_NE(std::string(E.what()).find(D.File("none/x")), std::string::npos) << E.what();
  }
}

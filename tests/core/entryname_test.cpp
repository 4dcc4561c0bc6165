#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "entryname.h"
#include "filelimit.h"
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

TEST(EntryName, RepeatedNamesGetANumberCountedWithinOneRun) {
  const char* const Want[][2] = {
      {"a.dff", "a.dff"},     {"a.dff", "a (2).dff"}, {"A.DFF", "A (3).DFF"}, {"b", "b"},
      {"b", "b (2)"},         {".hidden", ".hidden"},  {".hidden", ".hidden (2)"},
      {"a (2).dff", "a (2) (2).dff"},
  };
  // A second run over the same names gives the same names: files already
  // there are not counted.
  for (int Run = 0; Run < 2; ++Run) {
    std::set<std::string> Taken;
    for (auto& W : Want) EXPECT_EQ(UniqueFileName(W[0], Taken), W[1]) << W[0] << " in run " << Run;
  }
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

TEST(EntryName, AReplacedFileKeepsItsModeAndAHardLinkKeepsTheOldBytes) {
  testutil::TempDir D;
  const std::string P = D.File("secret.dff"), Link = D.File("link.dff");
  testutil::WriteFile(P, {1, 2, 3});
  ASSERT_EQ(::chmod(P.c_str(), 0600), 0);
  ASSERT_EQ(::link(P.c_str(), Link.c_str()), 0);
  WriteWholeFile(P, [](TFileStream& F) { F.WriteU8(9); });
  struct stat St;
  ASSERT_EQ(::stat(P.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0600u);
  EXPECT_EQ(testutil::ReadFile(P), (std::vector<uint8_t>{9}));
  EXPECT_EQ(testutil::ReadFile(Link), (std::vector<uint8_t>{1, 2, 3}));
  // A new file gets the mode a plain create gives.
  const mode_t Mask = ::umask(022);
  WriteWholeFile(D.File("new.dff"), [](TFileStream& F) { F.WriteU8(1); });
  ::umask(Mask);
  ASSERT_EQ(::stat(D.File("new.dff").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0644u);
}

TEST(EntryName, AWriteThatTheFileSystemRefusesNamesTheFileAskedFor) {
  testutil::TempDir D;
  const std::string P = D.File("big.dff");
  testutil::WriteFile(P, {1});
  std::string Message;
  {
    testutil::TFileSizeLimit Limit(1000);
    ASSERT_TRUE(Limit.Ok());
    try {
      WriteWholeFile(P, [](TFileStream& F) { F.WriteZeros(5000); });
    } catch (const EWriteError& E) {
      Message = E.what();
    }
  }
  // The file, not the temporary one written first, and the system's own reason.
  EXPECT_EQ(Message.rfind("\"" + P + "\" could not be written: ", 0), 0u) << Message;
  EXPECT_NE(Message.find(std::strerror(EFBIG)), std::string::npos) << Message;
  EXPECT_EQ(testutil::ReadFile(P), (std::vector<uint8_t>{1}));
  EXPECT_EQ(testutil::Names(D.Path()), (std::vector<std::string>{"big.dff"}));
}

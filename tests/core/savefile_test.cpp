// The one writer of whole files: what stands at the target afterwards, what
// a reader of the folder sees meanwhile, and what a failure leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "filelimit.h"
#include "rollback.h"
#include "savefile.h"
#include "stream.h"
#include "testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testutil::Names;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

mode_t ModeOf(const std::string& P) {
  struct stat St;
  return ::stat(P.c_str(), &St) == 0 ? St.st_mode & 07777 : 0;
}

// The names in Dir a reader goes by: without the writer's temporary files
// (where the file system gives them a name at all).
std::vector<std::string> Visible(const std::string& Dir) {
  std::vector<std::string> N = Names(Dir);
  std::erase_if(N, [](const std::string& S) { return S.rfind(".~", 0) == 0; });
  return N;
}

// The message of what Fn raises ("" when it raises nothing).
template <class TError = std::exception>
std::string ErrorOf(const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const TError& E) {
    return E.what();
  }
  return std::string();
}

TEST(SaveFile, ANewFileAppearsOnlyWholeWithTheModeOfAPlainCreate) {
  TempDir D;
  // Under a umask that leaves the file read-only it is written all the same.
  const std::pair<mode_t, mode_t> Cases[] = {{077, 0600}, {022, 0644}, {002, 0664}, {0222, 0444}};
  const mode_t Was = ::umask(022);
  for (const auto& [Mask, Want] : Cases) {
    SCOPED_TRACE(Mask);
    const std::string P = D.File("new" + std::to_string(Mask) + ".dff");
    const std::vector<std::string> Before = Names(D.Path());
    ::umask(Mask);
    SaveFileWhole(P, [&](TFileStream& F) {
      F.WriteU32(0x11223344);
      // A reader of the folder sees no part-written file.
      EXPECT_EQ(Visible(D.Path()), Before);
      F.WriteZeros(3);
    });
    ::umask(022);
    EXPECT_EQ(Names(D.Path()).size(), Before.size() + 1);
    EXPECT_EQ(ReadFile(P), (Bytes{0x44, 0x33, 0x22, 0x11, 0, 0, 0}));
    EXPECT_EQ(ModeOf(P), Want);
  }
  ::umask(Was);
  SaveFileWhole(D.File("empty"), nullptr, 0);
  EXPECT_EQ(FileSizeOf(D.File("empty")), 0);
  SaveFileWhole(D.File("buffer"), "abc", 3);
  EXPECT_EQ(ReadFile(D.File("buffer")), (Bytes{'a', 'b', 'c'}));
}

TEST(SaveFile, AReplacedFileKeepsItsModeWhileAHardLinkKeepsTheOldBytes) {
  TempDir D;
  const std::string P = D.File("secret.txd"), Link = D.File("link.txd");
  WriteFile(P, {1, 2, 3});
  ASSERT_EQ(::chmod(P.c_str(), 0640), 0);
  ASSERT_EQ(::link(P.c_str(), Link.c_str()), 0);
  SaveFileWhole(P, [&](TFileStream& F) {
    F.WriteU8(9);
    // Until the new file is whole the name holds the old one.
    EXPECT_EQ(ReadFile(P), (Bytes{1, 2, 3}));
    EXPECT_EQ(Visible(D.Path()), (std::vector<std::string>{"link.txd", "secret.txd"}));
  });
  EXPECT_EQ(ReadFile(P), Bytes{9});
  EXPECT_EQ(ModeOf(P), 0640u);
  EXPECT_EQ(ReadFile(Link), (Bytes{1, 2, 3}));
  EXPECT_EQ(Names(D.Path()), (std::vector<std::string>{"link.txd", "secret.txd"}));
  // A file its owner made read-only is replaced by its owner, and stays read-only.
  ASSERT_EQ(::chmod(P.c_str(), 0400), 0);
  if (::geteuid() == 0) {
    SaveFileWhole(P, "x", 1);
    EXPECT_EQ(ReadFile(P), Bytes{'x'});
    EXPECT_EQ(ModeOf(P), 0400u);
  }
}

// A failed fill or a full disk, for a new file and for one that is
// replaced: the error names the file, an old file stays whole, no
// temporary file is left.
TEST(SaveFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
  TempDir D;
  const std::string Old = D.File("old.gxt"), New = D.File("new.gxt");
  WriteFile(Old, {5, 6, 7});
  const std::vector<std::string> Before = Names(D.Path());
  const std::string FullDisk = SystemReason(EFBIG);
  for (const std::string& P : {Old, New}) {
    SCOPED_TRACE(P);
    EXPECT_THROW(SaveFileWhole(P,
                               [](TFileStream& F) {
                                 F.WriteZeros(100);
                                 throw EReadError("the source ended");
                               }),
                 EReadError);
    std::string Message;
    {
      testutil::TFileSizeLimit Limit(1000);
      ASSERT_TRUE(Limit.Ok());
      Message = ErrorOf<EWriteError>([&] { SaveFileWhole(P, [](TFileStream& F) { F.WriteZeros(5000); }); });
    }
    EXPECT_EQ(Message, "\"" + P + "\" could not be written: " + FullDisk);
    EXPECT_EQ(Names(D.Path()), Before);
    EXPECT_EQ(ReadFile(Old), (Bytes{5, 6, 7}));
  }
}

TEST(SaveFile, ALinkAFolderOrAMissingFolderIsRefusedAndNamed) {
  TempDir D;
  const std::string Victim = D.File("victim");
  WriteFile(Victim, {4});
  ASSERT_EQ(::mkdir(D.File("dir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(Victim.c_str(), D.File("link").c_str()), 0);
  ASSERT_EQ(::symlink(D.File("absent").c_str(), D.File("dangling").c_str()), 0);
  ASSERT_EQ(::symlink(D.File("dir").c_str(), D.File("dirlink").c_str()), 0);
  const std::vector<std::string> Before = Names(D.Path());
  const std::string Link = "A symbolic link of that name is in the folder; it is left alone.";
  const std::pair<std::string, std::string> Cases[] = {
      {"link", Link},
      {"dangling", Link},
      {"dirlink", Link},
      {"dir", std::strerror(EISDIR)},
      {"none/x", std::strerror(ENOENT)},
      {"victim/x", std::strerror(ENOTDIR)},
  };
  for (const auto& [Name, Why] : Cases) {
    SCOPED_TRACE(Name);
    const std::string P = D.File(Name);
    EXPECT_EQ(ErrorOf<EFCreateError>([&] { SaveFileWhole(P, "new", 3); }),
              "Cannot create file \"" + P + "\". " + Why);
  }
  EXPECT_EQ(Names(D.Path()), Before);
  EXPECT_TRUE(Names(D.File("dir")).empty());
  EXPECT_EQ(ReadFile(Victim), Bytes{4});
  EXPECT_TRUE(std::filesystem::is_symlink(D.File("link")));
}

// Run without root's rights: what the user may not write is refused, and
// the file stays as it was.
TEST(SaveFile, WhatTheUserMayNotWriteIsRefused) {
  TempDir D;
  ASSERT_EQ(::chmod(D.Path().c_str(), 0755), 0);
  const std::string Open = D.File("open"), Locked = D.File("open/locked.ifp"), Shut = D.File("shut");
  ASSERT_EQ(::mkdir(Open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(Open.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(Shut.c_str(), 0755), 0);
  WriteFile(Locked, {7, 7});
  ASSERT_EQ(::chmod(Locked.c_str(), 0444), 0);
  std::string Refused, Closed, Fresh;
  {
    testutil::TAsNobody As;
    if (!As.Works()) GTEST_SKIP() << "cannot take another user's rights";
    Refused = ErrorOf<EFCreateError>([&] { SaveFileWhole(Locked, "x", 1); });
    Closed = ErrorOf<EFCreateError>([&] { SaveFileWhole(Shut + "/new.ifp", "x", 1); });
    Fresh = ErrorOf([&] { SaveFileWhole(Open + "/new.ifp", "x", 1); });
  }
  const std::string Denied = std::strerror(EACCES);
  EXPECT_EQ(Refused, "Cannot create file \"" + Locked + "\". " + Denied);
  EXPECT_EQ(Closed, "Cannot create file \"" + Shut + "/new.ifp\". " + Denied);
  EXPECT_EQ(Fresh, "");
  EXPECT_EQ(ReadFile(Locked), (Bytes{7, 7}));
  EXPECT_EQ(Names(Open), (std::vector<std::string>{"locked.ifp", "new.ifp"}));
  EXPECT_TRUE(Names(Shut).empty());
}

TEST(SaveFile, ADeviceIsWrittenIntoAndAFullOneSaysSo) {
  SaveFileWhole("/dev/null", "abc", 3);
  struct stat St;
  ASSERT_EQ(::stat("/dev/null", &St), 0);
  EXPECT_TRUE(S_ISCHR(St.st_mode));
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(ErrorOf<EWriteError>([] { SaveFileWhole("/dev/full", "abc", 3); }),
            "\"/dev/full\" could not be written: " + SystemReason(ENOSPC));
}

// Another program makes a file of the name while the new one is written:
// that file is not replaced.
TEST(SaveFile, AFileMadeMeanwhileUnderTheNameIsLeftAlone) {
  TempDir D;
  const std::string P = D.File("race.dff");
  const std::string Message = ErrorOf<EFCreateError>([&] {
    SaveFileWhole(P, [&](TFileStream& F) {
      F.WriteU8(1);
      WriteFile(P, {2, 2});
    });
  });
  EXPECT_NE(Message.find("\"" + P + "\""), std::string::npos) << Message;
  EXPECT_NE(Message.find("that file is left alone"), std::string::npos) << Message;
  EXPECT_EQ(ReadFile(P), (Bytes{2, 2}));
  EXPECT_EQ(Names(D.Path()), std::vector<std::string>{"race.dff"});
}

TEST(RollBack, TheChangesErrorGoesOnUnlessPuttingBackFailsToo) {
  // Put back: the change's own error, as it was.
  bool Undone = false;
  try {
    try {
      throw EReadError("\"a.img\" could not be read: gone");
    } catch (...) {
      RollBack("a.img", [&] { Undone = true; });
    }
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "\"a.img\" could not be read: gone");
  }
  EXPECT_TRUE(Undone);
  // Not put back: the file is named as perhaps damaged, with both reasons.
  const std::string Message = ErrorOf<EWriteError>([] {
    try {
      throw EWriteError("a.img", ENOSPC);
    } catch (...) {
      RollBack("a.img", [] { throw EWriteError("a.img", EIO); });
    }
  });
  EXPECT_EQ(Message, "\"a.img\" may now be damaged. \"a.img\" could not be written: " + SystemReason(ENOSPC) +
                         ". Putting its earlier bytes back failed too: \"a.img\" could not be written: " +
                         SystemReason(EIO));
}

}  // namespace

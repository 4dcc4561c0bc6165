#include <gtest/gtest.h>

#include "companion.h"
#include "testutil.h"

TEST(Companion, ChangeFileExt) {
  EXPECT_EQ(ChangeFileExt("/a/gta3.img", ".dir"), "/a/gta3.dir");
  EXPECT_EQ(ChangeFileExt("/a/GTA3.IMG", ".dir"), "/a/GTA3.dir");
  EXPECT_EQ(ChangeFileExt("/a.b/noext", ".dir"), "/a.b/noext.dir");
  EXPECT_EQ(ChangeFileExt("x.tar.img", ".dir"), "x.tar.dir");
}

TEST(Companion, FindsTheExactNameFirstThenOneDifferingInCase) {
  testutil::TempDir D;
  testutil::WriteFile(D.File("CUTS.IMG"), {});
  // Nothing there: the plain name comes back.
  EXPECT_EQ(FindCompanionFile(D.File("CUTS.IMG"), ".dir"), D.File("CUTS.dir"));
  testutil::WriteFile(D.File("CUTS.DIR"), {});
  EXPECT_EQ(FindCompanionFile(D.File("CUTS.IMG"), ".dir"), D.File("CUTS.DIR"));
  testutil::WriteFile(D.File("CUTS.dir"), {});
  EXPECT_EQ(FindCompanionFile(D.File("CUTS.IMG"), ".dir"), D.File("CUTS.dir"));
  // The base name must match exactly; a folder does not count.
  testutil::WriteFile(D.File("Sfx.SDT"), {});
  EXPECT_EQ(FindCompanionFile(D.File("SFX.RAW"), ".sdt"), D.File("SFX.sdt"));
  std::filesystem::create_directory(D.File("BANK.SDT"));
  EXPECT_EQ(FindCompanionFile(D.File("BANK.RAW"), ".sdt"), D.File("BANK.sdt"));
}

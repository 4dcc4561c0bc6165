/*
 * Tests that ChangeFileExt swaps only the last extension of the file name part, and that
 * FindCompanionFile prefers an existing exact-case companion, then one differing in case, else
 * returns the plain name.
 */
#include <gtest/gtest.h>

#include "companion.h"
#include "testutil.h"

TEST(Companion, ChangeFileExt) {
  EXPECT_EQ(ChangeFileExt("/a/models.img", ".dir"), "/a/models.dir");
  EXPECT_EQ(ChangeFileExt("/a/MODELS.IMG", ".dir"), "/a/MODELS.dir");
  // A dot in a folder name is no extension; a name without one gets the new extension appended.
  EXPECT_EQ(ChangeFileExt("/a.b/noext", ".dir"), "/a.b/noext.dir");
  EXPECT_EQ(ChangeFileExt("x.tar.img", ".dir"), "x.tar.dir");
}

TEST(Companion, FindsTheExactNameFirstThenOneDifferingInCase) {
  testutil::TempDir D;
  testutil::WriteFile(D.File("PARTS.IMG"), {});
  // Nothing there: the plain name comes back.
  EXPECT_EQ(FindCompanionFile(D.File("PARTS.IMG"), ".dir"), D.File("PARTS.dir"));
  testutil::WriteFile(D.File("PARTS.DIR"), {});
  EXPECT_EQ(FindCompanionFile(D.File("PARTS.IMG"), ".dir"), D.File("PARTS.DIR"));
  testutil::WriteFile(D.File("PARTS.dir"), {});
  EXPECT_EQ(FindCompanionFile(D.File("PARTS.IMG"), ".dir"), D.File("PARTS.dir"));
  // The base name must match exactly; a folder does not count.
  testutil::WriteFile(D.File("Sounds.SDT"), {});
  EXPECT_EQ(FindCompanionFile(D.File("SOUNDS.RAW"), ".sdt"), D.File("SOUNDS.sdt"));
  // A directory of the companion's name is passed over, so the plain name comes back.
  std::filesystem::create_directory(D.File("BANK.SDT"));
  EXPECT_EQ(FindCompanionFile(D.File("BANK.RAW"), ".sdt"), D.File("BANK.sdt"));
}

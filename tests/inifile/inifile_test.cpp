/*
 * Checks TIniFile against files on disk: each test writes a file into its own TempDir, opens it by
 * path, calls the read or write methods, and compares the exact text read back. Reads must match
 * section and key names without case, keep file order and trim values. Writes must reach the file
 * at once, so a second TIniFile on the same path sees them. They must also leave untouched lines,
 * line endings, file mode and symbolic links as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "exceptions.h"
#include "inifile.h"
#include "testutil.h"

using testutil::ReadText;
using testutil::TempDir;
using testutil::WriteText;

TEST(IniFile, MissingFileReadsDefaultsAndIsNotCreated) {
  TempDir D;
  TIniFile Ini(D.File("setting.ini"));
  EXPECT_EQ(Ini.ReadString("SETTING", "FORMCOLOR", "dflt"), "dflt");
  EXPECT_FALSE(Ini.ValueExists("SETTING", "FORMCOLOR"));
  EXPECT_TRUE(Ini.ReadSectionValues("TOOLS").empty());
  EXPECT_TRUE(Ini.ReadSections().empty());
  // Reading alone must not create the file, so the path still reads back empty.
  EXPECT_TRUE(testutil::ReadFile(D.File("setting.ini")).empty());
}

TEST(IniFile, KeepsFileOrderAndMatchesNamesWithoutCase) {
  TempDir D;
  // Spaces around a value are trimmed and the quotes around "quoted value" are removed.
  WriteText(D.File("a.ini"), "; comment\n[Tools]\nzeta = /bin/z \nAlpha=/bin/a\nmid=\"quoted value\"\n\n[other]\nx=1\n");
  TIniFile Ini(D.File("a.ini"));
  auto V = Ini.ReadSectionValues("TOOLS");
  ASSERT_EQ(V.size(), 3u);
  EXPECT_EQ(V[0], std::make_pair(std::string("zeta"), std::string("/bin/z")));
  EXPECT_EQ(V[1].first, "Alpha");
  EXPECT_EQ(V[2].second, "quoted value");
  // Both the section and the key are looked up in a case different from the file's.
  EXPECT_EQ(Ini.ReadString("tools", "ALPHA", ""), "/bin/a");
  EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"Tools", "other"}));
  EXPECT_EQ(Ini.ReadSection("Other"), (std::vector<std::string>{"x"}));
}

TEST(IniFile, WritesThroughAtOnceAndKeepsUnknownLines) {
  TempDir D;
  std::string Path = D.File("s.ini");
  WriteText(Path, "# hand-written note\n[SETTING]\nLANGUAGE=English\nnot an entry line\n\n[TOOLS]\nA=/x\n");
  // Two objects on one path: each reads what the other just wrote, so neither serves a stale copy.
  TIniFile One(Path), Two(Path);
  One.WriteString("setting", "formcolor", "clRed");
  EXPECT_EQ(Two.ReadString("SETTING", "FORMCOLOR", ""), "clRed");
  Two.WriteString("SETTING", "LANGUAGE", "Deutsch");
  EXPECT_EQ(One.ReadString("SETTING", "language", ""), "Deutsch");
  One.WriteString("LASTFILES", "1", "/data/a.img");
  // The new key goes after the section's last non-blank line, keeping the name's case as passed,
  // before the blank line. The new section goes at the end of the file. The comment line and the
  // unparsable line survive.
  EXPECT_EQ(ReadText(Path),
            "# hand-written note\n[SETTING]\nLANGUAGE=Deutsch\nnot an entry line\nformcolor=clRed\n\n[TOOLS]\nA=/x\n"
            "[LASTFILES]\n1=/data/a.img\n");
}

TEST(IniFile, UnchangedWriteLeavesTheFileAloneAndCrLfIsKept) {
  TempDir D;
  std::string Path = D.File("w.ini");
  WriteText(Path, "[LASTFILES]\r\n1=/a\r\n2=/b\r\n");
  TIniFile Ini(Path);
  // Writing "/a" where 1 already reads "/a" must leave the file byte for byte.
  Ini.WriteString("LASTFILES", "1", "/a");
  EXPECT_EQ(ReadText(Path), "[LASTFILES]\r\n1=/a\r\n2=/b\r\n");
  // The added line takes the CR LF ending of the line before it.
  Ini.WriteString("LASTFILES", "3", "/c");
  EXPECT_EQ(ReadText(Path), "[LASTFILES]\r\n1=/a\r\n2=/b\r\n3=/c\r\n");
}

// A write of the value a line already reads as leaves the line as the user
// wrote it: its spacing, the case of its name, its quotes.
TEST(IniFile, AValueThatReadsTheSameKeepsItsLine) {
  TempDir D;
  const std::string Path = D.File("h.ini");
  const std::string Hand = "[SETTING]\r\n  formcolor = clRed \r\nTEMPDIR=\"/tmp/my dir\"\nBLEND=True\n";
  WriteText(Path, Hand);
  TIniFile Ini(Path);
  Ini.WriteString("SETTING", "FORMCOLOR", "clRed");
  Ini.WriteString("SETTING", "TEMPDIR", "/tmp/my dir");
  EXPECT_EQ(ReadText(Path), Hand);
  Ini.WriteString("SETTING", "FORMCOLOR", "clBlue");
  // Only the changed line is rewritten, as NAME=value with the name's case from the call. Its CR
  // LF stays, and the other lines are kept.
  EXPECT_EQ(ReadText(Path), "[SETTING]\r\nFORMCOLOR=clBlue\r\nTEMPDIR=\"/tmp/my dir\"\nBLEND=True\n");
}

TEST(IniFile, EightBitTextAndNumbers) {
  TempDir D;
  TIniFile Ini(D.File("b.ini"));
  // Bytes above 0x7F must pass through unchanged in both directions.
  std::string Name = "caf\xE9 \xFF";
  Ini.WriteString("S", "K", Name);
  EXPECT_EQ(Ini.ReadString("S", "K", ""), Name);
  Ini.WriteInteger("S", "N", -42);
  EXPECT_EQ(Ini.ReadInteger("S", "N", 0), -42);
  Ini.WriteString("S", "H", "$FF");
  // A leading "$" marks hexadecimal, so "$FF" reads as 255.
  EXPECT_EQ(Ini.ReadInteger("S", "H", 0), 255);
  Ini.WriteString("S", "Bad", "12x");
  // "12x" is not a whole number, so the default 7 comes back rather than 12.
  EXPECT_EQ(Ini.ReadInteger("S", "Bad", 7), 7);
  Ini.WriteBool("S", "B", true);
  // WriteBool(true) stores the text "1".
  EXPECT_EQ(Ini.ReadString("S", "B", ""), "1");
  EXPECT_TRUE(Ini.ReadBool("S", "B", false));
}

TEST(IniFile, DeleteEraseAndRefusedLineBreaks) {
  TempDir D;
  std::string Path = D.File("c.ini");
  WriteText(Path, "[A]\nx=1\ny=2\n[B]\nz=3\n");
  TIniFile Ini(Path);
  Ini.DeleteKey("a", "X");
  Ini.EraseSection("b");
  EXPECT_EQ(ReadText(Path), "[A]\ny=2\n");
  // A value holding line breaks would inject a [TOOLS] section, so the write throws and the file
  // stays as it was.
  EXPECT_THROW(Ini.WriteString("A", "k", "evil\n[TOOLS]\nrm=/bin/rm"), Exception);
  EXPECT_EQ(ReadText(Path), "[A]\ny=2\n");
}

TEST(IniFile, FirstOfRepeatedSectionsCounts) {
  TempDir D;
  std::string Path = D.File("r.ini");
  // "[a]" repeats "[A]" without case. Only the first is used, so k reads "first", j (only in the
  // repeat) is absent, and one section is listed.
  WriteText(Path, "[A]\nk=first\n[a]\nk=second\nj=1\n");
  TIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadString("A", "k", ""), "first");
  EXPECT_FALSE(Ini.ValueExists("A", "j"));
  EXPECT_EQ(Ini.ReadSections().size(), 1u);
}

// A link is read through but never written through: a write is refused,
// naming the file, and leaves the link and its file as they were.
TEST(IniFile, AWriteKeepsTheFileModeAndALinkIsOnlyRead) {
  TempDir D;
  std::string Real = D.File("real.ini");
  std::string Link = D.File("setting.ini");
  WriteText(Real, "[A]\nx=1\n");
  // The mode is narrowed to owner read/write so the later check can tell whether a rewrite kept
  // it.
  std::filesystem::permissions(Real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(Real, Link);
  TIniFile Ini(Link);
  EXPECT_EQ(Ini.ReadString("A", "x", ""), "1");
  try {
    Ini.WriteString("A", "y", "2");
    ADD_FAILURE() << "written through the link";
  } catch (const EFCreateError& E) {
    // The message must hold the link's path in double quotes and say it is a symbolic link.
    EXPECT_NE(std::string(E.what()).find("\"" + Link + "\""), std::string::npos) << E.what();
    EXPECT_NE(std::string(E.what()).find("symbolic link"), std::string::npos) << E.what();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(Link));
  EXPECT_EQ(ReadText(Real), "[A]\nx=1\n");
  // Writing through the real path succeeds, and its mode must come back unchanged.
  TIniFile(Real).WriteString("A", "y", "2");
  EXPECT_EQ(ReadText(Real), "[A]\nx=1\ny=2\n");
  EXPECT_EQ(std::filesystem::status(Real).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  int Files = 0;
  // Every entry in the directory is counted. Anything beyond the link and its target would be a
  // leftover file from the rewrite.
  for ([[maybe_unused]] auto& E : std::filesystem::directory_iterator(D.Path())) ++Files;
  EXPECT_EQ(Files, 2);  // the link and its file: no temporary left behind
}

// Every line keeps its own ending through a rewrite; new lines take the
// ending of the line before them.
TEST(IniFile, EachLineKeepsItsOwnEnding) {
  struct TCase {
    const char* What;
    std::string Before;
    std::function<void(TIniFile&)> Edit;
    std::string After;
  };
  // Each case gives the file before, one edit, and the exact file after. The cases cover mixed
  // endings, CR CR LF, a missing final ending, and a lone CR that gains an LF.
  const std::vector<TCase> Cases = {
      {"LF and CR LF mixed", "[A]\nx=1\r\ny=2\n", [](TIniFile& I) { I.WriteString("A", "x", "5"); },
       "[A]\nx=5\r\ny=2\n"},
      {"CR CR LF keeps both CRs", "[A]\nx=1\r\r\ny=2\r\n", [](TIniFile& I) { I.WriteString("A", "y", "3"); },
       "[A]\nx=1\r\r\ny=3\r\n"},
      {"changed line without an ending stays without", "[A]\nx=1", [](TIniFile& I) { I.WriteString("A", "x", "2"); },
       "[A]\nx=2"},
      {"line added after a last line without an ending", "[A]\nx=1",
       [](TIniFile& I) { I.WriteString("A", "y", "2"); }, "[A]\nx=1\ny=2\n"},
      {"new section in a CR LF file", "[A]\r\nx=1", [](TIniFile& I) { I.WriteString("B", "k", "v"); },
       "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
      {"inserted line takes the ending of the line before it", "[A]\r\nx=1\n\n[B]\r\n",
       [](TIniFile& I) { I.WriteString("A", "y", "2"); }, "[A]\r\nx=1\ny=2\n\n[B]\r\n"},
      {"a last line ending in a lone CR gains an LF before a new line", "x=1\r",
       [](TIniFile& I) { I.WriteString("B", "k", "v"); }, "x=1\r\n[B]\r\nk=v\r\n"},
      {"deleted key leaves the other endings", "[A]\r\nx=1\ny=2\r\r\n", [](TIniFile& I) { I.DeleteKey("A", "x"); },
       "[A]\r\ny=2\r\r\n"},
      {"erased section leaves the other endings", "[A]\r\nx=1\n[B]\nz=3\r\r\n[C]\rq=1\r\n",
       [](TIniFile& I) { I.EraseSection("B"); }, "[A]\r\nx=1\n[C]\rq=1\r\n"},
  };
  for (const TCase& C : Cases) {
    // The trace names the failing case, since all cases share one EXPECT.
    SCOPED_TRACE(C.What);
    TempDir D;
    const std::string Path = D.File("e.ini");
    WriteText(Path, C.Before);
    TIniFile Ini(Path);
    C.Edit(Ini);
    EXPECT_EQ(ReadText(Path), C.After);
  }
}

TEST(IniFile, ValuesOfLinesEndingInCrCrLfHaveNoCr) {
  TempDir D;
  const std::string Path = D.File("v.ini");
  // With CR CR LF endings, both CRs must be dropped from values and names, and " two " is trimmed
  // to "two".
  WriteText(Path, "[A]\r\r\nx=1\r\r\ny= two \r\n");
  TIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadString("A", "x", ""), "1");
  EXPECT_EQ(Ini.ReadString("A", "y", ""), "two");
  EXPECT_EQ(Ini.ReadSection("A"), (std::vector<std::string>{"x", "y"}));
}

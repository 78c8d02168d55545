// The library's pieces behind the tool's archiver commands, case by case: wildcard
// matching of item names, digest-list lines, fixed times, and CRC list names.
#include <gtest/gtest.h>

#include "packager/fixed_time.h"
#include "packager/member_selection.h"
#include "base/error.h"
#include "integrity/crclist.h"
#include "integrity/digest_list.h"
#include "platform/platform.h"
#include "support/tempdir.h"

namespace qb {
namespace {

TEST(GlobMatch, Table) {
  struct Case {
    const char* Pattern;
    const char* Name;
    bool Matches;
  } cases[] = {
      {"*", "", true},
      {"*", "sub\\a.txt", true},
      {"*.txt", "sub\\a.txt", true},
      {"a.txt", "A.TXT", true},
      {"a?txt", "a.txt", true},
      {"a?txt", "atxt", false},
      {"*.o", "x.obj", false},
      {"s*\\*.c", "src\\m.c", true},
      {"**a", "bba", true},
      {"*a*b", "xaybzb", true},
      {"a*", "ba", false},
      {"", "", true},
      {"", "a", false},
      {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobMatch(c.Pattern, c.Name), c.Matches) << c.Pattern << " / " << c.Name;
}

TEST(GlobMatch, DoubleByteCharactersAreOneCharacterWhateverTheirSecondByte) {
  if (os::AnsiCodePage() != 936) GTEST_SKIP() << "needs code page 936";
  // "淺" is 9C 5C: its second byte is "\", and it is no folder separator here.
  EXPECT_TRUE(GlobMatch("?.txt", "\x9C\x5C.txt"));
  EXPECT_FALSE(GlobMatch("*\\*", "\x9C\x5C.txt"));
  EXPECT_TRUE(GlobMatch("*\\*", "sub\\\x9C\x5C.txt"));
  MemberSelection folder({"\x9C\x5C"});
  EXPECT_TRUE(folder.Selects("\x9C\x5C\\a.txt"));
  EXPECT_FALSE(
      folder.Selects("\x9C\x5C"
                     "a.txt"));
}

TEST(MemberSelection, FoldersSelectWhatLiesInThemAndUnmatchedPatternsAreKept) {
  MemberSelection selection({"sub/", "a.txt", "none*"});
  EXPECT_TRUE(selection.Selects("sub\\deep\\d.bin"));
  EXPECT_TRUE(selection.Selects("A.txt"));
  EXPECT_FALSE(selection.Selects("subway.txt"));
  // Unmatched reflects the Selects calls made before it: "sub/" and "a.txt" have hit a name by
  // now, "none*" has not.
  EXPECT_EQ(selection.Unmatched(), std::vector<std::string>{"none*"});
  EXPECT_TRUE(MemberSelection({}).SelectsAll());
}

// An edit knows every name at once: the case as written first, per pattern.
TEST(MemberSelection, AmongKnownNamesTheCaseAsWrittenComesFirst) {
  const std::vector<std::string> names = {"html\\index.html", "html\\Index.html", "HTML\\x", "faq.html"};
  const struct {
    std::vector<std::string> Patterns;
    std::vector<bool> Selected;
  } cases[] = {
      {{"html/index.html"}, {true, false, false, false}},
      {{"html/Index.html"}, {false, true, false, false}},
      {{"HTML/INDEX.HTML"}, {true, true, false, false}},  // none as written: either case
      {{"html"}, {true, true, false, false}},             // "HTML\x" is another folder
      {{"Html"}, {true, true, true, false}},
      {{"FAQ.html", "html/index.html"}, {true, false, false, true}},
      {{"*.HTML"}, {true, true, false, true}},
  };
  for (const auto& c : cases) {
    MemberSelection selection(c.Patterns);
    EXPECT_EQ(selection.SelectAmong(names), c.Selected) << c.Patterns[0];
    EXPECT_TRUE(selection.Unmatched().empty()) << c.Patterns[0];
  }
  MemberSelection none({"nothing"});
  EXPECT_EQ(none.SelectAmong(names), std::vector<bool>(4, false));
  EXPECT_EQ(none.Unmatched(), std::vector<std::string>{"nothing"});
}

TEST(DigestLine, Table) {
  struct Case {
    const char* Line;
    bool Ok;
    uint32_t Crc;
    const char* File;
  } cases[] = {
      {"352441c2\tabc", true, 0x352441c2, "abc"},
      {"352441C2  a b.txt\r", true, 0x352441c2, "a b.txt"},
      {"0A1B2C *bin.dat", true, 0x0a1b2c, "bin.dat"},
      {"  empty.txt", true, 0, "empty.txt"},
      {"123456789 toolong", false, 0, ""},
      {"xyz file", false, 0, ""},
      {"352441c2", false, 0, ""},
      {"352441c2  ", false, 0, ""},
  };
  for (const Case& c : cases) {
    // Starting from 1 shows that the parser stores the 0 expected for the line without a digest,
    // and does not leave the variable as it was.
    uint32_t crc = 1;
    std::string file;
    EXPECT_EQ(ParseDigestLine(c.Line, crc, file), c.Ok) << c.Line;
    if (!c.Ok) continue;
    EXPECT_EQ(crc, c.Crc) << c.Line;
    EXPECT_EQ(file, c.File) << c.Line;
  }
  EXPECT_EQ(CrcStd(0), "00000000");
  EXPECT_EQ(CrcStd(0xCBF43926), "cbf43926");
}

TEST(FixedTime, EpochAndTextsGiveTheSameUtcCalendarTime) {
  const double expected = 25569.0 + 1700000000.0 / 86400.0;
  EXPECT_NEAR(ParseFixedTime("@1700000000"), expected, 1e-9);
  EXPECT_EQ(ParseFixedTime("@1700000000"), ParseFixedTime("2023-11-14 22:13:20"));
  // File times step by two seconds.
  EXPECT_EQ(ParseFixedTime("@1700000001"), ParseFixedTime("@1700000000"));
  EXPECT_NEAR(ParseFixedTime("2024-02-29"), 45351.0, 1e-9);
  for (const char* bad : {"", "@", "@-5", "@12ab", "@315532799", "1979-12-31", "2024-13-01",
                          "2024-01-01 25:00:00", "2024-01-01x", "yesterday", "2108-01-01", "@4354819200"})
    EXPECT_THROW(ParseFixedTime(bad), QbError) << bad;
}

TEST(CrcListName, RelativeToTheArchivesFolder) {
  test::TempDir dir;
  EXPECT_EQ(CrcListName(dir / "app/ZmData1.dat", dir / "app/bin/x.dll"), "bin\\x.dll");
  EXPECT_EQ(CrcListName(dir / "app/ZmData1.dat", dir / "app/./bin/../y.ini"), "y.ini");
  EXPECT_THROW(CrcListName(dir / "app/ZmData1.dat", dir / "other/y.ini"), QbError);
  // The archive's own folder has no name relative to itself, so it is refused like a path outside.
  EXPECT_THROW(CrcListName(dir / "app/ZmData1.dat", dir / "app"), QbError);
  EXPECT_EQ(CrcListName("ZmData1.dat", "sub/z.txt"), "sub\\z.txt");
}

}  // namespace
}  // namespace qb

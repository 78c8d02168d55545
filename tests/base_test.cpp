#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/datetime.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "support/env_scope.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- strings

TEST(Strings, TrimRemovesEveryByteUpToBlank) {
  struct Case {
    std::string in, both, left, right;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"  a b \t\r\n", "a b", "a b \t\r\n", "  a b"},
      {"\x01x\x1f", "x", "x\x1f", "\x01x"},
      {"\xb2\xe2 ", "\xb2\xe2", "\xb2\xe2 ", "\xb2\xe2"},  // GBK bytes are not blanks
      {" \t ", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both) << c.in;
    EXPECT_EQ(TrimLeft(c.in), c.left) << c.in;
    EXPECT_EQ(TrimRight(c.in), c.right) << c.in;
  }
}

TEST(Strings, CaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperAscii("abz AZ 09 \xc4\xe3"), "ABZ AZ 09 \xc4\xe3");
  EXPECT_EQ(LowerAscii("ABZ az [\xc4\xe3]"), "abz az [\xc4\xe3]");
  EXPECT_TRUE(SameTextAscii("FileList", "FILELIST"));
  EXPECT_FALSE(SameTextAscii("FileList", "FileLists"));
  // These bytes differ by 0x20, just as "A" and "a" do, so folding by that bit without a check for
  // letters would make them equal.
  EXPECT_FALSE(SameTextAscii("\xc4", "\xe4"));  // no case folding above ASCII
}

TEST(Strings, SplitLinesAtEveryKindOfBreak) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\nx", {"", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinLines({}), "");
}

TEST(Strings, ReplaceAll) {
  EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");  // no overlapping matches
  // An empty search text leaves the input as it is; taken literally, it would match at every
  // position without moving forward.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("abc", "B", "x"), "abc");
  EXPECT_EQ(ReplaceAllNoCase("%AppPath%x\\%apppath%", "%APPPATH%", "C:\\Q\\"), "C:\\Q\\x\\C:\\Q\\");
  EXPECT_EQ(ReplaceAllNoCase("keep CASE of the rest", "case", "Case"), "keep Case of the rest");
  EXPECT_EQ(ReplaceAllNoCase("xx", "", "y"), "xx");
}

TEST(Strings, StrToIntAcceptsTheRuntimeForms) {
  struct Case {
    std::string text;
    int32_t value;
  };
  const Case cases[] = {
      {"0", 0},
      {"123", 123},
      {"   42", 42},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"$1F", 31},
      {"0x1f", 31},
      {"0X10", 16},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},  // hexadecimal is the bit pattern
      {"$80000000", std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    int32_t value = 0;
    EXPECT_TRUE(TryStrToInt(c.text, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(Strings, StrToIntRefusesEverythingElse) {
  const char* const cases[] = {"",
                               " ",
                               "abc",
                               "12 ",
                               "1.5",
                               "1e3",
                               "+",
                               "-",
                               "+-1",
                               "$",
                               "0x",
                               "$G",
                               "\t5",
                               "2147483648",
                               "-2147483649",
                               "$100000000",
                               "99999999999999999999"};
  for (const char* text : cases) {
    int32_t value = 0;
    EXPECT_FALSE(TryStrToInt(text, value)) << text;
    try {
      StrToInt(text);
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const ConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(Strings, StrToInt64Range) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  // The magnitude is one more than the largest positive value, so the digits cannot be gathered as
  // a positive int64_t and negated afterwards.
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(StrToInt64(" 4294967296"), 4294967296LL);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_THROW(StrToInt64("9223372036854775808"), ConvertError);
  EXPECT_THROW(StrToInt64("$10000000000000000"), ConvertError);
  EXPECT_THROW(StrToInt64("x"), ConvertError);
}

TEST(Strings, FieldTextStopsAtTheFirstZero) {
  const char withZero[8] = {'a', 'b', 'c', 0, 'd', 'e', 'f', 0};
  const char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(FieldText(withZero, sizeof withZero), "abc");
  // This array has no terminating zero, so the given size is what ends the text; reading on to a
  // zero would run past the array.
  EXPECT_EQ(FieldText(full, sizeof full), "wxyz");
  EXPECT_EQ(FieldText(withZero + 3, 1), "");
}

// ---------------------------------------------------------------- paths

TEST(Paths, SplitIntoFolderNameAndExtension) {
  struct Case {
    std::string path, folder, name, ext;
  };
  const Case cases[] = {
      {"C:\\dir\\file.txt", "C:\\dir\\", "file.txt", ".txt"},
      {"dir/sub/a.b.c", "dir/sub/", "a.b.c", ".c"},
      {"dir.x\\file", "dir.x\\", "file", ""},
      {"noext", "", "noext", ""},
      {".bashrc", "", ".bashrc", ".bashrc"},
      {"dir\\", "dir\\", "", ""},
      {"mixed\\a/b.z", "mixed\\a/", "b.z", ".z"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
  }
  // ":" ends a drive on Windows; on Linux it is a character of a name (Algorithm::Diff.3pm).
  struct Colon {
    std::string path;
    Case windows, posix;
  };
  const Colon colons[] = {
      {"C:file.dat", {"", "C:", "file.dat", ".dat"}, {"", "", "C:file.dat", ".dat"}},
      {"man3\\Algorithm::Diff.3pm",
       {"", "man3\\Algorithm::", "Diff.3pm", ".3pm"},
       {"", "man3\\", "Algorithm::Diff.3pm", ".3pm"}},
      {"a:b\\c.x:y", {"", "a:b\\c.x:", "y", ""}, {"", "a:b\\", "c.x:y", ".x:y"}},
  };
  for (const Colon& c : colons) {
    const Case& want = os::WindowsPathRules() ? c.windows : c.posix;
    EXPECT_EQ(ExtractFilePath(c.path), want.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), want.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), want.ext) << c.path;
  }
}

TEST(Paths, TrailingDelimiter) {
  EXPECT_TRUE(IsPathDelimiter('\\'));
  EXPECT_TRUE(IsPathDelimiter('/'));
  EXPECT_FALSE(IsPathDelimiter(':'));
  EXPECT_EQ(IncludeTrailingDelimiter("a"), "a\\");
  EXPECT_EQ(IncludeTrailingDelimiter("a\\"), "a\\");
  EXPECT_EQ(IncludeTrailingDelimiter("a/"), "a/");
  // An empty path is no exception, and the result then names a root folder, not the current one.
  EXPECT_EQ(IncludeTrailingDelimiter(""), "\\");
}

TEST(Paths, ForceDirectoriesMakesEveryMissingLevel) {
  test::TempDir dir;
  const std::string deep = dir.Path() + "a\\b\\c";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(os::DirectoryExists(dir / "a/b/c"));
  EXPECT_TRUE(ForceDirectories(deep + "\\"));  // already there
  EXPECT_TRUE(ForceDirectories(dir.Path()));
  EXPECT_FALSE(ForceDirectories(""));

  dir.Write("file", "x");
  EXPECT_FALSE(ForceDirectories(dir.Path() + "file\\sub"));  // a file is in the way

  if (!os::WindowsPathRules()) {
    // A folder whose name ends in ":" is a folder like any other on Linux, parents and all.
    EXPECT_TRUE(ForceDirectories(dir.Path() + "p:\\q::\\"));
    EXPECT_TRUE(os::DirectoryExists(dir / "p:/q::"));
  }

  os::fault::Arm(os::fault::Kind::CreateDir, 2);  // the second level cannot be made
  EXPECT_FALSE(ForceDirectories(dir.Path() + "x\\y\\z"));
  os::fault::DisarmAll();
  EXPECT_TRUE(os::DirectoryExists(dir / "x"));
  EXPECT_FALSE(os::DirectoryExists(dir / "x/y"));
}

// ---------------------------------------------------------------- date-times

os::LocalTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  os::LocalTime t;
  t.Year = y, t.Month = mo, t.Day = d, t.Hour = h, t.Minute = mi, t.Second = s, t.Milli = ms;
  return t;
}

std::string Show(const os::LocalTime& t) { return FormatFixed("yyyy/mm/dd hh:nn:ss.zzz", t); }

TEST(DateTime, EncodeAndDecodeKnownValues) {
  struct Case {
    os::LocalTime t;
    double value;
  };
  const Case cases[] = {
      {At(1899, 12, 30), 0.0},
      {At(1899, 12, 30, 12), 0.5},
      {At(1900, 1, 1), 2.0},
      {At(2000, 1, 1, 6), 36526.25},
      {At(2000, 2, 29), 36585.0},
      {At(1899, 12, 29, 6), -1.25},  // before day zero the fraction still counts forward
      {At(1, 1, 1), -693593.0},
      {At(9999, 12, 31), 2958465.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.t), c.value) << Show(c.t);
    os::LocalTime back;
    ASSERT_TRUE(DecodeDateTime(c.value, back)) << c.value;
    EXPECT_EQ(Show(back), Show(c.t)) << c.value;
  }
}

TEST(DateTime, DecodeRoundsToTheNearestMillisecond) {
  const double day = 86400000.0;
  os::LocalTime t;
  // 86399999.6 ms rounds to 86400000, a full day, so the date must move on with it; rounding the
  // time alone would give hour 24 on the old date.
  ASSERT_TRUE(DecodeDateTime(43957 + 86399999.6 / day, t));
  EXPECT_EQ(Show(t), "2020/05/07 00:00:00.000");  // carries into the next day
  ASSERT_TRUE(DecodeDateTime(43957 + 45296789.3 / day, t));
  EXPECT_EQ(Show(t), "2020/05/06 12:34:56.789");
  ASSERT_TRUE(DecodeDateTime(EncodeDateTime(At(2026, 1, 2, 3, 4, 5, 6)), t));
  EXPECT_EQ(Show(t), "2026/01/02 03:04:05.006");
}

// The first two values lie one day beyond 0001-01-01 and 9999-12-31. The huge, infinite and NaN
// values have to be turned away before a conversion to an integer, which is undefined for them;
// NaN also fails ordinary comparisons, so a range test must be worded to reject it.
TEST(DateTime, DecodeRefusesValuesOutsideYearsOneTo9999) {
  os::LocalTime t;
  EXPECT_FALSE(DecodeDateTime(-693594.0, t));
  EXPECT_FALSE(DecodeDateTime(2958466.0, t));
  EXPECT_FALSE(DecodeDateTime(1e300, t));
  EXPECT_FALSE(DecodeDateTime(std::nan(""), t));
  EXPECT_FALSE(DecodeDateTime(std::numeric_limits<double>::infinity(), t));
  EXPECT_THROW(DateTimeToText(1e300), QbError);
}

TEST(DateTime, FormatFixedPatterns) {
  const os::LocalTime t = At(2026, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(FormatFixed("yyyy/mm/dd hh:nn:ss:zzz", t), "2026/01/02 03:04:05:006");
  // The log's stamp: the user's separators stand for "/" and ":".
  EXPECT_EQ(FormatFixed("yyyy/mm/dd hh:nn:ss:zzz", t, "-", "."), "2026-01-02 03.04.05.006");
  // Each slash is replaced on its own, and a separator may be longer than one character: two
  // slashes become ". . " between year and month.
  EXPECT_EQ(FormatFixed("yyyy//mm", t, ". ", ":"), "2026. . 01");
  EXPECT_EQ(FormatFixed("yymmdd", t), "260102");
  EXPECT_EQ(FormatFixed("d.m.yy h-n-s z", t), "2.1.26 3-4-5 6");
  EXPECT_EQ(FormatFixed("hhnnss", At(2026, 12, 31, 23, 59, 58)), "235958");
}

TEST(DateTime, TextLeavesOutMidnight) {
  const os::LocalTime noon = At(2026, 3, 4, 15, 16, 17);
  EXPECT_EQ(DateTimeToText(EncodeDateTime(noon)), os::FormatShortDate(noon) + " " + os::FormatLongTime(noon));
  const os::LocalTime midnight = At(2026, 3, 4);
  EXPECT_EQ(DateTimeToText(EncodeDateTime(midnight)), os::FormatShortDate(midnight));
  // Milliseconds alone are no time of day.
  EXPECT_EQ(DateTimeToText(EncodeDateTime(At(2026, 3, 4, 0, 0, 0, 400))), os::FormatShortDate(midnight));
  EXPECT_NE(DateTimeToText(EncodeDateTime(At(2026, 3, 4, 0, 0, 1))), os::FormatShortDate(midnight));
}

TEST(DateTime, FileTimeRoundTripHasTwoSecondSteps) {
  struct Case {
    os::LocalTime in, out;
  };
  const Case cases[] = {
      {At(2021, 7, 8, 9, 10, 12), At(2021, 7, 8, 9, 10, 12)},
      {At(2021, 7, 8, 9, 10, 13), At(2021, 7, 8, 9, 10, 12)},
      {At(2021, 7, 8, 9, 10, 13, 999), At(2021, 7, 8, 9, 10, 12)},
      {At(1980, 1, 1, 12), At(1980, 1, 1, 12)},
      {At(2107, 12, 31, 23, 59, 59), At(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    os::FileTime utc = 0;
    ASSERT_TRUE(DateTimeToFileTime(EncodeDateTime(c.in), utc)) << Show(c.in);
    TDateTime back = 0;
    ASSERT_TRUE(FileTimeToDateTime(utc, back)) << Show(c.in);
    os::LocalTime t;
    ASSERT_TRUE(DecodeDateTime(back, t));
    EXPECT_EQ(Show(t), Show(c.out));
  }
  os::FileTime utc = 0;
  EXPECT_FALSE(DateTimeToFileTime(EncodeDateTime(At(1979, 12, 31, 23, 59, 59)), utc));
  EXPECT_FALSE(DateTimeToFileTime(EncodeDateTime(At(2108, 1, 1, 12)), utc));
}

TEST(DateTime, FileTimeToDateTimeGoesThroughLocalTime) {
  os::LocalTime calendar = At(2023, 11, 5, 10, 20, 31, 500);
  os::FileTime utc = 0, local = 0;
  ASSERT_TRUE(os::CalendarToFileTime(calendar, utc));
  ASSERT_TRUE(os::FileTimeToLocalFileTime(utc, local));
  os::LocalTime expected;
  ASSERT_TRUE(os::FileTimeToCalendar(local, expected));
  // The expected value comes from the platform's own conversion, cut to the file time's step: 31.5
  // seconds become 30.
  expected.Second -= expected.Second % 2;
  expected.Milli = 0;
  TDateTime value = 0;
  ASSERT_TRUE(FileTimeToDateTime(utc, value));
  EXPECT_DOUBLE_EQ(value, EncodeDateTime(expected));

  for (const os::LocalTime& outside : {At(1979, 6, 1), At(2108, 6, 1), At(2500, 1, 1)}) {
    ASSERT_TRUE(os::CalendarToFileTime(outside, utc));
    EXPECT_FALSE(FileTimeToDateTime(utc, value)) << Show(outside);
  }
}

TEST(DateTime, FileTimesFollowTheZonePosix) {
  test::ZoneScope zone("Asia/Shanghai");
  if (!zone.Active()) GTEST_SKIP() << "the zone is fixed when the process starts";
  os::FileTime utc = 0;
  ASSERT_TRUE(os::CalendarToFileTime(At(2024, 2, 29, 20, 0, 0), utc));
  TDateTime value = 0;
  ASSERT_TRUE(FileTimeToDateTime(utc, value));
  os::LocalTime t;
  ASSERT_TRUE(DecodeDateTime(value, t));
  // The zone is eight hours ahead of UTC, so 20:00 on the leap day becomes 04:00 on 1 March. The
  // way back is exact because the seconds are even.
  EXPECT_EQ(Show(t), "2024/03/01 04:00:00.000");
  os::FileTime back = 0;
  ASSERT_TRUE(DateTimeToFileTime(value, back));
  EXPECT_EQ(back, utc);
}

}  // namespace
}  // namespace qb

// The platform interface as its users see it. Every test here passes both natively and
// under Wine, except those named ...Posix, which check what only the POSIX body adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "base/paths.h"
#include "base/strings.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/env_scope.h"
#include "support/os_kind.h"
#include "support/tempdir.h"

namespace qb::os {
namespace {

using test::TempDir;

// Disarms the fault seam whatever the test does.
struct FaultScope {
  // A failed ASSERT leaves the test body at once, so only a destructor is sure to run. A fault
  // left armed would strike calls in whichever test runs next.
  ~FaultScope() { fault::DisarmAll(); }
};

// CreateAlways empties an existing file, so a second call resets its content, as CopyAndMove does
// with b. Content is written only once the open has succeeded, and the result is true only if both
// steps worked.
bool Touch(const std::string& path, const std::string& content = "") {
  File file;
  return file.Open(path, Access::Write, Share::None, Disposition::CreateAlways) &&
         file.Write(content.data(), content.size());
}

// A failed open yields "<missing>", so a comparison with "" passes for an empty file but not for
// an absent one.
std::string ReadAll(const std::string& path) {
  File file;
  std::string content;
  if (!file.Open(path, Access::Read, Share::Read, Disposition::OpenExisting)) return "<missing>";
  char buffer[1000];
  // Read returns the byte count, 0 at the end and -1 on failure, so n has to be signed. After a
  // failed read the part gathered so far is returned.
  for (int64_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<size_t>(n));
  return content;
}

// ---------------------------------------------------------------- errors and clock

TEST(Errors, TextsAreTidy) {
  // Code 2 means "not found" both in Win32 and as a POSIX errno, so one number serves on either
  // system.
  const std::string text = ErrorText(2);
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), 255u);
  const char last = text.back();
  // Windows ends its own message texts with a full stop and a line break. Callers put these texts
  // inside longer messages, so the tail has to be cut off.
  EXPECT_TRUE(last != '.' && last != ' ' && last != '\r' && last != '\n') << text;
  SetLastErrorCode(2);
  EXPECT_EQ(LastErrorCode(), 2u);
  EXPECT_EQ(LastErrorText(), text);
}

TEST(Clock, CountersMoveForward) {
  // These readings are taken first and compared with fresh ones at the end of the test, so the
  // calls in between are the time that passes.
  const uint64_t perf = PerfCounter();
  const uint32_t tick = TickCount();
  const FileTime now = NowFileTime();
  LocalTime local = NowLocal();
  EXPECT_GE(local.Year, 2024);
  EXPECT_GE(local.Month, 1);
  EXPECT_LE(local.Milli, 999);
  LocalTime utc;
  ASSERT_TRUE(FileTimeToCalendar(now, utc));
  EXPECT_GE(utc.Year, 2024);
  EXPECT_GE(PerfCounter(), perf);
  // Subtracting in 32 bits stays right when the counter wraps: from 0xFFFFFFF0 to 0x00000010 gives
  // 32. The limit of 10000 also catches a counter that ran backwards, since that gives a huge
  // difference.
  EXPECT_LT(static_cast<uint32_t>(TickCount() - tick), 10000u);
}

// ---------------------------------------------------------------- calendar and DOS form

LocalTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // Fields are stored as given, without checks. KnownFileTimes needs this to pass a month of 13 or
  // an hour of 24 on to the conversion.
  LocalTime t;
  t.Year = y, t.Month = mo, t.Day = d, t.Hour = h, t.Minute = mi, t.Second = s, t.Milli = ms;
  return t;
}

std::string Show(const LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second, t.Milli);
  return text;
}

TEST(Calendar, KnownFileTimes) {
  LocalTime t;
  // A FileTime counts steps of 100 nanoseconds from the start of 1601 in UTC, so zero is a valid
  // time and not a failure value.
  ASSERT_TRUE(FileTimeToCalendar(0, t));
  EXPECT_EQ(Show(t), "1601-01-01 00:00:00.000");
  // The large constant is the distance from 1601 to 1970. The 12345678 ticks added are 1.2345678
  // seconds and show as 1.234: milliseconds are cut, as rounding would give 1.235.
  ASSERT_TRUE(FileTimeToCalendar(116444736000000000ULL + 12345678, t));
  EXPECT_EQ(Show(t), "1970-01-01 00:00:01.234");
  FileTime ft = 0;
  // The year 2000 has a 29 February although it ends a century, because it divides by 400. The
  // last millisecond of that day also shows that no field carries over on the way back.
  ASSERT_TRUE(CalendarToFileTime(At(2000, 2, 29, 23, 59, 59, 999), ft));
  ASSERT_TRUE(FileTimeToCalendar(ft, t));
  EXPECT_EQ(Show(t), "2000-02-29 23:59:59.999");
  EXPECT_FALSE(CalendarToFileTime(At(2001, 13, 1), ft));
  EXPECT_FALSE(CalendarToFileTime(At(2001, 1, 1, 24), ft));
  // One day before the epoch would need a negative count, which the unsigned FileTime cannot hold.
  EXPECT_FALSE(CalendarToFileTime(At(1600, 12, 31), ft));
  if (!test::RunningOnWindows()) {
    EXPECT_FALSE(CalendarToFileTime(At(2001, 2, 29), ft));  // Windows refuses it, Wine does not
  }
}

TEST(Calendar, DosFormRoundTripAndBounds) {
  struct Case {
    LocalTime t;
    uint16_t date, time;
  };
  // The date packs the year since 1980 above four bits of month and five of day; the time packs
  // hour, minute and half the seconds. For 2107-12-31 that is 127 << 9 | 12 << 5 | 31 = 0xFF9F,
  // and 23:59:58 gives 23 << 11 | 59 << 5 | 29 = 0xBF7D. Even seconds and zero milliseconds let
  // these cases come back exactly.
  const Case cases[] = {
      {At(1980, 1, 1), 0x0021, 0x0000},
      {At(2026, 1, 2, 3, 4, 6), (46 << 9) | (1 << 5) | 2, (3 << 11) | (4 << 5) | 3},
      {At(2107, 12, 31, 23, 59, 58), 0xFF9F, 0xBF7D},
  };
  for (const Case& c : cases) {
    FileTime ft = 0;
    ASSERT_TRUE(CalendarToFileTime(c.t, ft));
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(ft, date, time)) << Show(c.t);
    EXPECT_EQ(date, c.date) << Show(c.t);
    EXPECT_EQ(time, c.time) << Show(c.t);
    FileTime back = 0;
    ASSERT_TRUE(DosDateTimeToFileTime(date, time, back));
    EXPECT_EQ(back, ft) << Show(c.t);
  }
  // Odd seconds and milliseconds are dropped.
  FileTime ft = 0, back = 0;
  uint16_t date = 0, time = 0;
  // Nine and a half seconds are stored as 9 / 2 = 4 and read back as 8. The value goes down to the
  // even second, not to the nearer 10.
  ASSERT_TRUE(CalendarToFileTime(At(2010, 5, 6, 7, 8, 9, 500), ft));
  ASSERT_TRUE(FileTimeToDosDateTime(ft, date, time));
  ASSERT_TRUE(DosDateTimeToFileTime(date, time, back));
  LocalTime t;
  ASSERT_TRUE(FileTimeToCalendar(back, t));
  EXPECT_EQ(Show(t), "2010-05-06 07:08:08.000");

  // Two seconds before the first date the form can hold: the year field would have to be -1.
  ASSERT_TRUE(CalendarToFileTime(At(1979, 12, 31, 23, 59, 59), ft));
  EXPECT_FALSE(FileTimeToDosDateTime(ft, date, time));
  // Wine lets 2108 through (the year wraps to 1980); Windows refuses it.
  if (!test::RunningOnWindows()) {
    // 2108 needs a year field of 128, one more than its seven bits can hold.
    ASSERT_TRUE(CalendarToFileTime(At(2108, 1, 1), ft));
    EXPECT_FALSE(FileTimeToDosDateTime(ft, date, time));
  }
}

// One minute is 60 seconds of 10,000,000 ticks. A day is 864,000,000,000 ticks, beyond 32 bits, so
// the constants are 64-bit.
constexpr int64_t kTicksPerMinute = 600000000;
constexpr int64_t kTicksPerDay = 1440 * kTicksPerMinute;

// The zone's offset in force now as the wall clock shows it, to the nearest quarter hour.
int64_t OffsetInForceNow() {
  // The local clock is read before the UTC clock and shows whole milliseconds, so the raw
  // difference falls slightly short of the true offset. Rounding to a quarter hour removes this,
  // and real zone offsets are multiples of that step.
  FileTime localNow = 0;
  EXPECT_TRUE(CalendarToFileTime(NowLocal(), localNow));
  const int64_t quarter = 15 * kTicksPerMinute;
  const int64_t diff = static_cast<int64_t>(localNow) - static_cast<int64_t>(NowFileTime());
  // Integer division cuts towards zero, so half a step is first added away from zero. An offset
  // just under 120 minutes becomes about 127.5, then 8 quarters, then 120; one just below -300
  // becomes about -307.5, then -20 quarters, then -300.
  return (diff + (diff < 0 ? -quarter : quarter) / 2) / quarter * quarter;
}

// POSIX zone rules one hour east of UTC whose summer time (two hours) is, or is not, in force
// today: a window of days around today, or one beyond it.
std::string ZoneAroundToday(bool summerNow) {
  // The year and the day number are both taken in UTC, so they agree with each other near
  // midnight.
  LocalTime today;
  EXPECT_TRUE(FileTimeToCalendar(NowFileTime(), today));
  FileTime newYear = 0;
  EXPECT_TRUE(CalendarToFileTime(At(today.Year, 1, 1), newYear));
  // Days are counted from zero, with 1 January as day 0, which is how the bare day numbers in the
  // zone rule are counted too.
  const int day = static_cast<int>((NowFileTime() - newYear) / kTicksPerDay);
  // Adding 365 - 100 steps back 100 days without a negative operand for the remainder. On day 30
  // the summer window runs from 295 to 130, across the new year and around today; the other window
  // runs from 130 to 230 and leaves today out.
  const int start = (day + (summerNow ? 365 - 100 : 100)) % 365;
  const int end = (day + (summerNow ? 100 : 200)) % 365;
  // POSIX writes offsets east of UTC with a minus sign, so -1 is one hour ahead. No summer offset
  // is given, which means one hour more than standard time: 120 minutes in summer and 60
  // otherwise, as the zone table below expects.
  return "QST-1QDT," + std::to_string(start) + "," + std::to_string(end);
}

// Win32 turns UTC into local time and back with the offset in force at the call, for every
// date: a date of the other season moves by the same offset, and the repeated autumn hour
// comes back as it went.
TEST(Calendar, LocalTimeUsesTheOffsetInForceNow) {
  // A negative ExpectedMinutes means the offset depends on the machine or the date, so it is only
  // measured and not compared with a known value.
  struct Zone {
    std::string Tz;           // empty: the process's own
    int64_t ExpectedMinutes;  // the offset in force now, when known in advance
  };
  const std::vector<Zone> zones = {
      {"", -1}, {"Europe/Berlin", -1}, {ZoneAroundToday(true), 120}, {ZoneAroundToday(false), 60}};
  // Both sides of both of Berlin's switches in 2021 (28 March and 31 October, 01:00 UTC),
  // the repeated hour, summer and winter; and days around today, across the windows above.
  std::vector<FileTime> dates;
  // In Berlin 00:30 and 01:30 UTC on 31 October both read 02:30 on the wall clock. A conversion by
  // the rules of the date could not tell them apart on the way back; one offset for both keeps
  // them an hour apart. The last entry carries 250 milliseconds to show that fractions survive.
  for (const LocalTime& t :
       {At(2021, 3, 28, 0, 59, 58), At(2021, 3, 28, 1, 0, 0), At(2021, 7, 15, 12, 0, 0),
        At(2021, 10, 31, 0, 30, 0), At(2021, 10, 31, 1, 30, 0), At(2021, 12, 15, 12, 0, 0, 250)}) {
    FileTime ft = 0;
    ASSERT_TRUE(CalendarToFileTime(t, ft)) << Show(t);
    dates.push_back(ft);
  }
  // In the zone where summer time is in force now, the window reaches 100 days either way: 70 days
  // lies inside it, 130 and 150 outside. In the other zone it covers days 100 to 200 ahead, so 130
  // and 150 fall inside and today does not.
  for (const int days : {-150, -130, -70, 0, 70, 130, 150})
    dates.push_back(static_cast<FileTime>(static_cast<int64_t>(NowFileTime()) + days * kTicksPerDay));

  for (const Zone& zone : zones) {
    // The pointer lets the scope exist only for a named zone while still living to the end of the
    // pass. It is destroyed before the next zone is set.
    std::unique_ptr<test::ZoneScope> scope;
    if (!zone.Tz.empty()) {
      scope = std::make_unique<test::ZoneScope>(zone.Tz.c_str());
      if (!scope->Active()) continue;  // the zone is fixed when the process starts
    }
    // The offset has to be measured after the zone is set, and once for the whole list of dates,
    // because the rule under test is that the date does not change it.
    const int64_t offset = OffsetInForceNow();
    if (zone.ExpectedMinutes >= 0) {
      // Checks the test's own zone rule first. If the system did not accept it, the comparisons
      // below would be made against the wrong offset.
      ASSERT_EQ(offset, zone.ExpectedMinutes * kTicksPerMinute) << zone.Tz;
    }
    for (const FileTime utc : dates) {
      LocalTime shown;
      ASSERT_TRUE(FileTimeToCalendar(utc, shown));
      FileTime local = 0, back = 0;
      ASSERT_TRUE(FileTimeToLocalFileTime(utc, local)) << zone.Tz << " " << Show(shown);
      // Both values are made signed before subtracting, because west of UTC the local time is the
      // smaller one and an unsigned difference would wrap.
      EXPECT_EQ(static_cast<int64_t>(local) - static_cast<int64_t>(utc), offset)
          << zone.Tz << " " << Show(shown) << " UTC";
      ASSERT_TRUE(LocalFileTimeToFileTime(local, back));
      EXPECT_EQ(back, utc) << zone.Tz << " " << Show(shown) << " UTC";
    }
  }
}

TEST(Regional, FormatsShowTheFields) {
  // The fields are chosen so that a match cannot come from another one: "22" does not occur in
  // "2026", and 14 and 15 differ from the hour. The hour itself is not looked for, since a
  // twelve-hour format shows 13 as 1.
  const LocalTime t = At(2026, 11, 22, 13, 14, 15);
  EXPECT_NE(FormatShortDate(t).find("2026"), std::string::npos) << FormatShortDate(t);
  EXPECT_NE(FormatShortDate(t).find("22"), std::string::npos) << FormatShortDate(t);
  EXPECT_NE(FormatLongTime(t).find("14"), std::string::npos) << FormatLongTime(t);
  EXPECT_NE(FormatLongTime(t).find("15"), std::string::npos) << FormatLongTime(t);
  EXPECT_FALSE(DateSeparator().empty());
  EXPECT_FALSE(TimeSeparator().empty());
}

TEST(Regional, PicturesFromTheEnvironmentPosix) {
  if (test::RunningOnWindows())
    GTEST_SKIP() << "Windows takes its pictures from the user's regional settings";
  const LocalTime afternoon = At(2026, 1, 2, 15, 4, 5);
  // Hour 0 has to appear as 12 in a twelve-hour picture and as 0 in a "H" picture. The
  // single-digit minute and second show whether a picture pads with zeros.
  const LocalTime morning = At(2026, 1, 2, 0, 7, 9);
  EXPECT_EQ(FormatShortDate(afternoon), "1/2/2026");
  EXPECT_EQ(FormatLongTime(afternoon), "15:04:05");
  EXPECT_EQ(DateSeparator(), "/");
  EXPECT_EQ(TimeSeparator(), ":");
  struct Case {
    const char* date;
    const char* time;
    const char* dateText;
    const char* timeText;
    const char* dateSep;
    const char* timeSep;
    const LocalTime* t;
  };
  // The separators are derived from the pictures too: "dddd, MMMM d, yy" gives "," without the
  // space that follows it. In "HH'h'mm" the quoted h is printed but does not count as a separator,
  // so ":" is expected.
  const Case cases[] = {
      {"dd MMM yyyy", "hh:mm:ss tt", "02 Jan 2026", "03:04:05 PM", " ", ":", &afternoon},
      {"yyyy-MM-dd", "h.mm t", "2026-01-02", "12.07 A", "-", ".", &morning},
      {"dddd, MMMM d, yy", "HH'h'mm", "Friday, January 2, 26", "15h04", ",", ":", &afternoon},
      {"d.M.y", "H:m:s", "2.1.26", "0:7:9", ".", ":", &morning},
  };
  for (const Case& c : cases) {
    // The default pictures were already used above, so these cases also show that the variables
    // are read at each call and not kept from the first one. Both scopes must outlive the four
    // checks.
    test::EnvScope date("QUENBY_SHORTDATE", c.date);
    test::EnvScope time("QUENBY_LONGTIME", c.time);
    EXPECT_EQ(FormatShortDate(*c.t), c.dateText) << c.date;
    EXPECT_EQ(FormatLongTime(*c.t), c.timeText) << c.time;
    EXPECT_EQ(DateSeparator(), c.dateSep) << c.date;
    EXPECT_EQ(TimeSeparator(), c.timeSep) << c.time;
  }
}

// ---------------------------------------------------------------- files

TEST(Files, DispositionsAndReadWrite) {
  TempDir dir;
  const std::string path = dir / "a.bin";
  File file;
  EXPECT_FALSE(file.Open(path, Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_NE(LastErrorCode(), 0u);
  EXPECT_FALSE(file.IsOpen());

  ASSERT_TRUE(file.Open(path, Access::ReadWrite, Share::None, Disposition::CreateNew));
  ASSERT_TRUE(file.Write("hello world", 11));
  EXPECT_EQ(file.Position(), 11);
  EXPECT_EQ(file.Size(), 11);
  // Reading and writing share one position, which stands at 11 after the write. Going back to 6
  // leaves five bytes, so a read asking for 32 returns 5: a short count is no error.
  ASSERT_TRUE(file.Seek(6));
  char buffer[32] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);  // at the end
  EXPECT_TRUE(file.Flush());
  file.Close();
  EXPECT_FALSE(file.IsOpen());

  // CreateNew refuses a path that already exists and leaves its content alone, as the size of 11
  // below confirms.
  EXPECT_FALSE(file.Open(path, Access::Write, Share::None, Disposition::CreateNew));
  ASSERT_TRUE(file.Open(path, Access::ReadWrite, Share::None, Disposition::OpenAlways));
  EXPECT_EQ(file.Size(), 11);  // kept
  // The File is still open from the call before, with sharing refused on the same path. Open
  // therefore has to release the old handle before it asks for the new one, or Windows would
  // report a sharing conflict.
  ASSERT_TRUE(file.Open(path, Access::Write, Share::None, Disposition::CreateAlways));
  EXPECT_EQ(file.Size(), 0);  // emptied
  file.Close();

  // Moving hands the handle over.
  File first;
  ASSERT_TRUE(first.Open(path, Access::Write, Share::None, Disposition::OpenExisting));
  // The source must end up closed: if both objects kept the handle, the first to close it would
  // cut off the other.
  File second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
  EXPECT_TRUE(second.Write("xy", 2));
  first = std::move(second);
  EXPECT_TRUE(first.IsOpen());
  first.Close();
  EXPECT_EQ(ReadAll(path), "xy");
}

TEST(Files, FoldersDoNotOpenAsFiles) {
  TempDir dir;
  File file;
  // A plain POSIX open for reading succeeds on a folder, so the refusal has to be made explicitly
  // there to match Windows.
  EXPECT_FALSE(file.Open(dir.Path(), Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_FALSE(file.Open(dir / "sub", Access::Read, Share::Read, Disposition::OpenExisting));
}

TEST(Files, SizeWithoutOpening) {
  TempDir dir;
  ASSERT_TRUE(Touch(dir / "a.txt", "abcde"));
  ASSERT_TRUE(Touch(dir / "empty", ""));
  ASSERT_TRUE(CreateDir(dir / "sub"));
  // Starting at -1, which is no valid size, shows that the calls below really fill the value in.
  int64_t size = -1;
  EXPECT_TRUE(GetFileSize(dir / "a.txt", size));
  EXPECT_EQ(size, 5);
  EXPECT_TRUE(GetFileSize(dir / "empty", size));
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(GetFileSize(dir / "sub", size));
  EXPECT_FALSE(GetFileSize(dir / "missing", size));
}

TEST(Files, BackslashPathsWork) {
  TempDir dir;
  ASSERT_TRUE(CreateDir(dir.Path() + "sub"));
  // After the replacement the path holds backslashes throughout, the temporary folder's part
  // included, so the whole path has to be translated and not just its last step.
  std::string windowsStyle = dir.Path() + "sub\\a.txt";
  std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
  ASSERT_TRUE(Touch(windowsStyle, "abc"));
  // Finding the file by its forward-slash path proves that it lies in sub. On POSIX a backslash is
  // an ordinary character, and without translation one file with the long name would be made
  // instead.
  EXPECT_TRUE(FileExists(dir / "sub/a.txt"));
  EXPECT_EQ(ReadAll(dir / "sub/a.txt"), "abc");
  EXPECT_TRUE(FileExists(windowsStyle));
}

TEST(Files, TimesAreKept) {
  TempDir dir;
  const std::string path = dir / "t.txt";
  FileTime written = 0, accessed = 0;
  ASSERT_TRUE(CalendarToFileTime(At(2020, 1, 1, 0, 0, 2), written));
  ASSERT_TRUE(CalendarToFileTime(At(2021, 6, 7, 8, 9, 10), accessed));
  {
    File file;
    ASSERT_TRUE(file.Open(path, Access::ReadWrite, Share::None, Disposition::CreateNew));
    ASSERT_TRUE(file.Write("x", 1));
    // The times are set after the write, since writing would move the last-write time again. The
    // second argument is the access time and the third the last write; the two differ, so swapping
    // them would be noticed.
    ASSERT_TRUE(file.SetTimes(nullptr, &accessed, &written));
  }
  DirSearch search;
  DirEntry entry;
  // A full path without wildcards works as a lookup of that one file. The block above has ended by
  // now, so its handle is closed and the entry shows the final times.
  ASSERT_TRUE(search.First(path, entry));
  EXPECT_EQ(entry.Name, "t.txt");
  EXPECT_EQ(entry.LastWrite, written);
  EXPECT_EQ(entry.LastAccess, accessed);
  EXPECT_EQ(entry.Size, 1u);

  {  // null leaves a time as it is
    File file;
    ASSERT_TRUE(file.Open(path, Access::ReadWrite, Share::None, Disposition::OpenExisting));
    ASSERT_TRUE(file.SetTimes(nullptr, &written, nullptr));
  }
  ASSERT_TRUE(search.First(path, entry));
  EXPECT_EQ(entry.LastWrite, written);
  EXPECT_EQ(entry.LastAccess, written);
}

TEST(Files, FoldersAndDeletion) {
  TempDir dir;
  const std::string sub = dir / "sub";
  EXPECT_FALSE(DirectoryExists(sub));
  ASSERT_TRUE(CreateDir(sub));
  // An existing folder is reported as a failure, so a caller that only needs the folder to be
  // there has to check with DirectoryExists.
  EXPECT_FALSE(CreateDir(sub));
  EXPECT_TRUE(DirectoryExists(sub));
  EXPECT_FALSE(FileExists(sub));
  ASSERT_TRUE(Touch(dir / "sub/f"));
  EXPECT_TRUE(FileExists(dir / "sub/f"));
  EXPECT_FALSE(DirectoryExists(dir / "sub/f"));
  EXPECT_FALSE(RemoveDir(sub));   // not empty
  EXPECT_FALSE(DeleteFile(sub));  // a folder
  EXPECT_TRUE(DeleteFile(dir / "sub/f"));
  // Deleting a file that is already gone is a failure too, not a silent success.
  EXPECT_FALSE(DeleteFile(dir / "sub/f"));
  EXPECT_TRUE(RemoveDir(sub));
  EXPECT_FALSE(DirectoryExists(sub));
  EXPECT_FALSE(CreateDir(dir / "missing/sub"));  // one level only
}

TEST(Files, CopyAndMove) {
  TempDir dir;
  const std::string a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
  ASSERT_TRUE(Touch(a, "alpha"));
  ASSERT_TRUE(Touch(b, "beta"));
  FileTime written = 0;
  ASSERT_TRUE(CalendarToFileTime(At(2019, 3, 4, 5, 6, 8), written));
  {
    File file;
    ASSERT_TRUE(file.Open(a, Access::Write, Share::None, Disposition::OpenExisting));
    // A date in the past marks the source, so a copy that simply got the current time would be
    // told apart.
    ASSERT_TRUE(file.SetTimes(nullptr, nullptr, &written));
  }

  // The last argument of CopyFile means "fail if the target exists", while that of MoveFile below
  // means "replace the target". The same true has opposite effects in the two calls.
  EXPECT_FALSE(CopyFile(a, b, true));
  EXPECT_EQ(ReadAll(b), "beta");
  ASSERT_TRUE(CopyFile(a, b, false));
  EXPECT_EQ(ReadAll(b), "alpha");
  ASSERT_TRUE(CopyFile(a, c, true));
  EXPECT_EQ(ReadAll(c), "alpha");
  DirSearch search;
  DirEntry entry;
  ASSERT_TRUE(search.First(c, entry));
  EXPECT_EQ(entry.LastWrite, written);  // the copy keeps the time
  // The target must still hold its content after this, so the source has to be found before the
  // target is emptied.
  EXPECT_FALSE(CopyFile(dir / "missing", c, false));
  EXPECT_EQ(ReadAll(c), "alpha");
  // Copying a file onto itself is refused. Opening it as the target would empty it before anything
  // was read.
  EXPECT_FALSE(CopyFile(a, a, false));
  EXPECT_EQ(ReadAll(a), "alpha");

  // By now b holds the same text as a. It gets its own text back, or the refused move below would
  // look no different from one that happened.
  ASSERT_TRUE(Touch(b, "beta"));
  EXPECT_FALSE(MoveFile(a, b, false));
  EXPECT_EQ(ReadAll(a), "alpha");
  EXPECT_EQ(ReadAll(b), "beta");
  ASSERT_TRUE(MoveFile(a, b, true));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadAll(b), "alpha");
  ASSERT_TRUE(MoveFile(b, dir / "d.txt", false));
  EXPECT_EQ(ReadAll(dir / "d.txt"), "alpha");
  EXPECT_FALSE(MoveFile(dir / "missing", dir / "e.txt", true));
  ASSERT_TRUE(CreateDir(dir / "folder"));
  // Folders move like files, under the same call.
  EXPECT_TRUE(MoveFile(dir / "folder", dir / "renamed", false));
  EXPECT_TRUE(DirectoryExists(dir / "renamed"));
}

TEST(Files, Attributes) {
  TempDir dir;
  const std::string path = dir / "plain.txt";
  ASSERT_TRUE(Touch(path, "keep"));
  ASSERT_TRUE(Touch(dir / ".dot"));
  uint32_t attributes = 0;
  ASSERT_TRUE(GetFileAttributes(path, attributes));
  // The three bits are tested together: a plain file must have none of them, while the archive bit
  // is expected to be set.
  EXPECT_EQ(attributes & (kAttrDirectory | kAttrReadOnly | kAttrHidden), 0u);
  EXPECT_NE(attributes & kAttrArchive, 0u);
  ASSERT_TRUE(GetFileAttributes(dir.Path(), attributes));
  EXPECT_NE(attributes & kAttrDirectory, 0u);
  // A leading dot in the name counts as the hidden attribute.
  ASSERT_TRUE(GetFileAttributes(dir / ".dot", attributes));
  EXPECT_NE(attributes & kAttrHidden, 0u);
  EXPECT_FALSE(GetFileAttributes(dir / "missing", attributes));
  EXPECT_FALSE(SetFileAttributes(dir / "missing", kAttrNormal));

  ASSERT_TRUE(SetFileAttributes(path, kAttrReadOnly));
  ASSERT_TRUE(GetFileAttributes(path, attributes));
  EXPECT_NE(attributes & kAttrReadOnly, 0u);
  // Setting kAttrNormal is the way to clear the read-only bit again, as no call here removes a
  // single attribute.
  ASSERT_TRUE(SetFileAttributes(path, kAttrNormal));
  ASSERT_TRUE(GetFileAttributes(path, attributes));
  EXPECT_EQ(attributes & kAttrReadOnly, 0u);
}

TEST(Files, ReadOnlyRefusesChanges) {
  TempDir dir;
  const std::string path = dir / "ro.txt";
  ASSERT_TRUE(Touch(path, "keep"));
  ASSERT_TRUE(Touch(dir / "other.txt", "other"));
  ASSERT_TRUE(Touch(dir / "ro.ini", "[S]\r\nK=1\r\n"));
  ASSERT_TRUE(SetFileAttributes(path, kAttrReadOnly));
  ASSERT_TRUE(SetFileAttributes(dir / "ro.ini", kAttrReadOnly));
  File file;
  // The trial open runs only on Windows, because && stops at a false first operand. On POSIX the
  // test goes on and a missing refusal counts as a failure. OpenExisting leaves the content as it
  // is, so the trial changes nothing.
  if (test::RunningOnWindows() && file.Open(path, Access::Write, Share::None, Disposition::OpenExisting)) {
    file.Close();
    GTEST_SKIP() << "this Windows (Wine run by root) does not enforce read-only files";
  }
  EXPECT_FALSE(file.Open(path, Access::Write, Share::None, Disposition::OpenExisting));
  EXPECT_FALSE(file.Open(path, Access::ReadWrite, Share::None, Disposition::OpenAlways));
  // CreateAlways has to be refused before the file is emptied; the content check further down
  // would find the loss.
  EXPECT_FALSE(file.Open(path, Access::Write, Share::None, Disposition::CreateAlways));
  EXPECT_TRUE(file.Open(path, Access::Read, Share::Read, Disposition::OpenExisting));
  file.Close();
  EXPECT_FALSE(CopyFile(dir / "other.txt", path, false));
  // On POSIX, replacing or deleting a file depends on the rights of its folder and not on those of
  // the file. The platform layer has to look at the read-only state itself to refuse here and in
  // DeleteFile.
  EXPECT_FALSE(MoveFile(dir / "other.txt", path, true));
  EXPECT_FALSE(DeleteFile(path));
  EXPECT_EQ(ReadAll(path), "keep");
  // A refused write returns false and must leave the old value in the file.
  EXPECT_FALSE(IniWrite(dir / "ro.ini", "S", "K", "2"));
  EXPECT_EQ(IniRead(dir / "ro.ini", "S", "K", "x"), "1");

  ASSERT_TRUE(SetFileAttributes(path, kAttrNormal));
  EXPECT_TRUE(DeleteFile(path));
}

// ---------------------------------------------------------------- directory search

std::set<std::string> Search(const std::string& pattern) {
  // Names are gathered in a set because the order in which a search returns entries is not fixed.
  // An empty set can mean either no match or a folder that could not be searched.
  std::set<std::string> names;
  DirSearch search;
  DirEntry entry;
  for (bool more = search.First(pattern, entry); more; more = search.Next(entry)) names.insert(entry.Name);
  return names;
}

TEST(DirSearchTest, MasksMatchLikeWindows) {
  TempDir dir;
  for (const char* name : {"a.txt", "B.TXT", "c.dat", "noext", ".hidden", "ab.txt.bak"})
    ASSERT_TRUE(Touch(dir / name, "12345"));
  ASSERT_TRUE(CreateDir(dir / "sub.txt"));

  using Names = std::set<std::string>;
  // "*.*" also finds names without any dot, such as noext, and the two entries "." and "..", as
  // Windows does.
  const Names all = {".", "..", "a.txt", "B.TXT", "c.dat", "noext", ".hidden", "ab.txt.bak", "sub.txt"};
  struct Case {
    std::string mask;
    Names names;
  };
  // Letter case is ignored in both mask and name, and folders match like files, hence sub.txt. The
  // mask has to cover the whole name: "*.txt" leaves out ab.txt.bak, and "A.*" takes a.txt but not
  // ab.txt.bak.
  const Case cases[] = {
      {"*.*", all},
      {"*", all},
      {"*.txt", {"a.txt", "B.TXT", "sub.txt"}},
      {"*.TXT", {"a.txt", "B.TXT", "sub.txt"}},
      {"?.dat", {"c.dat"}},
      {"A.*", {"a.txt"}},
      {"*ext", {"noext"}},
      {"*.bak", {"ab.txt.bak"}},
      {"NOEXT", {"noext"}},
      {"zz*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Search(dir.Path() + c.mask), c.names) << c.mask;
}

TEST(DirSearchTest, EntriesCarryTheirAttributes) {
  TempDir dir;
  ASSERT_TRUE(Touch(dir / "file.bin", std::string(1000, 'x')));
  ASSERT_TRUE(CreateDir(dir / "folder"));
  DirSearch search;
  DirEntry entry;
  int seen = 0;
  for (bool more = search.First(dir.Path() + "*.*", entry); more; more = search.Next(entry)) {
    ++seen;
    if (entry.Name == "file.bin") {
      EXPECT_EQ(entry.Size, 1000u);
      EXPECT_NE(entry.Attributes & kAttrArchive, 0u);
      EXPECT_EQ(entry.Attributes & kAttrDirectory, 0u);
      EXPECT_GT(entry.LastWrite, 0u);
    } else {
      // Whatever is not file.bin must be a folder, and that includes "." and "..". These two begin
      // with a dot, yet must not be marked hidden the way .hidden files are.
      EXPECT_NE(entry.Attributes & kAttrDirectory, 0u) << entry.Name;
      EXPECT_EQ(entry.Attributes & kAttrHidden, 0u) << entry.Name;
    }
  }
  EXPECT_EQ(seen, 4);  // ".", "..", file and folder
  // Asking again after the end keeps returning false and does not start over.
  EXPECT_FALSE(search.Next(entry));
  search.Close();
  // A missing folder and a mask without matches both fail at First, so a loop over First and Next
  // needs no separate check for an empty result.
  EXPECT_FALSE(search.First(dir.Path() + "missing\\*.*", entry));
  EXPECT_FALSE(search.First(dir.Path() + "nothing*", entry));
  // The search ignores case but returns the name as it is stored on disk, not as it was asked for.
  EXPECT_TRUE(search.First(dir.Path() + "FILE.BIN", entry));
  EXPECT_EQ(entry.Name, "file.bin");
}

// ---------------------------------------------------------------- environment and modules

TEST(Environment, NamesIgnoreCase) {
  ASSERT_TRUE(SetEnv("QB_PLATFORM_TEST", "value 1"));
  EXPECT_EQ(GetEnv("QB_PLATFORM_TEST"), "value 1");
  // POSIX variable names are case-sensitive, so the lookup there has to go beyond a plain exact
  // match.
  EXPECT_EQ(GetEnv("qb_Platform_test"), "value 1");
  // An empty value and a variable that was never set both read as "", so callers cannot tell the
  // two apart.
  ASSERT_TRUE(SetEnv("QB_PLATFORM_TEST", ""));
  EXPECT_EQ(GetEnv("QB_PLATFORM_TEST"), "");
  EXPECT_EQ(GetEnv("QB_NEVER_SET_ANYWHERE"), "");
}

TEST(Modules, OwnFileAndLoading) {
  const std::string own = OwnModuleFileName();
  EXPECT_TRUE(FileExists(own)) << own;
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix. Whatever follows is left open, such as ".exe" on Windows.
  EXPECT_EQ(LowerAscii(ExtractFileName(own)).rfind("platform_test", 0), 0u) << own;

  TempDir dir;
  Module module;
  EXPECT_FALSE(module.Load(dir / "missing.dll"));
  EXPECT_FALSE(module.IsLoaded());
  // Asking an unloaded module for a symbol is allowed and gives null.
  EXPECT_EQ(module.Symbol("anything"), nullptr);
  // This file exists but is no library, so loading fails at a later point than for the missing
  // one. The result must be the same.
  ASSERT_TRUE(Touch(dir / "fake.dll", "not a library"));
  EXPECT_FALSE(module.Load(dir / "fake.dll"));

  const test::SystemLibrary system = test::AnySystemLibrary();
  ASSERT_TRUE(module.Load(system.File));
  EXPECT_NE(module.Symbol(system.Symbol), nullptr);
  EXPECT_EQ(module.Symbol("NoSuchExportHere"), nullptr);
  // The moved-from module has to forget its library, or it would be unloaded twice.
  Module moved(std::move(module));
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_TRUE(moved.IsLoaded());
  moved.Unload();
  EXPECT_FALSE(moved.IsLoaded());
}

// ---------------------------------------------------------------- profile files

TEST(Ini, ReadsWithTheProfileRules) {
  TempDir dir;
  const std::string ini = dir / "test.ini";
  // The lines cover one rule each: blanks around names and values, quotes in pairs, halves and
  // mixtures, a comment, a line without "=", blanks inside a header, and a second section whose
  // name differs only in case.
  dir.Write("test.ini",
            "; a comment\r\n"
            "[Main]\r\n"
            "Key1 = value one  \r\n"
            "KEY2=\"quoted\"\r\n"
            "Key3=\r\n"
            "Key4= \"  spaced  \" \r\n"
            "Key5=\"half\r\n"
            "  Key6  =a=b\r\n"
            ";Key7=commented\r\n"
            "Key9='single'\r\n"
            "Key10=\"mixed'\r\n"
            "NoEquals\r\n"
            "[ Other ]\n"
            "Key1=other\n"
            "\n"
            "[main]\n"
            "Key8=second section of the same name\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Blanks are trimmed first and then one matching pair of quotes is removed, so Key4 keeps the
  // spaces inside its quotes while a half or mixed pair stays as it is. The value starts after the
  // first "=", which gives "a=b" for Key6.
  const Case cases[] = {
      {"Main", "Key1", "value one"},  {"MAIN", "key2", "quoted"},
      {"main", "Key3", ""},  // present and empty: not the default
      {"Main", "Key4", "  spaced  "}, {"Main", "Key5", "\"half"},
      {"Main", "Key6", "a=b"},        {"Main", "Key7", "default"},
      {"Main", "Missing", "default"}, {"Main", "Key9", "single"},
      {"Main", "Key10", "\"mixed'"},  {"Main", "NoEquals", "default"},
      {"Other", "KEY1", "other"},     {"Absent", "Key1", "default"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IniRead(ini, c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(IniRead(dir / "missing.ini", "Main", "Key1", "dflt"), "dflt");
  // The default is trimmed at its end as well, so a caller gets it back changed if it ends in
  // blanks.
  EXPECT_EQ(IniRead(ini, "Main", "Missing", "trailing  "), "trailing");
  // Names come in file order and in the file's spelling. NoEquals and the commented Key7 are left
  // out, and so is Key8: of two sections with the same name only the first is read.
  EXPECT_EQ(IniKeys(ini, "main"),
            (std::vector<std::string>{"Key1", "KEY2", "Key3", "Key4", "Key5", "Key6", "Key9", "Key10"}));
}

// UTF-16LE with a byte-order mark, as Notepad saves "Unicode": ASCII text here.
std::string Utf16File(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  // The braces build a string of two characters. Appending "\0" as a literal would add nothing,
  // because it ends at its first zero.
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

// Files as other programs save them, read as the system's profile service reads them.
TEST(Ini, LineEndsAndEncodingsAsWindowsReadsThem) {
  struct Case {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    const char* expected;
    std::vector<std::string> keys;  // of the section
  };
  // A lone CR ends a line just like LF or CR LF. A header without "]" is not a header, so its keys
  // belong to the section above, or to none when there is no section above and the default is
  // returned. The key list is checked beside the value, since a line split wrongly would show up
  // there as a missing or extra name.
  const Case cases[] = {
      {"bare CR line ends",
       "[Quenby]\rCheckCrc=0\rJsTime=1\r",
       "Quenby",
       "CheckCrc",
       "0",
       {"CheckCrc", "JsTime"}},
      {"a CR inside LF lines", "[Quenby]\nA=1\rCheckCrc=0\n", "Quenby", "CheckCrc", "0", {"A", "CheckCrc"}},
      {"CR LF and blank lines between",
       "[Quenby]\r\n\r\n\r\nCheckCrc=0\r\n",
       "Quenby",
       "CheckCrc",
       "0",
       {"CheckCrc"}},
      {"UTF-16LE with a byte-order mark",
       Utf16File("[Quenby]\r\nCheckCrc=0\r\nJsTime=1\r\n"),
       "quenby",
       "checkcrc",
       "0",
       {"CheckCrc", "JsTime"}},
      {"UTF-16LE, bare CR",
       Utf16File("[FileList]\rA=1 1 a^b^\rB=2\r"),
       "FileList",
       "A",
       "1 1 a^b^",
       {"A", "B"}},
      {"an unclosed header is no section", "[Quenby\r\nCheckCrc=0\r\n", "Quenby", "CheckCrc", "default", {}},
      {"keys after an unclosed header stay in the section before",
       "[Main]\r\nA=1\r\n[Quenby\r\nCheckCrc=0\r\n",
       "Main",
       "CheckCrc",
       "0",
       {"A", "CheckCrc"}},
      {"vertical tab and form feed are trimmed", "[S]\r\n\vK\f=\v value \f\r\n", "S", "K", "value", {"K"}},
      {"tabs are trimmed", "[S]\r\n\tK\t=\tvalue\t\r\n", "S", "K", "value", {"K"}},
  };
  TempDir dir;
  const std::string ini = dir / "c.ini";
  for (const Case& c : cases) {
    // The same path is rewritten for each case, so a reader that kept the content of the previous
    // pass would give wrong answers here.
    dir.Write("c.ini", c.content);
    EXPECT_EQ(IniRead(ini, c.section, c.key, "default"), c.expected) << c.what;
    EXPECT_EQ(IniKeys(ini, c.section), c.keys) << c.what;
  }
  // Writing keeps a UTF-16 file UTF-16.
  dir.Write("c.ini", Utf16File("[Quenby]\r\nCheckCrc=0\r\n"));
  // The new line has to be written in the file's own encoding. Plain bytes added to UTF-16 text
  // would make it unreadable, so both the mark and the two values are checked afterwards.
  ASSERT_TRUE(IniWrite(ini, "Quenby", "JsTime", "1"));
  EXPECT_EQ(dir.Read("c.ini").compare(0, 2, "\xFF\xFE"), 0);
  EXPECT_EQ(IniRead(ini, "Quenby", "JsTime", "default"), "1");
  EXPECT_EQ(IniRead(ini, "Quenby", "CheckCrc", "default"), "0");
  // The expected bytes below exist only in this code page, so the check is left out elsewhere.
  if (AnsiCodePage() == 936) {
    // The length of 20 is needed because the text holds zero bytes and would otherwise end after
    // its first character. The final four bytes form one surrogate pair and have to come out as a
    // single "?", not two.
    dir.Write("c.ini", "\xFF\xFE" + std::string("[\0S\0]\0\r\0K\0=\0\x2D\x4E\x87\x65\x3D\xD8\x00\xDE", 20));
    EXPECT_EQ(IniRead(ini, "S", "K", "default"), "\xD6\xD0\xCE\xC4?");  // 中文 and an emoji
  }
}

TEST(Ini, ValuesAreCappedAt2047Characters) {
  TempDir dir;
  const std::string ini = dir / "long.ini";
  dir.Write("long.ini",
            "[S]\r\nLong=" + std::string(3000, 'v') + "\r\nExact=" + std::string(2047, 'e') + "\r\n");
  // A longer value is cut without an error: of 3000 characters the first 2047 come back, and a
  // value of exactly 2047 is returned whole.
  EXPECT_EQ(IniRead(ini, "S", "Long", ""), std::string(2047, 'v'));
  EXPECT_EQ(IniRead(ini, "S", "Exact", ""), std::string(2047, 'e'));
}

TEST(Ini, WriteCreatesAndReplacesInPlace) {
  TempDir dir;
  const std::string ini = dir / "w.ini";
  // Neither the file nor the section exists yet; one call makes both.
  ASSERT_TRUE(IniWrite(ini, "Comm", "MultiClient", "1"));
  EXPECT_EQ(IniRead(ini, "Comm", "MultiClient", "x"), "1");

  dir.Write("w.ini", "; keep me\r\n[Comm]\r\nMultiClient=1\r\nJsTime=5\r\n\r\n[Quenby]\r\nCheckCrc=1\r\n");
  // Section and key are matched without regard to case, so this changes the line already there.
  // The key list below still shows "MultiClient" once, in its old spelling: only the value is
  // replaced.
  ASSERT_TRUE(IniWrite(ini, "COMM", "multiclient", "0"));
  // A new key has to go to the end of its own section, before the next header. If it were added at
  // the end of the file it would turn up under Quenby, which the two key lists rule out.
  ASSERT_TRUE(IniWrite(ini, "Comm", "Added", "new value"));
  // An empty value is stored as a present key, so it reads back as "" and not as the default "x".
  ASSERT_TRUE(IniWrite(ini, "Fresh", "Key", ""));
  EXPECT_EQ(IniRead(ini, "Comm", "MultiClient", "x"), "0");
  EXPECT_EQ(IniRead(ini, "Comm", "JsTime", "x"), "5");
  EXPECT_EQ(IniRead(ini, "Comm", "Added", "x"), "new value");
  EXPECT_EQ(IniRead(ini, "Quenby", "CheckCrc", "x"), "1");
  EXPECT_EQ(IniRead(ini, "Fresh", "Key", "x"), "");
  EXPECT_EQ(IniKeys(ini, "Comm"), (std::vector<std::string>{"MultiClient", "JsTime", "Added"}));
  EXPECT_EQ(IniKeys(ini, "Quenby"), std::vector<std::string>{"CheckCrc"});
  const std::string content = dir.Read("w.ini");
  EXPECT_NE(content.find("; keep me"), std::string::npos) << content;
  EXPECT_EQ(content.find("MultiClient=1"), std::string::npos) << content;
}

TEST(Ini, KeysInFileOrderWithinOneRequest) {
  TempDir dir;
  const std::string ini = dir / "k.ini";
  std::string content = "[FileList]\r\n";
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    char name[16];
    // The number repeats after 999, so the second thousand gets a "b" to stay distinct. This also
    // makes those names 11 characters long instead of 10, which matters for the byte count below.
    std::snprintf(name, sizeof name, "LongKey%03d", i % 1000);
    names.push_back(std::string(name) + (i < 1000 ? "" : "b"));
    content += names.back() + "=x\r\n";
  }
  content += "[Next]\r\nOne=1\r\n";
  dir.Write("k.ini", content);

  const std::vector<std::string> keys = IniKeys(ini, "filelist");
  // With their zeros, 1000 names of 10 characters and 448 of 11 fill 16376 of the 16382
  // bytes; on Windows a cut-off piece of the next name may follow.
  ASSERT_GE(keys.size(), 1448u);
  ASSERT_LE(keys.size(), 1449u);
  // The size check above comes first because it guarantees that these indexes exist. The names
  // returned must be the first ones in the file, without gaps.
  for (size_t i = 0; i < 1448; ++i) ASSERT_EQ(keys[i], names[i]) << i;
  if (keys.size() == 1449) {
    // A last partial entry is accepted only if it is the beginning of the next name,
    // "LongKey448b".
    EXPECT_EQ(names[1448].rfind(keys[1448], 0), 0u);
  }

  // The limit applies to one request and not to the file, so a section that follows the long one
  // is still read in full.
  EXPECT_EQ(IniKeys(ini, "Next"), std::vector<std::string>{"One"});
  EXPECT_TRUE(IniKeys(ini, "Absent").empty());
  EXPECT_TRUE(IniKeys(dir / "missing.ini", "FileList").empty());
}

// ---------------------------------------------------------------- temporary files

TEST(Temp, PathAndUniqueNames) {
  const std::string temp = TempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_TRUE(IsPathDelimiter(temp.back())) << temp;
  EXPECT_TRUE(DirectoryExists(temp)) << temp;

  TempDir dir;
  // The set keeps the names of the earlier rounds; inserting a repeated one reports false.
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    // The call also creates the file, empty, which reserves the name. The files stay in place
    // during the loop, so each round has to avoid the names already taken.
    const std::string name = TempFileName(dir.Path(), "qbxyz");
    ASSERT_FALSE(name.empty()) << LastErrorText();
    EXPECT_TRUE(seen.insert(name).second) << name;
    EXPECT_TRUE(FileExists(name)) << name;
    EXPECT_EQ(ReadAll(name), "");
    const std::string file = ExtractFileName(name);
    EXPECT_EQ(file.rfind("qbx", 0), 0u) << file;  // three characters of the prefix
    EXPECT_NE(file.rfind("qbxy", 0), 0u) << file;
    EXPECT_EQ(LowerAscii(ExtractFileExt(file)), ".tmp") << file;
    EXPECT_TRUE(SameTextAscii(ExtractFilePath(name), dir.Path())) << name;
  }
  // Failure is reported as an empty name, so the result has to be checked before it is used as a
  // path.
  EXPECT_EQ(TempFileName(dir / "missing", "qb"), "");
}

// An interrupted run deletes its temporary files while they are still open for writing.
TEST(Temp, TemporaryFilesCanBeDeletedWhileOpen) {
  TempDir dir;
  const std::string name = TempFileName(dir.Path(), "qb");
  ASSERT_FALSE(name.empty()) << LastErrorText();
  File file;
  // The request asks for no sharing, exactly as for other.txt below, yet this file can be deleted
  // while open. The difference therefore lies in the path, which came from TempFileName.
  ASSERT_TRUE(file.Open(name, Access::Write, Share::None, Disposition::CreateAlways)) << LastErrorText();
  ASSERT_TRUE(file.Write("partial", 7));
  EXPECT_TRUE(DeleteFile(name)) << LastErrorText();
  // On Windows the name of a deleted file may stay until its last handle closes, so the check for
  // absence comes after Close.
  file.Close();
  EXPECT_FALSE(FileExists(name));

  // Other files keep the share mode they ask for.
  const std::string other = dir / "other.txt";
  ASSERT_TRUE(file.Open(other, Access::Write, Share::None, Disposition::CreateAlways)) << LastErrorText();
  // POSIX lets an open file be deleted whatever share mode was asked for, so the refusal can be
  // expected only on Windows.
  if (test::RunningOnWindows()) {
    EXPECT_FALSE(DeleteFile(other));
  }
  file.Close();
}

// ---------------------------------------------------------------- registry

// Keeps the POSIX store in the test's own folder; Windows uses its real registry.
class RegistryTest : public ::testing::Test {
 protected:
  // The old value is saved before it is replaced. The store's path lies in a folder that does not
  // exist yet, so the first key created has to make that folder too.
  void SetUp() override {
    saved_ = GetEnv("QUENBY_REGISTRY");
    SetEnv("QUENBY_REGISTRY", dir_ / "config/registry");
  }
  // The fixture calls this even when an ASSERT has ended the test early, so neither the changed
  // variable nor an armed fault reaches the next test.
  void TearDown() override {
    SetEnv("QUENBY_REGISTRY", saved_);
    fault::DisarmAll();
  }
  // Each test gets its own fixture object and so its own folder: on POSIX it starts with an empty
  // store.
  TempDir dir_;
  std::string saved_;
  // On Windows these keys live in the user's real registry and may remain from an earlier run. A
  // test there must not expect base_ itself to be absent.
  const std::string base_ = "Software\\QuenbyTest\\Platform";
};

TEST_F(RegistryTest, CreateOpenSetQuery) {
  RegKey key;
  // No test in this fixture creates this path, so it is missing even where keys from earlier runs
  // remain.
  EXPECT_FALSE(key.Open(RegRoot::CurrentUser, base_ + "\\Never\\Made", kKeyRead));
  EXPECT_EQ(LastErrorCode(), 2u);
  EXPECT_FALSE(key.IsOpen());

  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, base_ + "\\Deep\\Er", kKeyAllAccess));
  EXPECT_TRUE(key.IsOpen());
  const char text[] = "hello";
  // The size is 6 because it includes the closing zero, and the same 6 is expected back from
  // Query. Registry calls return an error code, so 0 is success here, unlike the bool results of
  // File.
  ASSERT_EQ(key.Set("Greeting", kRegSz, text, sizeof text), 0);
  // Four different bytes would reveal a store that changes their order.
  const uint32_t number = 0x01020304;
  ASSERT_EQ(key.Set("Number", kRegDword, &number, sizeof number), 0);
  key.Close();
  EXPECT_FALSE(key.IsOpen());

  RegKey parent;
  EXPECT_TRUE(parent.Open(RegRoot::CurrentUser, base_ + "\\Deep", kKeyRead));  // made on the way

  RegKey read;
  // The path is found in any letter case, and through a second key object after the first was
  // closed.
  ASSERT_TRUE(read.Open(RegRoot::CurrentUser, "software\\QUENBYTEST\\platform\\deep\\ER", kKeyRead));
  uint32_t size = 0, type = 0;
  // Without a buffer, Query reports only the size and type, so a caller can reserve the right
  // amount first.
  ASSERT_EQ(read.Query("greeting", nullptr, size, type), 0);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(type, kRegSz);
  char small[3];
  // The size argument goes both ways: the room in the buffer on entry, the length of the value on
  // return. It has to be set again before each query.
  size = sizeof small;
  // Three bytes are too few for six. The call fails, but still reports the full size needed.
  EXPECT_EQ(read.Query("Greeting", small, size, type), 234);
  EXPECT_EQ(size, sizeof text);
  char buffer[16] = {};
  size = sizeof buffer;
  ASSERT_EQ(read.Query("Greeting", buffer, size, type), 0);
  EXPECT_EQ(size, sizeof text);
  EXPECT_STREQ(buffer, "hello");
  uint32_t got = 0;
  size = sizeof got;
  ASSERT_EQ(read.Query("NUMBER", &got, size, type), 0);
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(got, number);
  size = sizeof buffer;
  EXPECT_EQ(read.Query("Absent", buffer, size, type), 2);
  // A key opened for reading takes no values.
  EXPECT_NE(read.Set("Greeting", kRegSz, "x", 2), 0);
}

TEST_F(RegistryTest, SetReplacesAndMovesWithTheKey) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, base_, kKeyAllAccess));
  ASSERT_EQ(key.Set("Value", kRegSz, "first", 6), 0);
  // The second value is shorter than the first and its name differs in case. It must replace the
  // old one entirely, so the size expected below is 4 and not 6.
  ASSERT_EQ(key.Set("value", kRegSz, "2nd", 4), 0);
  RegKey moved(std::move(key));
  EXPECT_FALSE(key.IsOpen());
  char buffer[16] = {};
  uint32_t size = sizeof buffer, type = 0;
  ASSERT_EQ(moved.Query("VALUE", buffer, size, type), 0);
  EXPECT_STREQ(buffer, "2nd");
  EXPECT_EQ(size, 4u);
  // A zero, a line feed and 0xFF are bytes that a store kept as text could lose or split a line
  // at.
  ASSERT_EQ(moved.Set("Binary", kRegBinary, "\0\n\xff", 3), 0);
  size = sizeof buffer;
  ASSERT_EQ(moved.Query("Binary", buffer, size, type), 0);
  // The comparison goes by length, since a C string comparison would stop at the leading zero.
  EXPECT_EQ(std::string(buffer, size), std::string("\0\n\xff", 3));
  EXPECT_EQ(type, kRegBinary);
}

TEST_F(RegistryTest, StoreLivesInItsFileAndSurvivesAFailedWritePosix) {
  if (test::RunningOnWindows()) GTEST_SKIP() << "Windows keeps its registry itself";
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, base_, kKeyAllAccess));
  // Creating a key writes the store at once, without waiting for Close or for a first value.
  EXPECT_TRUE(FileExists(dir_ / "config/registry"));
  ASSERT_EQ(key.Set("Kept", kRegSz, "old", 4), 0);

  fault::Arm(fault::Kind::RegWrite, 1);
  // The value in memory must not run ahead of the file: when the write fails, the query below
  // still has to give "old".
  EXPECT_NE(key.Set("Kept", kRegSz, "new", 4), 0);
  // Makes sure that the error came from the armed fault and not from something else.
  EXPECT_TRUE(fault::Fired());
  fault::DisarmAll();
  char buffer[8] = {};
  uint32_t size = sizeof buffer, type = 0;
  ASSERT_EQ(key.Query("Kept", buffer, size, type), 0);
  EXPECT_STREQ(buffer, "old");

  // Another store is another registry.
  SetEnv("QUENBY_REGISTRY", dir_ / "elsewhere");
  // The variable is looked at again when a key is opened, so a changed path takes effect within
  // the same process. Opening for reading must not create the new store, as the last check
  // confirms.
  RegKey other;
  EXPECT_FALSE(other.Open(RegRoot::CurrentUser, base_, kKeyRead));
  EXPECT_FALSE(FileExists(dir_ / "elsewhere"));
}

// ---------------------------------------------------------------- fault seam

TEST(Fault, TheNthCallOfAKindFails) {
  FaultScope scope;
  TempDir dir;
  // This file is made before a fault is armed, because the open inside Touch would otherwise count
  // as one of the three calls.
  ASSERT_TRUE(Touch(dir / "f.txt", "data"));
  fault::Arm(fault::Kind::Open, 3);
  File file;
  EXPECT_TRUE(file.Open(dir / "f.txt", Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_TRUE(file.Open(dir / "f.txt", Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_FALSE(fault::Fired());
  // The third open fails although the file is there and was opened twice before. A last error has
  // to be set as for a real failure, and the File ends up closed even though the previous open had
  // succeeded.
  EXPECT_FALSE(file.Open(dir / "f.txt", Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_NE(LastErrorCode(), 0u);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(fault::Fired());
  EXPECT_EQ(fault::Calls(fault::Kind::Open), 3);
  // A fault strikes once: the fourth call works without disarming.
  EXPECT_TRUE(file.Open(dir / "f.txt", Access::Read, Share::Read, Disposition::OpenExisting));

  fault::Arm(fault::Kind::Read, 1);
  char buffer[8];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
  // The failed read has not moved the position, so the next one still gets the four bytes from the
  // start.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 4);
  file.Close();

  fault::Arm(fault::Kind::Write, 2);
  ASSERT_TRUE(file.Open(dir / "g.txt", Access::Write, Share::None, Disposition::CreateNew));
  EXPECT_TRUE(file.Write("a", 1));
  // The failed write leaves nothing behind, so the file holds just the "a" of the first call.
  EXPECT_FALSE(file.Write("b", 1));
  file.Close();
  EXPECT_EQ(ReadAll(dir / "g.txt"), "a");

  fault::Arm(fault::Kind::Move, 1);
  EXPECT_FALSE(MoveFile(dir / "g.txt", dir / "h.txt", false));
  EXPECT_TRUE(FileExists(dir / "g.txt"));
  fault::Arm(fault::Kind::CreateDir, 1);
  EXPECT_FALSE(CreateDir(dir / "sub"));
  EXPECT_FALSE(DirectoryExists(dir / "sub"));
  // The same call succeeds when repeated, since its one fault is used up and no folder was left by
  // the failed attempt.
  EXPECT_TRUE(CreateDir(dir / "sub"));

  fault::DisarmAll();
  // Disarming also resets the record of what has fired and the call counts, so the next test
  // starts from zero.
  EXPECT_FALSE(fault::Fired());
  EXPECT_EQ(fault::Calls(fault::Kind::Open), 0);
}

}  // namespace
}  // namespace qb::os

#include <errno.h>
#include <time.h>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
// FILETIME values with the top bit set are refused by the Win32 conversions.
constexpr FileTime kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must be 1 to 12; CalendarToFileTime tests it earlier in the
// same && chain.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Times before 1970 round down, so the leftover ticks are never negative: one tick before 1970
// gives second -1 with 9999999 ticks over.
time_t SecondsSince1970(FileTime t) {
  return static_cast<time_t>(static_cast<int64_t>(t / kTicksPerSecond) - kSecondsFrom1601To1970);
}

bool FromSecondsSince1970(time_t seconds, uint64_t fraction, FileTime& t) {
  const int64_t since1601 = static_cast<int64_t>(seconds) + kSecondsFrom1601To1970;
  // The limit stops one second short of kMaxFileTime, so adding a fraction below one second cannot
  // pass it.
  if (since1601 < 0 || static_cast<uint64_t>(since1601) > kMaxFileTime / kTicksPerSecond - 1) {
    errno = EINVAL;
    return false;
  }
  t = static_cast<uint64_t>(since1601) * kTicksPerSecond + fraction;
  return true;
}

LocalTime FromTm(const tm& parts, int milli) {
  LocalTime out;
  out.Year = parts.tm_year + 1900;
  out.Month = parts.tm_mon + 1;
  out.Day = parts.tm_mday;
  out.Hour = parts.tm_hour;
  out.Minute = parts.tm_min;
  out.Second = parts.tm_sec;
  out.Milli = milli;
  return out;
}

uint64_t MonotonicNanoseconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// The zone's offset from UTC in force now, daylight saving time included. Win32 applies it
// to every date, whatever offset was in force then, so both directions use it and undo
// each other exactly.
bool OffsetNow(int64_t& seconds) {
  const time_t now = ::time(nullptr);
  tm parts{};
  if (!::localtime_r(&now, &parts)) return false;
  seconds = parts.tm_gmtoff;
  return true;
}

}  // namespace

LocalTime NowLocal() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  ::localtime_r(&ts.tv_sec, &parts);
  return FromTm(parts, static_cast<int>(ts.tv_nsec / 1000000));
}

FileTime NowFileTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return posix::ToFileTime(ts);
}

// Wraps to 0 after 2^32 milliseconds, about 49.7 days, so intervals must be taken by unsigned
// 32-bit subtraction.
uint32_t TickCount() { return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000ULL); }

uint64_t PerfCounter() { return MonotonicNanoseconds(); }

bool FileTimeToLocalFileTime(FileTime utc, FileTime& local) {
  int64_t offset = 0;
  if (utc > kMaxFileTime) {
    errno = EINVAL;
    return false;
  }
  if (!OffsetNow(offset)) return false;
  return FromSecondsSince1970(SecondsSince1970(utc) + offset, utc % kTicksPerSecond, local);
}

bool LocalFileTimeToFileTime(FileTime local, FileTime& utc) {
  int64_t offset = 0;
  if (local > kMaxFileTime) {
    errno = EINVAL;
    return false;
  }
  if (!OffsetNow(offset)) return false;
  return FromSecondsSince1970(SecondsSince1970(local) - offset, local % kTicksPerSecond, utc);
}

bool FileTimeToCalendar(FileTime t, LocalTime& out) {
  if (t > kMaxFileTime) {
    errno = EINVAL;
    return false;
  }
  const time_t seconds = SecondsSince1970(t);
  tm parts{};
  if (!::gmtime_r(&seconds, &parts)) return false;
  out = FromTm(parts, static_cast<int>(t % kTicksPerSecond / 10000));
  return true;
}

bool CalendarToFileTime(const LocalTime& in, FileTime& t) {
  const bool valid = in.Year >= 1601 && in.Year <= 30827 && in.Month >= 1 && in.Month <= 12 && in.Day >= 1 &&
                     in.Day <= DaysInMonth(in.Year, in.Month) && in.Hour >= 0 && in.Hour <= 23 &&
                     in.Minute >= 0 && in.Minute <= 59 && in.Second >= 0 && in.Second <= 59 &&
                     in.Milli >= 0 && in.Milli <= 999;
  if (!valid) {
    errno = EINVAL;
    return false;
  }
  tm parts{};
  parts.tm_year = in.Year - 1900;
  parts.tm_mon = in.Month - 1;
  parts.tm_mday = in.Day;
  parts.tm_hour = in.Hour;
  parts.tm_min = in.Minute;
  parts.tm_sec = in.Second;
  return FromSecondsSince1970(::timegm(&parts), static_cast<uint64_t>(in.Milli) * 10000, t);
}

// DOS form: date = (year - 1980) << 9 | month << 5 | day, time = hour << 11 | minute << 5 |
// second / 2.
bool FileTimeToDosDateTime(FileTime t, uint16_t& date, uint16_t& time) {
  LocalTime c;
  if (!FileTimeToCalendar(t, c)) return false;
  // The year has seven bits, 0 to 127, hence 1980 to 2107.
  if (c.Year < 1980 || c.Year > 2107) {
    errno = EINVAL;
    return false;
  }
  date = static_cast<uint16_t>((c.Year - 1980) << 9 | c.Month << 5 | c.Day);
  // Halving drops odd seconds: 59 is stored as 29 and comes back as 58.
  time = static_cast<uint16_t>(c.Hour << 11 | c.Minute << 5 | c.Second / 2);
  return true;
}

// The bit fields can hold impossible values, such as month 0 or second 62; CalendarToFileTime
// refuses them.
bool DosDateTimeToFileTime(uint16_t date, uint16_t time, FileTime& t) {
  LocalTime c;
  c.Year = 1980 + (date >> 9);
  c.Month = (date >> 5) & 0x0F;
  c.Day = date & 0x1F;
  c.Hour = time >> 11;
  c.Minute = (time >> 5) & 0x3F;
  c.Second = (time & 0x1F) * 2;
  return CalendarToFileTime(c, t);
}

}  // namespace qb::os

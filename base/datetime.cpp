#include "base/datetime.h"

#include <cmath>
#include <cstdio>

#include "base/error.h"

namespace qb {
namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 1 January of the year 1 to 30 December 1899, the runtime's day zero.
constexpr int64_t kDaysTo1899 = 693593;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1 January of the year 1 to the given date.
int64_t DaysSinceYearOne(int year, int month, int day) {
  const int64_t y = year - 1;
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

void DateFromDays(int64_t days, os::LocalTime& t) {
  // Whole 400-year cycles first, then walk: at most 400 years and 12 months.
  int year = 1 + static_cast<int>(days / 146097) * 400;
  days %= 146097;
  for (int length = IsLeap(year) ? 366 : 365; days >= length; length = IsLeap(year) ? 366 : 365) {
    days -= length;
    ++year;
  }
  int month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  t.Year = year;
  t.Month = month;
  t.Day = static_cast<int>(days) + 1;
}

bool DosToLocal(uint16_t date, uint16_t time, os::LocalTime& t) {
  t.Year = 1980 + (date >> 9);
  t.Month = (date >> 5) & 0x0F;
  t.Day = date & 0x1F;
  t.Hour = time >> 11;
  t.Minute = (time >> 5) & 0x3F;
  t.Second = (time & 0x1F) * 2;
  t.Milli = 0;
  return t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= DaysInMonth(t.Year, t.Month) &&
         t.Hour <= 23 && t.Minute <= 59 && t.Second <= 59;
}

std::string Digits(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

}  // namespace

// Before day zero the fraction still counts forward from midnight: -1.25 is 29 December
// 1899, 6:00.
TDateTime EncodeDateTime(const os::LocalTime& t) {
  const double date = static_cast<double>(DaysSinceYearOne(t.Year, t.Month, t.Day) - kDaysTo1899);
  const double time = (((t.Hour * 60.0 + t.Minute) * 60.0 + t.Second) * 1000.0 + t.Milli) / kMsPerDay;
  return date < 0 ? date - time : date + time;
}

// As the runtime: the value is rounded to whole milliseconds first (half to even), so
// 23:59:59.9996 becomes midnight of the next day.
bool DecodeDateTime(TDateTime value, os::LocalTime& t) {
  if (!std::isfinite(value)) return false;
  const double ms = std::nearbyint(value * kMsPerDay);
  // Years 1 to 9999 span about -693594 to 2958466 days: refuse anything far outside first.
  if (std::fabs(ms) > 3.0e6 * kMsPerDay) return false;
  const int64_t total = static_cast<int64_t>(ms);
  const int64_t days = total / kMsPerDay + kDaysTo1899;
  const int64_t timeOfDay = (total < 0 ? -total : total) % kMsPerDay;
  if (days < 0 || days > DaysSinceYearOne(9999, 12, 31)) return false;
  DateFromDays(days, t);
  t.Hour = static_cast<int>(timeOfDay / 3600000);
  t.Minute = static_cast<int>(timeOfDay / 60000 % 60);
  t.Second = static_cast<int>(timeOfDay / 1000 % 60);
  t.Milli = static_cast<int>(timeOfDay % 1000);
  return true;
}

TDateTime NowDateTime() { return EncodeDateTime(os::NowLocal()); }

std::string FormatFixed(const char* pattern, const os::LocalTime& t, const std::string& dateSeparator,
                        const std::string& timeSeparator) {
  const std::string p = pattern;
  std::string out;
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    if (c == 'y') {
      out += run >= 3 ? Digits(t.Year, 4) : Digits(t.Year % 100, 2);
    } else if (c == 'm') {
      out += Digits(t.Month, run >= 2 ? 2 : 1);
    } else if (c == 'd') {
      out += Digits(t.Day, run >= 2 ? 2 : 1);
    } else if (c == 'h') {
      out += Digits(t.Hour, run >= 2 ? 2 : 1);
    } else if (c == 'n') {
      out += Digits(t.Minute, run >= 2 ? 2 : 1);
    } else if (c == 's') {
      out += Digits(t.Second, run >= 2 ? 2 : 1);
    } else if (c == 'z') {
      out += Digits(t.Milli, run >= 3 ? 3 : 1);
    } else if (c == '/' || c == ':') {
      for (size_t k = 0; k < run; ++k) out += c == '/' ? dateSeparator : timeSeparator;
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

std::string DateTimeToText(TDateTime value) {
  os::LocalTime t;
  if (!DecodeDateTime(value, t)) throw ConvertError("Invalid date-time value " + std::to_string(value));
  std::string text = os::FormatShortDate(t);
  // The runtime looks at hours, minutes and seconds only.
  if (t.Hour != 0 || t.Minute != 0 || t.Second != 0) text += " " + os::FormatLongTime(t);
  return text;
}

std::string DateTimeOrNumberText(TDateTime value) {
  os::LocalTime t;
  return DecodeDateTime(value, t) ? DateTimeToText(value) : std::to_string(value);
}

bool FileTimeToDateTime(os::FileTime utc, TDateTime& value) {
  os::FileTime local = 0;
  return os::FileTimeToLocalFileTime(utc, local) && LocalFileTimeToDateTime(local, value);
}

bool LocalFileTimeToDateTime(os::FileTime local, TDateTime& value) {
  uint16_t date = 0, time = 0;
  os::LocalTime t;
  // The year is checked here too: not every FileTimeToDosDateTime refuses 2108 and later
  // (Wine's lets the year wrap round to 1980).
  if (!os::FileTimeToCalendar(local, t) || t.Year < 1980 || t.Year > 2107 ||
      !os::FileTimeToDosDateTime(local, date, time) || !DosToLocal(date, time, t))
    return false;
  value = EncodeDateTime(t);
  return true;
}

bool DateTimeToFileTime(TDateTime value, os::FileTime& utc) {
  os::LocalTime t;
  if (!DecodeDateTime(value, t) || t.Year < 1980 || t.Year > 2107) return false;
  const uint16_t date = static_cast<uint16_t>((t.Year - 1980) << 9 | t.Month << 5 | t.Day);
  const uint16_t time = static_cast<uint16_t>(t.Hour << 11 | t.Minute << 5 | t.Second / 2);
  os::FileTime local = 0;
  return os::DosDateTimeToFileTime(date, time, local) && os::LocalFileTimeToFileTime(local, utc);
}

}  // namespace qb

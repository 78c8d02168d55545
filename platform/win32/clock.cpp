#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// SystemTimeToFileTime on Windows refuses impossible dates; Wine accepts some (29 February
// of a common year), so the fields are checked here first.
bool ValidCalendar(const LocalTime& t) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.Year < 1601 || t.Year > 30827 || t.Month < 1 || t.Month > 12) return false;
  const int days = kDays[t.Month - 1] + (t.Month == 2 && IsLeapYear(t.Year) ? 1 : 0);
  return t.Day >= 1 && t.Day <= days && t.Hour >= 0 && t.Hour < 24 && t.Minute >= 0 && t.Minute < 60 &&
         t.Second >= 0 && t.Second < 60 && t.Milli >= 0 && t.Milli < 1000;
}

}  // namespace

LocalTime NowLocal() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  return win::FromSystemTime(st);
}

FileTime NowFileTime() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  return win::FromFiletime(ft);
}

uint32_t TickCount() { return ::GetTickCount(); }

uint64_t PerfCounter() {
  LARGE_INTEGER value;
  if (!::QueryPerformanceCounter(&value)) return 0;
  return static_cast<uint64_t>(value.QuadPart);
}

bool FileTimeToLocalFileTime(FileTime utc, FileTime& local) {
  const FILETIME in = win::ToFiletime(utc);
  FILETIME out;
  if (!::FileTimeToLocalFileTime(&in, &out)) return false;
  local = win::FromFiletime(out);
  return true;
}

bool LocalFileTimeToFileTime(FileTime local, FileTime& utc) {
  const FILETIME in = win::ToFiletime(local);
  FILETIME out;
  if (!::LocalFileTimeToFileTime(&in, &out)) return false;
  utc = win::FromFiletime(out);
  return true;
}

bool FileTimeToDosDateTime(FileTime t, uint16_t& date, uint16_t& time) {
  const FILETIME in = win::ToFiletime(t);
  // The DOS form holds the years 1980 to 2107; Wine does not refuse the later ones.
  SYSTEMTIME st;
  if (!::FileTimeToSystemTime(&in, &st)) return false;
  if (st.wYear < 1980 || st.wYear > 2107) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  WORD d = 0, tm = 0;
  if (!::FileTimeToDosDateTime(&in, &d, &tm)) return false;
  date = d;
  time = tm;
  return true;
}

bool DosDateTimeToFileTime(uint16_t date, uint16_t time, FileTime& t) {
  FILETIME out;
  if (!::DosDateTimeToFileTime(date, time, &out)) return false;
  t = win::FromFiletime(out);
  return true;
}

bool FileTimeToCalendar(FileTime t, LocalTime& out) {
  const FILETIME in = win::ToFiletime(t);
  SYSTEMTIME st;
  if (!::FileTimeToSystemTime(&in, &st)) return false;
  out = win::FromSystemTime(st);
  return true;
}

bool CalendarToFileTime(const LocalTime& in, FileTime& t) {
  if (!ValidCalendar(in)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const SYSTEMTIME st = win::ToSystemTime(in);
  FILETIME out;
  if (!::SystemTimeToFileTime(&st, &out)) return false;
  t = win::FromFiletime(out);
  return true;
}

}  // namespace qb::os

#include <algorithm>

#include "platform/win32/win_api.h"

namespace qb::os {

uint32_t LastErrorCode() { return ::GetLastError(); }

void SetLastErrorCode(uint32_t code) { ::SetLastError(code); }

std::string ErrorText(uint32_t code) {
  // The system allocates, so a long message is cut to 255 characters rather than lost.
  char* message = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&message),
      0, nullptr);
  std::string text;
  // On failure message stays null and the result is an empty text.
  if (message) {
    text.assign(message, std::min<DWORD>(n, 255));
    ::LocalFree(message);
  }
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied". The unsigned comparison keeps bytes from 0x80 up, which a signed char would
    // count as below a space.
    if (last > ' ' && last != '.') break;
    text.pop_back();
  }
  return text;
}

std::string LastErrorText() { return ErrorText(::GetLastError()); }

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

// Wraps to 0 after about 49.7 days, so compare two readings by unsigned subtraction.
uint32_t TickCount() { return ::GetTickCount(); }

uint64_t PerfCounter() {
  LARGE_INTEGER value;
  // The unit is the counter's own tick, not a fixed length of time.
  if (!::QueryPerformanceCounter(&value)) return 0;
  return static_cast<uint64_t>(value.QuadPart);
}

bool FileTimeToLocalFileTime(FileTime utc, FileTime& local) {
  const FILETIME in = win::ToFiletime(utc);
  FILETIME out;
  // The leading :: reaches the Win32 function; the bare name would find this namespace's own. The
  // system applies the daylight saving rule in force now, not the one at the given date.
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
  const SYSTEMTIME st = win::ToSystemTime(in);
  FILETIME out;
  if (!::SystemTimeToFileTime(&st, &out)) return false;
  t = win::FromFiletime(out);
  return true;
}

}  // namespace qb::os

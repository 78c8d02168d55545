// <windows.h> for the Win32 bodies. The SDK maps DeleteFile, CopyFile, MoveFile and the
// attribute calls to their A/W forms by macro; those names are ours in qb::os, so the
// macros go. Bodies call the system with explicit "::...A" names.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef DeleteFile
#undef CopyFile
#undef MoveFile
#undef GetFileAttributes
#undef SetFileAttributes

#include <cstring>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/tool.h"

namespace qb::os::win {

// A handle of our own, closed when it goes. Both failure values of the API (null and
// INVALID_HANDLE_VALUE) hold nothing.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ~ScopedHandle() {
    if (Valid()) ::CloseHandle(h_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

inline FILETIME ToFiletime(FileTime t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

inline FileTime FromFiletime(const FILETIME& ft) {
  return (static_cast<FileTime>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Windows refuses to write, replace or truncate a read-only file, but Wine run as root
// (as the tests are) lets it through, since it keeps the bit as the owner's write
// permission. Checking the bit ourselves gives the system's answer on both.
inline bool RefuseReadOnly(const std::string& path) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_READONLY) || (a & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  ::SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

inline SYSTEMTIME ToSystemTime(const LocalTime& t) {
  SYSTEMTIME st;
  std::memset(&st, 0, sizeof st);
  st.wYear = static_cast<WORD>(t.Year);
  st.wMonth = static_cast<WORD>(t.Month);
  st.wDay = static_cast<WORD>(t.Day);
  st.wHour = static_cast<WORD>(t.Hour);
  st.wMinute = static_cast<WORD>(t.Minute);
  st.wSecond = static_cast<WORD>(t.Second);
  st.wMilliseconds = static_cast<WORD>(t.Milli);
  return st;
}

inline LocalTime FromSystemTime(const SYSTEMTIME& st) {
  LocalTime t;
  t.Year = st.wYear;
  t.Month = st.wMonth;
  t.Day = st.wDay;
  t.Hour = st.wHour;
  t.Minute = st.wMinute;
  t.Second = st.wSecond;
  t.Milli = st.wMilliseconds;
  return t;
}

}  // namespace qb::os::win

// Owner marks: the computer's name, the process id, and a digest of the process's
// creation time, which no later process with the same id shares.
#include <cstdio>

#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

uint32_t Fnv(const void* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 16777619u;
  return hash;
}

uint32_t HostDigest() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  ::GetComputerNameA(name, &size);
  return Fnv(name, size) & 0xFFFF;
}

bool StartDigest(HANDLE process, uint32_t& digest) {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  digest = Fnv(&created, sizeof created);
  return true;
}

}  // namespace

std::string OwnerMark() {
  static const std::string mark = [] {
    uint32_t start = 0;
    StartDigest(::GetCurrentProcess(), start);
    char text[40];
    std::snprintf(text, sizeof text, "%04x%lx-%08x", static_cast<unsigned>(HostDigest()),
                  static_cast<unsigned long>(::GetCurrentProcessId()), static_cast<unsigned>(start));
    return std::string(text);
  }();
  return mark;
}

bool OwnerEnded(const std::string& mark) {
  unsigned host = 0, start = 0;
  unsigned long pid = 0;
  char tail = 0;
  if (mark.size() < 14 || std::sscanf(mark.c_str(), "%4x%lx-%8x%c", &host, &pid, &start, &tail) != 3 ||
      pid == 0 || mark[mark.size() - 9] != '-')
    return false;
  if (host != HostDigest()) return false;  // another machine's: nothing here can tell
  const win::ScopedHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process.Valid()) return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  uint32_t now = 0;
  return (::GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE) ||
         (StartDigest(process.get(), now) && now != start);
}

}  // namespace qb::os

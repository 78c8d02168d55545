// Owner marks: the computer's name, the process id, and a digest of the process's
// creation time, which no later process with the same id shares.
#include "platform/owner_mark.h"
#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

uint32_t HostDigest() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  ::GetComputerNameA(name, &size);
  return owner::Digest(name, size) & 0xFFFF;
}

bool StartDigest(HANDLE process, uint32_t& digest) {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  digest = owner::Digest(&created, sizeof created);
  return true;
}

}  // namespace

std::string OwnerMark() {
  static const std::string mark = [] {
    owner::MarkParts parts;
    parts.Host = HostDigest();
    parts.Pid = ::GetCurrentProcessId();
    StartDigest(::GetCurrentProcess(), parts.Start);
    return owner::FormatMark(parts);
  }();
  return mark;
}

bool OwnerEnded(const std::string& mark) {
  owner::MarkParts parts;
  if (!owner::ParseMark(mark, parts) || parts.Pid > 0xFFFFFFFFu) return false;
  if (parts.Host != HostDigest()) return false;  // another machine's: nothing here can tell
  const win::ScopedHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(parts.Pid)));
  if (!process.Valid()) return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  uint32_t now = 0;
  return (::GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE) ||
         (StartDigest(process.get(), now) && now != parts.Start);
}

}  // namespace qb::os

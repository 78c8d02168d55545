// Owner marks: the machine's name, the process id, and a digest of the boot and of the
// process's start (clock ticks since boot, /proc/PID/stat's field 22), which no later
// process with the same id shares.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/owner_mark.h"
#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

std::string FirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

uint32_t HostDigest() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return owner::Digest(name) & 0xFFFF;
}

// False when the process is gone or its start cannot be read.
bool StartDigest(long pid, uint32_t& digest) {
  const std::string stat = FirstLine(("/proc/" + std::to_string(pid) + "/stat").c_str());
  const size_t commEnd = stat.rfind(')');  // the command name may hold blanks and ")"
  if (commEnd == std::string::npos) return false;
  std::istringstream fields(stat.substr(commEnd + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) {
      digest = owner::Digest(FirstLine("/proc/sys/kernel/random/boot_id") + "/" + field);
      return true;
    }
  return false;
}

}  // namespace

std::string OwnerMark() {
  static const std::string mark = [] {
    owner::MarkParts parts;
    parts.Host = HostDigest();
    parts.Pid = static_cast<uint64_t>(::getpid());
    StartDigest(static_cast<long>(::getpid()), parts.Start);
    return owner::FormatMark(parts);
  }();
  return mark;
}

bool OwnerEnded(const std::string& mark) {
  owner::MarkParts parts;
  if (!owner::ParseMark(mark, parts) || parts.Pid > 0x7FFFFFFF) return false;
  if (parts.Host != HostDigest()) return false;  // another machine's: nothing here can tell
  if (::kill(static_cast<pid_t>(parts.Pid), 0) != 0 && errno == ESRCH) return true;
  uint32_t now = 0;
  return StartDigest(static_cast<long>(parts.Pid), now) && now != parts.Start;
}

}  // namespace qb::os

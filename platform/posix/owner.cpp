// Owner marks: the machine's name, the process id, and a digest of the boot and of the
// process's start (clock ticks since boot, /proc/PID/stat's field 22), which no later
// process with the same id shares.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

uint32_t Fnv(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

std::string FirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

uint32_t HostDigest() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return Fnv(name) & 0xFFFF;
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
      digest = Fnv(FirstLine("/proc/sys/kernel/random/boot_id") + "/" + field);
      return true;
    }
  return false;
}

}  // namespace

std::string OwnerMark() {
  static const std::string mark = [] {
    uint32_t start = 0;
    StartDigest(static_cast<long>(::getpid()), start);
    char text[40];
    std::snprintf(text, sizeof text, "%04x%lx-%08x", HostDigest(), static_cast<long>(::getpid()), start);
    return std::string(text);
  }();
  return mark;
}

bool OwnerEnded(const std::string& mark) {
  unsigned host = 0, start = 0;
  unsigned long pid = 0;
  char tail = 0;
  if (mark.size() < 14 || std::sscanf(mark.c_str(), "%4x%lx-%8x%c", &host, &pid, &start, &tail) != 3 ||
      pid == 0 || pid > 0x7FFFFFFF || mark[mark.size() - 9] != '-')
    return false;
  if (host != HostDigest()) return false;  // another machine's: nothing here can tell
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  uint32_t now = 0;
  return StartDigest(static_cast<long>(pid), now) && now != start;
}

}  // namespace qb::os

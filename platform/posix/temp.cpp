#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

#include "platform/pending_temps.h"
#include "platform/posix/posix_common.h"

namespace qb::os {

std::string TempPath() {
  std::string path = GetEnv("TMPDIR");
  if (path.empty()) path = "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

// As GetTempFileNameA: at most three characters of the prefix, a hexadecimal number,
// ".tmp"; the number starts somewhere new each call and steps past names in use.
std::string TempFileName(const std::string& dir, const std::string& prefix) {
  std::string folder = dir;
  // Judged in the system's form: a name's last byte may be "\" inside a character.
  const std::string native = posix::NativePath(folder);
  if (!native.empty() && native.back() != '/') folder += '/';
  const std::string head = folder + prefix.substr(0, 3);
  // Threads of one process ask at the same time (parallel unpacking).
  static std::atomic<unsigned> counter{0};
  unsigned unique = (TickCount() ^ static_cast<unsigned>(::getpid()) * 2654435761u) + ++counter;
  const auto hold = pending::Hold();
  for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt, ++unique) {
    const unsigned number = unique % 0xFFFF + 1;  // 1..FFFF, never 0
    char tail[16];
    ::snprintf(tail, sizeof tail, "%X.tmp", number);
    const std::string name = head + tail;
    const int fd = ::open(posix::NativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      pending::Add(name);
      return name;
    }
    if (errno != EEXIST) return std::string();
  }
  errno = EEXIST;
  return std::string();
}

}  // namespace qb::os

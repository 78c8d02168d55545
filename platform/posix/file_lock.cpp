// FileLock: flock on the file itself. flock does not tell who holds a lock; /proc/locks
// does, by the file's device and inode.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

// "process PID" for the process that holds a flock on the file open at `fd`; "" when
// the system does not say.
std::string HolderOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::string();
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string id, kind, mode, access, pid, where;
    words >> id >> kind;
    if (kind == "->") continue;  // a waiter
    words >> mode >> access >> pid >> where;
    if (kind == "FLOCK" && where == file) return "process " + pid;
  }
  return std::string();
}

}  // namespace

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));  // the lock goes with the descriptor
  handle_ = -1;
}

FileLock::Outcome FileLock::Take(const std::string& path, bool wait, std::string& holder) {
  Release();
  holder.clear();
  const std::string native = posix::NativePath(path);
  for (;;) {
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Outcome::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      if (reason != EWOULDBLOCK || !wait) {
        if (reason == EWOULDBLOCK) holder = HolderOf(fd);
        ::close(fd);
        errno = reason;
        return reason == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
      }
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int failure = errno;
        ::close(fd);
        errno = failure;
        return Outcome::Failed;
      }
    }
    // The holder before us may have renamed a new file into place: that one is the file.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(native.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      handle_ = fd;
      return Outcome::Held;
    }
    ::close(fd);
  }
}

}  // namespace qb::os

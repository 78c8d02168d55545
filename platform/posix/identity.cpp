/*
 * Answers whether two paths reach one file, and what the working directory is, empty on failure.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/posix/posix_common.h"

namespace qb::os {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // An inode number is unique only within its device, so both must agree.
  return ::stat(posix::NativePath(a).c_str(), &sa) == 0 && ::stat(posix::NativePath(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? posix::FromSystem(buffer) : std::string();
}

}  // namespace qb::os

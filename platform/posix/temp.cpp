#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/pending_temps.h"
#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

// `dir` with a separator after it, judged in the system's form: a name's last byte may be
// "\" inside a character.
std::string FolderOf(const std::string& dir) {
  const std::string native = posix::NativePath(dir);
  return !native.empty() && native.back() != '/' ? dir + '/' : dir;
}

}  // namespace

std::string TempPath() {
  std::string path = GetEnv("TMPDIR");
  if (path.empty()) path = "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

std::string TempFileName(const std::string& dir, const std::string& prefix) {
  if (fault::Hit(fault::Kind::Open)) {
    errno = EIO;
    return std::string();
  }
  return pending::MakeUnique(FolderOf(dir), prefix, [](const std::string& name, bool& taken) {
    const int fd = ::open(posix::NativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      taken = errno == EEXIST;
      return false;
    }
    ::close(fd);
    return true;
  });
}

std::string CreateTempFile(const std::string& dir, const std::string& prefix, File& file) {
  return pending::MakeUnique(FolderOf(dir), prefix, [&file](const std::string& name, bool& taken) {
    if (file.Open(name, Access::Write, Share::None, Disposition::CreateNew)) return true;
    taken = errno == EEXIST;
    return false;
  });
}

}  // namespace qb::os

// The File class. Share modes have no meaning on Linux (locks there are advisory and the
// Win32 conflicts are not emulated): they are accepted and ignored.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pending_temps.h"
#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

int AccessFlags(Access access) {
  switch (access) {
    case Access::Read:
      return O_RDONLY;
    case Access::Write:
      return O_WRONLY;
    case Access::Append:
      return O_WRONLY | O_APPEND;
    default:
      return O_RDWR;
  }
}

int CreationFlags(Disposition disposition) {
  switch (disposition) {
    case Disposition::OpenExisting:
      return 0;
    case Disposition::CreateNew:
      return O_CREAT | O_EXCL;
    default:
      return O_CREAT;  // CreateAlways empties the file once it is known to be writable
  }
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

bool File::Open(const std::string& path, Access access, Share, Disposition disposition) {
  Close();
  if (fault::Hit(fault::Kind::Open)) {
    errno = EIO;
    return false;
  }
  const std::string native = posix::NativePath(path);
  const bool writing = access != Access::Read;
  if (writing && disposition != Disposition::CreateNew && posix::RefuseReadOnly(native)) return false;
  // A file is made only while no interruption is removing the temporary files, or one just
  // removed could come back.
  std::unique_lock<std::recursive_mutex> hold;
  if (disposition != Disposition::OpenExisting) hold = pending::Hold();
  const int fd = ::open(native.c_str(), AccessFlags(access) | CreationFlags(disposition) | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (disposition == Disposition::CreateNew) {
    // O_CREAT | O_EXCL made a new file: it cannot be a folder, and it is empty.
    handle_ = fd;
    return true;
  }
  struct stat st;
  int failure = 0;
  if (::fstat(fd, &st) != 0)
    failure = errno;
  else if (S_ISDIR(st.st_mode))
    failure = EISDIR;  // Win32 opens no folder as a file
  else if (disposition == Disposition::CreateAlways && ::ftruncate(fd, 0) != 0)
    failure = errno;
  if (failure != 0) {
    ::close(fd);
    errno = failure;
    return false;
  }
  handle_ = fd;
  return true;
}

bool File::IsOpen() const { return handle_ >= 0; }

void File::Close() {
  if (handle_ >= 0) {
    const int saved = errno;
    ::close(Fd(handle_));
    errno = saved;
    handle_ = -1;
  }
}

int64_t File::Read(void* buffer, size_t size) {
  if (fault::Hit(fault::Kind::Read)) {
    errno = EIO;
    return -1;
  }
  // Like ReadFile on a disk file: short only at the end.
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(Fd(handle_), static_cast<char*>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool File::Write(const void* data, size_t size) {
  if (fault::Hit(fault::Kind::Write)) {
    errno = EIO;
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(Fd(handle_), static_cast<const char*>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool File::Seek(int64_t position) {
  if (position < 0) {
    errno = EINVAL;
    return false;
  }
  return ::lseek(Fd(handle_), static_cast<off_t>(position), SEEK_SET) >= 0;
}

int64_t File::Position() { return ::lseek(Fd(handle_), 0, SEEK_CUR); }

int64_t File::Size() {
  struct stat st;
  if (::fstat(Fd(handle_), &st) != 0) return -1;
  return st.st_size;
}

bool File::Stamp(FileStamp& stamp) {
  struct stat st;
  if (::fstat(Fd(handle_), &st) != 0) return false;
  stamp.Size = st.st_size;
  stamp.LastWrite = posix::ToFileTime(st.st_mtim);
  stamp.Change = posix::ToFileTime(st.st_ctim);
  return true;
}

bool File::Flush() { return ::fsync(Fd(handle_)) == 0; }

bool File::MoveTo(const std::string& from, const std::string& to, bool replace) {
  return IsOpen() && MoveFile(from, to, replace);
}

bool File::SetTimes(const FileTime*, const FileTime* lastAccess, const FileTime* lastWrite) {
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess) times[0] = posix::ToTimespec(*lastAccess);
  if (lastWrite) times[1] = posix::ToTimespec(*lastWrite);
  return ::futimens(Fd(handle_), times) == 0;
}

}  // namespace qb::os

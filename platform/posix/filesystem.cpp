#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pending_temps.h"
#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

// The name part of a path, for the hidden bit.
std::string LastName(const std::string& native) {
  // Trailing slashes go first, so "a/.b/" gives ".b" and still counts as hidden. The root "/"
  // gives an empty name, which AttributesOf accepts.
  std::string trimmed = native;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Owns a descriptor for the copy loop.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      // An early return destroys this object after errno is set, so close must not replace the
      // cause.
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool CloseChecked() {
    const int fd = fd_;
    // Cleared before closing, so the destructor cannot close the same number again, even if close
    // reports an error.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool CopyContent(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // write may take fewer bytes than offered, so the rest of the block is offered again before
    // the next read.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

bool RenameFile(const std::string& from, const std::string& to, bool replace) {
  const std::string source = posix::NativePath(from);
  const std::string target = posix::NativePath(to);
  // A new name is the common case: a first try that replaces nothing needs no look at the
  // target for the read-only check.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  const bool unsupported = errno == EINVAL || errno == ENOSYS;
  if (!unsupported && !(replace && errno == EEXIST)) return false;
  if (replace) {
    if (posix::RefuseReadOnly(target)) return false;
    return ::rename(source.c_str(), target.c_str()) == 0;
  }
  // A file system without RENAME_NOREPLACE: check first, then rename.
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace

std::string DisplayPath(const std::string& path) {
  // Messages are in the code page: the separators are turned where no byte of a longer
  // character can be taken for one, and the path comes back unchanged if it is no text.
  std::string utf8;
  if (!posix::ToSystem(path, utf8)) return path;
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return posix::FromSystem(utf8);
}

bool WindowsPathRules() { return false; }

// Anything that is not a folder counts, devices and pipes included; a dangling link does not,
// because stat follows it.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(posix::NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(posix::NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path) {
  if (fault::Hit(fault::Kind::CreateDir)) {
    errno = EIO;
    return false;
  }
  return ::mkdir(posix::NativePath(path).c_str(), 0777) == 0;
}

bool RemoveDir(const std::string& path) { return ::rmdir(posix::NativePath(path).c_str()) == 0; }

bool DeleteFile(const std::string& path) {
  const std::string native = posix::NativePath(path);
  // unlink would remove a read-only file if its folder is writable, so the refusal has to be made
  // here.
  if (posix::RefuseReadOnly(native)) return false;
  if (::unlink(native.c_str()) != 0) return false;
  // Drop gets the path as the caller spelled it, not the native form.
  pending::Drop(path);
  return true;
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  const auto hold = pending::Hold();  // as File::Open: nothing made during an interruption
  const std::string source = posix::NativePath(from);
  const std::string target = posix::NativePath(to);
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  struct stat existing;
  // Device and inode identify the file itself, so another spelling, a hard link or a symbolic link
  // to the source is caught as well.
  if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
      existing.st_ino == st.st_ino) {
    errno = EBUSY;  // a copy onto itself would empty the file
    return false;
  }
  if (!failIfExists && posix::RefuseReadOnly(target)) return false;
  const int create = failIfExists ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
  // Write permission first: the source's mode may be read-only and is applied at the end.
  Descriptor out(::open(target.c_str(), O_WRONLY | create | O_CLOEXEC, 0666));
  if (out.get() < 0) return false;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  // The order matters: times are set after the content, since writing would change the
  // modification time, and the source's mode follows. Closing comes last so that its error also
  // fails the copy; if an earlier step fails, the destructor closes the descriptor.
  const bool ok = CopyContent(in.get(), out.get()) && ::futimens(out.get(), times) == 0 &&
                  ::fchmod(out.get(), st.st_mode & 07777) == 0 && out.CloseChecked();
  // Reached only after the target was opened here, so a file that O_EXCL refused to overwrite is
  // never deleted.
  if (!ok) {
    // No half-written copy is left behind.
    const int saved = errno;
    ::unlink(target.c_str());
    errno = saved;
  }
  return ok;
}

bool MoveFile(const std::string& from, const std::string& to, bool replace) {
  if (fault::Hit(fault::Kind::Move)) {
    errno = EIO;
    return false;
  }
  if (!RenameFile(from, to, replace)) return false;
  pending::Drop(from);
  return true;
}

bool GetFileSize(const std::string& path, int64_t& size) {
  struct stat st;
  if (::stat(posix::NativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  size = static_cast<int64_t>(st.st_size);
  return true;
}

bool GetFileAttributes(const std::string& path, uint32_t& attributes) {
  const std::string native = posix::NativePath(path);
  struct stat st;
  return posix::EntryStatus(native, LastName(native), st, attributes);
}

// Read-only takes every write bit away; clearing it gives the owner the write bit back.
bool SetFileAttributes(const std::string& path, uint32_t attributes) {
  const std::string native = posix::NativePath(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;  // chmod would change what the link names
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return ::chmod(native.c_str(), mode) == 0;
}

bool RemoveLink(const std::string& path) {
  // With a trailing slash, lstat would follow the link and see the folder behind it.
  std::string native = posix::NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

bool OpensElsewhere(const std::string& path) {
  struct stat st;
  return ::lstat(posix::NativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FileKind KindOf(const std::string& path) {
  struct stat st;
  if (::stat(posix::NativePath(path).c_str(), &st) != 0) return FileKind::Missing;
  return posix::KindOfMode(st.st_mode);
}

}  // namespace qb::os

/*
 * Translates between the program's code-page paths, Win32-style times and attributes and what the
 * system calls use, and supplies the text matching and whole-file reads and writes. NativePath
 * comes first: the functions that take a nativePath pass it to the system as it is. The read-only
 * rule is kept here too, since the system itself would not enforce it for every caller. Nothing is
 * remembered between calls apart from errno, which carries the reason for a failed file operation.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/posix_common.h"

namespace qb::os::posix {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000;

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// With mask "*ab" and name "aab", the first "a" matches, then "b" meets "a"; the star takes one
// more character and "ab" matches at the second try. Only the latest star needs retrying, as a
// later one can absorb whatever an earlier one might have.
bool MatchFrom(const char* name, const char* mask) {
  // Iterative glob with one backtrack point: enough for "*" and "?".
  const char* starMask = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*mask == '*') {
      starMask = ++mask;
      starName = name;
    } else if (*mask == '?') {
      // One character: a UTF-8 one with its continuation bytes.
      ++mask;
      // "é" is C3 A9 in UTF-8, so one "?" passes both bytes.
      do ++name;
      while ((static_cast<unsigned char>(*name) & 0xC0) == 0x80);
    } else if (*mask && LowerChar(*mask) == LowerChar(*name)) {
      ++mask;
      ++name;
    } else if (starMask) {
      mask = starMask;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  return *mask == '\0';
}

}  // namespace

std::string NativePath(const std::string& path) {
  // In UTF-8 no byte of a longer character is "\", so this is a character-wise scan.
  std::string out;
  // A path that cannot be converted becomes empty, which the system calls reject as ENOENT.
  if (!ToSystem(path, out)) return std::string();
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

FileTime ToFileTime(const timespec& ts) {
  const int64_t seconds = static_cast<int64_t>(ts.tv_sec) + kSecondsFrom1601To1970;
  // Times before 1601 have no FileTime and become 0. The epoch of 1970 plus 250 ns gives
  // 116444736000000002: the odd 50 ns are lost.
  if (seconds < 0) return 0;
  return static_cast<FileTime>(seconds) * kTicksPerSecond + static_cast<FileTime>(ts.tv_nsec / 100);
}

timespec ToTimespec(FileTime t) {
  timespec ts{};
  // The quotient is made signed before subtracting, so times before 1970 give negative seconds
  // with a nanosecond part that is still positive.
  ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(t / kTicksPerSecond) - kSecondsFrom1601To1970);
  ts.tv_nsec = static_cast<long>(t % kTicksPerSecond) * 100;
  return ts;
}

uint32_t AttributesOf(const std::string& name, const struct stat& st) {
  uint32_t attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  // Only the owner's write bit counts, whoever is asking; SetFileAttributes gives back that same
  // bit.
  if (!(st.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  return attributes;
}

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  return S_ISDIR(mode) ? FileKind::Folder : FileKind::Special;
}

bool EntryStatus(const std::string& nativePath, const std::string& name, struct stat& st,
                 uint32_t& attributes, FileKind* kind, int folderFd) {
  if (::fstatat(folderFd, nativePath.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  attributes = AttributesOf(name, st);
  FileKind named = KindOfMode(st.st_mode);
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    // A link whose target cannot be reached is still an entry: the call succeeds with kind
    // Missing, and st describes the link itself.
    named = ::fstatat(folderFd, nativePath.c_str(), &target, 0) == 0 ? KindOfMode(target.st_mode)
                                                                     : FileKind::Missing;
    attributes = (attributes & kAttrHidden) | kAttrReparsePoint |
                 (named == FileKind::Folder ? kAttrDirectory : kAttrArchive);
  }
  if (kind) *kind = named;
  return true;
}

bool MatchMask(const std::string& name, const std::string& mask) {
  // "*.*" also takes names without a dot, such as "Makefile", which MatchFrom would turn down.
  if (mask == "*.*" || mask == "*") return true;
  return MatchFrom(name.c_str(), mask.c_str());
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The second byte of a double-byte character is no letter.
    if (i + 1 < a.size() && IsLeadByte(static_cast<unsigned char>(a[i]))) {
      // Both bytes must be identical, because folding a second byte in the letter range would make
      // two different characters equal.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (LowerChar(a[i]) != LowerChar(b[i])) {
      return false;
    }
  }
  return true;
}

bool ReadWholeFile(const std::string& nativePath, std::string& content) {
  content.clear();
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

// A missing file or a folder is not refused. The explicit test matters because unlink and rename
// go by the folder's permissions, not the file's.
bool RefuseReadOnly(const std::string& nativePath) {
  struct stat st;
  if (::stat(nativePath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return true;
  }
  return false;
}

bool WriteWholeFile(const std::string& nativePath, const std::string& content) {
  if (RefuseReadOnly(nativePath)) return false;
  const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  const int saved = errno;
  // close can report a write error that came late, so its errno stands unless a write had failed
  // before.
  if (::close(fd) != 0 && ok) return false;
  errno = saved;
  return ok;
}

}  // namespace qb::os::posix

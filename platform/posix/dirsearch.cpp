// The whole folder is read in First, so the search holds no descriptor between calls;
// `handle_` is the index of the next entry to hand out.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

class DirHandle {
 public:
  explicit DirHandle(DIR* dir) : dir_(dir) {}
  ~DirHandle() {
    if (dir_) ::closedir(dir_);
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

DirEntry EntryOf(const std::string& name, const struct stat& st, uint32_t attributes) {
  DirEntry found;
  found.Name = name;
  found.Attributes = attributes;
  found.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  found.Creation = posix::ToFileTime(st.st_ctim);  // Linux keeps no creation time here
  found.LastAccess = posix::ToFileTime(st.st_atim);
  found.LastWrite = posix::ToFileTime(st.st_mtim);
  return found;
}

}  // namespace

DirSearch::~DirSearch() { Close(); }

bool DirSearch::First(const std::string& pattern, DirEntry& entry) {
  Close();
  const std::string native = posix::NativePath(pattern);
  const size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "./" : native.substr(0, slash + 1);
  const std::string mask = slash == std::string::npos ? native : native.substr(slash + 1);

  // A name without wildcards is looked up directly when it exists as written: reading the
  // whole folder for each one makes a walk over a large folder quadratic. Another spelling
  // of the name (the match ignores case) still takes the scan below.
  struct stat exact;
  uint32_t attributes = 0;
  if (mask.find_first_of("*?") == std::string::npos && mask != "." && mask != ".." &&
      posix::EntryStatus(folder + mask, mask, exact, attributes)) {
    pending_.push_back(EntryOf(mask, exact, attributes));
    handle_ = 0;
    return Next(entry);
  }

  DirHandle dir(::opendir(folder.c_str()));
  if (!dir.get()) return false;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (!item) {
      if (errno != 0) {
        pending_.clear();
        return false;
      }
      break;
    }
    const std::string name = item->d_name;
    if (!posix::MatchMask(name, mask)) continue;
    const std::string full = folder + name;
    struct stat st;
    if (!posix::EntryStatus(full, name, st, attributes)) continue;
    pending_.push_back(EntryOf(name, st, attributes));
  }
  handle_ = 0;
  return Next(entry);
}

bool DirSearch::Next(DirEntry& entry) {
  if (handle_ < 0 || static_cast<size_t>(handle_) >= pending_.size()) {
    errno = ENOENT;
    return false;
  }
  entry = pending_[static_cast<size_t>(handle_++)];
  return true;
}

void DirSearch::Close() {
  handle_ = -1;
  pending_.clear();
}

}  // namespace qb::os

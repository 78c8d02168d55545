// The whole folder is read in First, so the search holds no descriptor between calls;
// `handle_` is the index of the next entry to hand out.
#include <dirent.h>
#include <errno.h>
#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

#include <algorithm>
#include <cstdio>
#include <utility>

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

DirEntry EntryOf(const std::string& name, const struct stat& st, uint32_t attributes, FileKind kind) {
  DirEntry found;
  found.Kind = kind;
  found.Name = name;  // the system's name: put in the code page once the order is made
  found.Attributes = attributes;
  found.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  found.Creation = posix::ToFileTime(st.st_ctim);  // Linux keeps no creation time here
  found.LastAccess = posix::ToFileTime(st.st_atim);
  found.LastWrite = posix::ToFileTime(st.st_mtim);
  return found;
}

// A name for a message in the code page: each character that has no form there as its
// UTF-8 bytes in "\xHH" escapes.
std::string EscapedName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    size_t end = i + 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    const std::string character = name.substr(i, end - i);
    std::string converted;
    if (posix::Utf8ToAnsi(character, converted)) {
      out += converted;
    } else {
      for (const char c : character) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
        out += escape;
      }
    }
    i = end;
  }
  return out;
}

// A name's UTF-16 code units, each upper-cased as NTFS's table does for the letters with
// a simple capital; bytes that are no UTF-8 count as the characters of the same number.
std::u16string NtfsKey(const std::string& name, locale_t utf8) {
  std::u16string key;
  for (size_t i = 0; i < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    uint32_t code = lead;
    bool valid = length > 0 && i + length <= name.size();
    if (valid && length > 1) {
      code = lead & (0x7F >> length);
      for (size_t k = 1; k < length && valid; ++k) {
        const unsigned char next = static_cast<unsigned char>(name[i + k]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
      }
    }
    if (!valid) code = lead;
    i += valid ? length : 1;
    if (code >= 0x10000) {
      key += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      key += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      const wint_t upper = utf8 ? ::towupper_l(static_cast<wint_t>(code), utf8) : static_cast<wint_t>(code);
      key += static_cast<char16_t>(upper < 0x10000 ? upper : code);
    }
  }
  return key;
}

// NTFS's order: "." and ".." first, as Win32 lists them, then by the upper-cased units.
// Linux may hold names NTFS would take for one; their bytes decide between them.
void SortAsNtfs(std::vector<DirEntry>& entries) {
  // One locale a listing, never one kept: a static would be gone before the last listing
  // that exit handlers make.
  const struct Utf8Locale {
    locale_t Handle = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    ~Utf8Locale() {
      if (Handle) ::freelocale(Handle);
    }
  } utf8;
  auto rank = [](const std::string& name) { return name == "." ? 0 : name == ".." ? 1 : 2; };
  std::vector<std::pair<std::u16string, DirEntry*>> keyed;
  for (DirEntry& entry : entries) keyed.emplace_back(NtfsKey(entry.Name, utf8.Handle), &entry);
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const int ra = rank(a.second->Name), rb = rank(b.second->Name);
    if (ra != rb) return ra < rb;
    if (a.first != b.first) return a.first < b.first;
    return a.second->Name < b.second->Name;
  });
  std::vector<DirEntry> sorted;
  sorted.reserve(entries.size());
  for (auto& item : keyed) sorted.push_back(std::move(*item.second));
  entries = std::move(sorted);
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
  FileKind kind = FileKind::Regular;
  if (mask.find_first_of("*?") == std::string::npos && mask != "." && mask != ".." &&
      posix::EntryStatus(folder + mask, mask, exact, attributes, &kind)) {
    pending_.push_back(EntryOf(mask, exact, attributes, kind));
    handle_ = 0;
    return Next(entry);
  }

  const auto failed = [&] {
    readError_ = static_cast<uint32_t>(errno);
    pending_.clear();
    return false;
  };
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir.get()) return failed();
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (!item) {
      if (errno != 0) return failed();
      break;
    }
    const std::string name = item->d_name;
    if (!posix::MatchMask(name, mask)) continue;
    struct stat st;
    if (!posix::EntryStatus(name, name, st, attributes, &kind, ::dirfd(dir.get()))) {
      // Gone since the folder was read: not there. Any other failure (a folder that may be
      // read but not searched) holds for every entry, so the folder cannot be read.
      if (errno == ENOENT) continue;
      return failed();
    }
    pending_.push_back(EntryOf(name, st, attributes, kind));
  }
  SortAsNtfs(pending_);
  handle_ = 0;
  return Next(entry);
}

bool DirSearch::Next(DirEntry& entry) {
  while (handle_ >= 0 && static_cast<size_t>(handle_) < pending_.size()) {
    DirEntry& found = pending_[static_cast<size_t>(handle_++)];
    std::string name;
    if (posix::Utf8ToAnsi(found.Name, name)) {
      entry = std::move(found);
      entry.Name = std::move(name);
      return true;
    }
    // Never a "?" in its place: the caller would pack, copy or delete another name. The
    // others are still given; the first such name is the search's error.
    const std::string shown = EscapedName(found.Name);
    if (error_.empty())
      error_ = "The name '" + shown + "' has no form in code page " + std::to_string(AnsiCodePage());
    unnamed_.push_back({found.Name, shown, (found.Attributes & kAttrDirectory) != 0});
  }
  errno = error_.empty() ? ENOENT : EILSEQ;
  return false;
}

void DirSearch::Close() {
  handle_ = -1;
  pending_.clear();
  unnamed_.clear();
  error_.clear();
  readError_ = 0;
}

}  // namespace qb::os

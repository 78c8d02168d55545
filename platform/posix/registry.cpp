// Linux has no registry: keys and values live in one text file, read whole for each
// operation and replaced whole (temporary file + rename) for each change, so a crash
// leaves either the old or the new store. Each line is one record:
//   key <root> <path in hex>
//   value <type> <name in hex> <data in hex>     (belongs to the key above it; "-" = empty)
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

// Win32 result codes. Query and Set return them beside plain errno values, with 0 for success.
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorMoreData = 234;
constexpr uint32_t kKeyQueryValue = 0x0001;
constexpr uint32_t kKeySetValue = 0x0002;
// Marks an open key in handle_, whose low bits hold the access granted.
constexpr intptr_t kOpenMark = intptr_t(1) << (sizeof(intptr_t) * 8 - 2);

// Name and Data hold raw bytes here; hex exists only in the file.
struct Value {
  std::string Name;
  uint32_t Type = 0;
  std::string Data;
};

// Path is in the form NormalKeyPath gives, without outer or doubled backslashes; an empty one
// stands for the root itself.
struct Key {
  std::string Root;
  std::string Path;
  std::vector<Value> Values;
};

using Store = std::vector<Key>;

const char* RootName(RegRoot root) { return root == RegRoot::CurrentUser ? "HKCU" : "HKLM"; }

// The first setting that is not empty wins: QUENBY_REGISTRY names the file itself, XDG_CONFIG_HOME
// and HOME only a folder above it, and the password entry stands in for a missing HOME.
std::string StorePath() {
  std::string path = GetEnv("QUENBY_REGISTRY");
  if (!path.empty()) return posix::NativePath(path);
  std::string config = GetEnv("XDG_CONFIG_HOME");
  if (config.empty()) {
    std::string home = GetEnv("HOME");
    if (home.empty()) {
      if (const passwd* user = ::getpwuid(::getuid())) home = user->pw_dir;
    }
    config = home + "/.config";
  }
  return config + "/quenby/registry";
}

// "a\\b\" and "\a\b" name the key "a\b", as they do for the Win32 calls.
std::string NormalKeyPath(const std::string& path) {
  std::string out;
  std::string part;
  // Runs one step past the end so that the last part is flushed by the same branch as the others.
  // Empty parts add nothing, which is what drops the extra backslashes.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      if (!part.empty()) out += (out.empty() ? "" : "\\") + part;
      part.clear();
    } else {
      part += path[i];
      // A double-byte character stays whole, whatever its second byte.
      if (i + 1 < path.size() && IsLeadByte(static_cast<unsigned char>(path[i]))) part += path[++i];
    }
  }
  return out;
}

std::string ToHex(const std::string& bytes) {
  // An empty field would vanish when LoadStore splits the line at blanks, and the data would slide
  // into the name's place.
  if (bytes.empty()) return "-";
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    // High half first: the byte 0x4b gives digits 4 and 11, written "4b".
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Takes lower-case digits only, as ToHex writes them. On false, bytes may hold the part decoded so
// far, so callers drop the record. Empty text decodes to no bytes and succeeds.
bool FromHex(const std::string& text, std::string& bytes) {
  bytes.clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const char c = text[j];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      // For "4b" the value goes from 4 to 4 * 16 + 11 = 75.
      value = value * 16 + digit;
    }
    bytes += static_cast<char>(value);
  }
  return true;
}

// False (errno set) when the store exists but cannot be read; a missing one is empty.
bool LoadStore(Store& store) {
  store.clear();
  std::string content;
  if (!posix::ReadWholeFile(StorePath(), content)) return errno == ENOENT;
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind, first, second, third;
    // Hex contains no blanks, so splitting at whitespace is enough; fields the line lacks stay
    // empty.
    fields >> kind >> first >> second >> third;
    if (kind == "key") {
      Key key;
      key.Root = first;
      if (FromHex(second, key.Path)) store.push_back(std::move(key));
    } else if (kind == "value" && !store.empty()) {
      Value value;
      value.Type = static_cast<uint32_t>(::strtoul(first.c_str(), nullptr, 10));
      if (FromHex(second, value.Name) && FromHex(third, value.Data))
        store.back().Values.push_back(std::move(value));
    }
  }
  return true;
}

// Makes the folders above the file, not the file: "/a/b/c" makes "/a" and "/a/b". The search
// starts at 1 to step over the leading slash.
bool MakeParents(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    const std::string dir = file.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool SaveStore(const Store& store) {
  std::string content;
  for (const Key& key : store) {
    content += "key " + key.Root + " " + ToHex(key.Path) + "\n";
    for (const Value& value : key.Values)
      content +=
          "value " + std::to_string(value.Type) + " " + ToHex(value.Name) + " " + ToHex(value.Data) + "\n";
  }
  const std::string path = StorePath();
  if (!MakeParents(path)) return false;
  const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

// The result points into the store's vector, so adding a key may leave it dangling.
Key* FindKey(Store& store, const std::string& root, const std::string& path) {
  for (Key& key : store)
    if (key.Root == root && posix::SameText(key.Path, path)) return &key;
  return nullptr;
}

// Adds the key and every missing parent; true when something was added.
bool AddKeyPath(Store& store, const std::string& root, const std::string& path) {
  bool added = false;
  // Each parent ends before a "\" that is a character of its own, not a second byte.
  for (size_t end = 0; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '\\') {
      if (end + 1 < path.size() && IsLeadByte(static_cast<unsigned char>(path[end]))) ++end;
      continue;
    }
    // For "a\b\c" the prefixes are "a", "a\b" and "a\b\c", the last one when end reaches the size.
    // Parents therefore come before their children.
    const std::string prefix = path.substr(0, end);
    // The empty prefix is skipped, so a root gets no record here.
    if (prefix.empty() || FindKey(store, root, prefix)) continue;
    store.push_back(Key{root, prefix, {}});
    added = true;
  }
  return added;
}

}  // namespace

RegKey::~RegKey() { Close(); }

// handle_ is only a mark and access bits, with no system resource behind it. Moving copies it and
// zeroes the source, which then counts as not open.
RegKey::RegKey(RegKey&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), root_(other.root_) {
  other.handle_ = 0;
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    root_ = other.root_;
    other.handle_ = 0;
  }
  return *this;
}

// Also opens a key that exists already. Since Close comes first, any failure leaves the object
// closed, whatever it held before.
bool RegKey::Create(RegRoot root, const std::string& path, uint32_t access) {
  Close();
  if (fault::Hit(fault::Kind::RegWrite)) {
    errno = EIO;
    return false;
  }
  Store store;
  const std::string normal = NormalKeyPath(path);
  if (!LoadStore(store)) return false;
  // The file is rewritten only when a key was really added.
  if (AddKeyPath(store, RootName(root), normal) && !SaveStore(store)) return false;
  // The mark keeps handle_ nonzero even when access is 0, so IsOpen still holds.
  handle_ = kOpenMark | static_cast<intptr_t>(access);
  path_ = normal;
  root_ = root;
  return true;
}

bool RegKey::Open(RegRoot root, const std::string& path, uint32_t access) {
  Close();
  Store store;
  const std::string normal = NormalKeyPath(path);
  if (!LoadStore(store)) return false;
  // A root opens even with no record in the store.
  if (!normal.empty() && !FindKey(store, RootName(root), normal)) {
    errno = ENOENT;
    return false;
  }
  handle_ = kOpenMark | static_cast<intptr_t>(access);
  path_ = normal;
  root_ = root;
  return true;
}

bool RegKey::IsOpen() const { return handle_ != 0; }

void RegKey::Close() {
  handle_ = 0;
  path_.clear();
}

// On entry size is the buffer's capacity, on return the data's length. A null buffer asks for type
// and length only. With 10 bytes stored and size 4, the buffer stays untouched, size becomes 10
// and the result is kErrorMoreData.
long RegKey::Query(const std::string& name, void* buffer, uint32_t& size, uint32_t& type) const {
  if (!IsOpen()) return kErrorInvalidHandle;
  if (!(handle_ & kKeyQueryValue)) return kErrorAccessDenied;
  // Read afresh on each call, so a key removed since Open is reported as not found.
  Store store;
  if (!LoadStore(store)) return errno;
  const Key* key = FindKey(store, RootName(root_), path_);
  if (!key) return kErrorFileNotFound;
  for (const Value& value : key->Values) {
    if (!posix::SameText(value.Name, name)) continue;
    type = value.Type;
    const uint32_t needed = static_cast<uint32_t>(value.Data.size());
    if (buffer && size < needed) {
      size = needed;
      return kErrorMoreData;
    }
    if (buffer && needed > 0) ::memcpy(buffer, value.Data.data(), needed);
    size = needed;
    return 0;
  }
  return kErrorFileNotFound;
}

long RegKey::Set(const std::string& name, uint32_t type, const void* data, uint32_t size) {
  if (!IsOpen()) return kErrorInvalidHandle;
  if (!(handle_ & kKeySetValue)) return kErrorAccessDenied;
  if (fault::Hit(fault::Kind::RegWrite)) {
    errno = EIO;
    return EIO;
  }
  Store store;
  if (!LoadStore(store)) return errno;
  const std::string root = RootName(root_);
  AddKeyPath(store, root, path_);          // put back a key removed under our feet
  Key* key = FindKey(store, root, path_);  // only the root itself can be missing now
  if (!key) {
    store.push_back(Key{root, path_, {}});
    key = &store.back();
  }
  const std::string bytes(static_cast<const char*>(data), data ? size : 0);
  Value* target = nullptr;
  for (Value& value : key->Values)
    if (posix::SameText(value.Name, name)) target = &value;
  if (!target) {
    key->Values.push_back(Value{name, type, {}});
    target = &key->Values.back();
  }
  target->Type = type;
  target->Data = bytes;
  return SaveStore(store) ? 0 : errno;
}

}  // namespace qb::os

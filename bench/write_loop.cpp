// The floor of unpacking: what the file system alone costs, no inflate.
//   write_loop prepare BLOB FILE...  stores the files' names and bytes in one file (not timed)
//   write_loop run BLOB DIR          reads BLOB and writes each file as DIR/NAME with one
//                                    create, one write and one close
//   write_loop renamed BLOB DIR      the same, each file made by one exclusive create under a
//                                    temporary name in a folder of its own, given its times
//                                    through the handle and renamed into place (on Windows
//                                    through the handle too): complete before it has its name
// No unpacker that creates each file (or, the second, that puts only complete files in
// place with their times) can take less than the timed step. It builds for Linux and, with
// the same steps in Win32 calls, for Windows, so the floor can be taken under Wine too.
#ifdef _WIN32
#define _WIN32_WINNT 0x0601  // SetFileInformationByHandle
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// BLOB: a 4-byte length of the index, the index (per file: name length, size, name), then
// the files' bytes in the same order. The index first lets the timed step read the bytes
// in a few large pieces that a 32-bit process can hold: the small files in one.
constexpr size_t kPiece = 64 << 20;

struct Entry {
  std::string name;
  uint32_t size;
};

void PutWord(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

uint32_t GetWord(const char* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

int Prepare(const char* blobPath, char** files, int count) {
  std::string index;
  std::vector<uint32_t> sizes;
  for (int i = 0; i < count; ++i) {
    std::ifstream file(files[i], std::ios::binary | std::ios::ate);
    if (!file) return std::fprintf(stderr, "write_loop: cannot read %s\n", files[i]), 1;
    const char* slash = std::strrchr(files[i], '/');
    const std::string name = slash ? slash + 1 : files[i];
    PutWord(index, static_cast<uint32_t>(name.size()));
    sizes.push_back(static_cast<uint32_t>(file.tellg()));
    PutWord(index, sizes.back());
    index += name;
  }
  std::ofstream blob(blobPath, std::ios::binary);
  std::string length;
  PutWord(length, static_cast<uint32_t>(index.size()));
  blob << length << index;
  // An empty file adds nothing (and streaming nothing would mark the output failed).
  for (int i = 0; i < count; ++i)
    if (sizes[i] > 0) blob << std::ifstream(files[i], std::ios::binary).rdbuf();
  return blob.flush() ? 0 : (std::fprintf(stderr, "write_loop: cannot write %s\n", blobPath), 1);
}

#ifdef _WIN32

const char kSeparator = '\\';

class Input {
 public:
  explicit Input(const char* path)
      : handle_(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Input() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool Read(char* data, size_t size) {
    DWORD done = 0;
    while (size > 0) {
      if (handle_ == INVALID_HANDLE_VALUE ||
          !::ReadFile(handle_, data, static_cast<DWORD>(size), &done, nullptr) || done == 0)
        return false;
      data += done;
      size -= done;
    }
    return true;
  }

 private:
  HANDLE handle_;
};

bool MakeFolder(const std::string& path) { return ::CreateDirectoryA(path.c_str(), nullptr) != 0; }

void RemoveFolder(const std::string& path) { ::RemoveDirectoryA(path.c_str()); }

bool WritePlain(const std::string& path, const char* data, uint32_t size) {
  const HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool written = ::WriteFile(file, data, size, &done, nullptr) && done == size;
  return ::CloseHandle(file) && written;
}

// Renamed through the handle it was written with, as unpacking does: under Wine a rename by
// path (MoveFileExA) opens the file once more.
bool RenameThrough(HANDLE file, const std::string& path) {
  const int chars = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (chars <= 0) return false;
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(chars) * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(chars - 1) * sizeof(WCHAR);
  ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, info->FileName, chars);
  return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

// Created now, last written at a fixed time (2020-09-13), as unpacking sets all three.
bool WriteRenamed(const std::string& temp, const std::string& path, const char* data, uint32_t size) {
  static const FILETIME now = [] {
    FILETIME t;
    ::GetSystemTimeAsFileTime(&t);
    return t;
  }();
  const uint64_t ticks = (1600000000ull + 11644473600ull) * 10000000ull;
  const FILETIME written = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = ::WriteFile(file, data, size, &done, nullptr) && done == size &&
                  ::SetFileTime(file, &now, &now, &written) && RenameThrough(file, path);
  return ::CloseHandle(file) && ok;
}

#else

const char kSeparator = '/';

class Input {
 public:
  explicit Input(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~Input() {
    if (fd_ >= 0) ::close(fd_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool Read(char* data, size_t size) {
    while (size > 0) {
      const ssize_t done = fd_ < 0 ? -1 : ::read(fd_, data, size);
      if (done <= 0) return false;
      data += done;
      size -= static_cast<size_t>(done);
    }
    return true;
  }

 private:
  int fd_;
};

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

void RemoveFolder(const std::string& path) { ::rmdir(path.c_str()); }

bool WritePlain(const std::string& path, const char* data, uint32_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  return ::close(fd) == 0 && written;
}

bool WriteRenamed(const std::string& temp, const std::string& path, const char* data, uint32_t size) {
  const timespec times[2] = {{0, UTIME_NOW}, {1600000000, 0}};
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size) && ::futimens(fd, times) == 0;
  return ::close(fd) == 0 && ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

#endif

int Run(const char* blobPath, const std::string& folder, bool renamed) {
  Input input(blobPath);
  char word[4];
  if (!input.Read(word, 4)) return std::fprintf(stderr, "write_loop: cannot read %s\n", blobPath), 1;
  std::string index(GetWord(word), '\0');
  if (!input.Read(&index[0], index.size()))
    return std::fprintf(stderr, "write_loop: cannot read %s\n", blobPath), 1;
  std::vector<Entry> entries;
  for (size_t at = 0; at + 8 <= index.size();) {
    const uint32_t nameSize = GetWord(&index[at]);
    entries.push_back({index.substr(at + 8, nameSize), GetWord(&index[at + 4])});
    at += 8 + nameSize;
  }
  const std::string dir = folder + kSeparator;
  const std::string stage = dir + "~stage" + kSeparator;
  if (renamed && !MakeFolder(stage))
    return std::fprintf(stderr, "write_loop: cannot make %s\n", stage.c_str()), 1;
  std::vector<char> piece;
  for (size_t first = 0; first < entries.size();) {
    // As many whole files as fit in one piece; a larger file is a piece of its own.
    size_t last = first, bytes = 0;
    do bytes += entries[last++].size;
    while (last < entries.size() && bytes + entries[last].size <= kPiece);
    if (piece.size() < bytes) piece.resize(bytes);
    if (!input.Read(piece.data(), bytes))
      return std::fprintf(stderr, "write_loop: cannot read %s\n", blobPath), 1;
    const char* data = piece.data();
    for (size_t i = first; i < last; ++i) {
      const std::string path = dir + entries[i].name;
      if (!(renamed ? WriteRenamed(stage + std::to_string(i) + ".tmp", path, data, entries[i].size)
                    : WritePlain(path, data, entries[i].size)))
        return std::fprintf(stderr, "write_loop: cannot write %s\n", path.c_str()), 1;
      data += entries[i].size;
    }
    first = last;
  }
  if (renamed) RemoveFolder(stage);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "prepare") == 0) return Prepare(argv[2], argv + 3, argc - 3);
  if (argc == 4 && (std::strcmp(argv[1], "run") == 0 || std::strcmp(argv[1], "renamed") == 0))
    return Run(argv[2], argv[3], std::strcmp(argv[1], "renamed") == 0);
  std::fprintf(stderr, "usage: write_loop prepare BLOB FILE... | write_loop run|renamed BLOB DIR\n");
  return 2;
}

// The floor of unpacking many small files: what the file system alone costs, no inflate.
//   write_loop prepare BLOB FILE...  stores the files' names and bytes in one file (not timed)
//   write_loop run BLOB DIR          reads BLOB in one piece and writes each file as DIR/NAME
//                                    with one open, one write and one close
//   write_loop renamed BLOB DIR      the same, each file written under a temporary name in a
//                                    folder of its own, given its times through the handle
//                                    and renamed into place: complete before it has its name
// No unpacker that creates each file (or, the second, that puts only complete files in
// place with their times) can take less than the timed step.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// In one read: the timed step should cost the file system's calls, not a copy loop.
bool ReadWhole(const char* path, std::string& content) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  content.resize(static_cast<size_t>(file.tellg()));
  file.seekg(0);
  return static_cast<bool>(file.read(&content[0], static_cast<std::streamsize>(content.size())));
}

void PutWord(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

uint32_t GetWord(const std::string& in, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, in.data() + at, 4);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "prepare") == 0) {
    std::string blob;
    for (int i = 3; i < argc; ++i) {
      std::string content;
      if (!ReadWhole(argv[i], content))
        return std::fprintf(stderr, "write_loop: cannot read %s\n", argv[i]), 1;
      const char* slash = std::strrchr(argv[i], '/');
      const std::string name = slash ? slash + 1 : argv[i];
      PutWord(blob, static_cast<uint32_t>(name.size()));
      PutWord(blob, static_cast<uint32_t>(content.size()));
      blob += name + content;
    }
    std::ofstream(argv[2], std::ios::binary) << blob;
    return 0;
  }
  const bool renamed = argc == 4 && std::strcmp(argv[1], "renamed") == 0;
  if (argc != 4 || (std::strcmp(argv[1], "run") != 0 && !renamed)) {
    std::fprintf(stderr, "usage: write_loop prepare BLOB FILE... | write_loop run|renamed BLOB DIR\n");
    return 2;
  }
  std::string blob;
  if (!ReadWhole(argv[2], blob)) return std::fprintf(stderr, "write_loop: cannot read %s\n", argv[2]), 1;
  const std::string dir = std::string(argv[3]) + "/";
  const std::string stage = dir + "~stage/";
  if (renamed && ::mkdir(stage.c_str(), 0777) != 0)
    return std::fprintf(stderr, "write_loop: cannot make %s\n", stage.c_str()), 1;
  const timespec times[2] = {{0, UTIME_NOW}, {1600000000, 0}};
  for (size_t at = 0; at + 8 <= blob.size();) {
    const uint32_t nameSize = GetWord(blob, at), size = GetWord(blob, at + 4);
    const std::string path = dir + blob.substr(at + 8, nameSize);
    const char* data = blob.data() + at + 8 + nameSize;
    const std::string temp = renamed ? stage + std::to_string(at) + ".tmp" : path;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | (renamed ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) ||
        (renamed && ::futimens(fd, times) != 0) || ::close(fd) != 0 ||
        (renamed && ::rename(temp.c_str(), path.c_str()) != 0))
      return std::fprintf(stderr, "write_loop: cannot write %s\n", path.c_str()), 1;
    at += 8 + nameSize + size;
  }
  if (renamed) ::rmdir(stage.c_str());
  return 0;
}

// The baseline for the unpacking benchmark, in two steps:
//   uncompress_loop prepare DIR FILE...  stores each file as DIR/NAME.z: a 4-byte length
//                                        word and one compress2 level-9 stream (not timed)
//   uncompress_loop run DIR FILE.z...    reads each .z whole, restores it with one
//                                        uncompress call and writes DIR/NAME
// so the timed step does what unpacking does: read, inflate, write, one file after another.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

bool ReadWhole(const char* path, std::string& content) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

bool WriteWhole(const std::string& path, const void* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(file);
}

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "uncompress_loop: %s %s\n", what, path);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "prepare") != 0 && std::strcmp(argv[1], "run") != 0)) {
    std::fprintf(stderr, "usage: uncompress_loop prepare|run DIR FILE...\n");
    return 2;
  }
  const bool prepare = std::strcmp(argv[1], "prepare") == 0;
  const std::string dir = std::string(argv[2]) + "/";
  unsigned long long total = 0;
  for (int i = 3; i < argc; ++i) {
    std::string in;
    if (!ReadWhole(argv[i], in)) return Fail("cannot read", argv[i]);
    if (prepare) {
      uLongf size = compressBound(in.size());
      std::vector<Bytef> out(4 + size);
      const uint32_t length = static_cast<uint32_t>(in.size());
      std::memcpy(out.data(), &length, 4);
      if (compress2(out.data() + 4, &size, reinterpret_cast<const Bytef*>(in.data()), in.size(), 9) != Z_OK)
        return Fail("compress2 failed on", argv[i]);
      if (!WriteWhole(dir + BaseName(argv[i]) + ".z", out.data(), 4 + size))
        return Fail("cannot write for", argv[i]);
      total += in.size();
    } else {
      if (in.size() < 4) return Fail("too short:", argv[i]);
      uint32_t length = 0;
      std::memcpy(&length, in.data(), 4);
      std::vector<Bytef> out(length);
      uLongf size = length;
      if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(in.data()) + 4, in.size() - 4) !=
              Z_OK ||
          size != length)
        return Fail("uncompress failed on", argv[i]);
      std::string name = BaseName(argv[i]);
      name.resize(name.size() - 2);  // without ".z"
      if (!WriteWhole(dir + name, out.data(), size)) return Fail("cannot write for", argv[i]);
      total += size;
    }
  }
  std::printf("%llu\n", total);
  return 0;
}

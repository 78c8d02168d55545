// The baseline for the packing benchmark: each file read whole and compressed with one
// compress2 call at level 9, one after the other on one thread. Prints "IN OUT" in bytes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

int main(int argc, char** argv) {
  unsigned long long in = 0, out = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "zlib_loop: cannot read %s\n", argv[i]);
      return 1;
    }
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    uLongf size = compressBound(content.size());
    std::vector<Bytef> buffer(size);
    if (compress2(buffer.data(), &size, reinterpret_cast<const Bytef*>(content.data()), content.size(), 9) !=
        Z_OK) {
      std::fprintf(stderr, "zlib_loop: compress2 failed on %s\n", argv[i]);
      return 1;
    }
    in += content.size();
    out += size;
  }
  std::printf("%llu %llu\n", in, out);
  return 0;
}

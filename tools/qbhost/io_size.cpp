#include "tools/qbhost/io_size.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "quenby.h"

namespace qbhost {
namespace {

constexpr int64_t kHeadSize = 44, kItemHeadSize = 12;
constexpr uint64_t kIndexLineBytes = 360;  // a 256-byte name, date, time, three numbers, CR LF

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

int32_t Int32At(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

// What the archive's chain of items holds, read as far as it is sound: every file item the
// library's index or text lookups can meet is among them.
struct ChainFacts {
  uint64_t FileItems = 0;
  uint64_t LargestData = 0;  // the largest length word of a file item's data block
};

class ArchiveFile {
 public:
  explicit ArchiveFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) return;
    if (Seek(0, SEEK_END)) size_ = Tell();
  }
  bool Read(int64_t at, unsigned char* out, int64_t count) {
    return file_ && at >= 0 && at + count <= size_ && Seek(at, SEEK_SET) &&
           std::fread(out, 1, static_cast<size_t>(count), file_.get()) == static_cast<size_t>(count);
  }
  int64_t Size() const { return size_; }

 private:
  // The C library's long is 32 bits on Windows.
#ifdef _WIN32
  bool Seek(int64_t at, int whence) { return _fseeki64(file_.get(), at, whence) == 0; }
  int64_t Tell() { return _ftelli64(file_.get()); }
#else
  bool Seek(int64_t at, int whence) { return fseeko(file_.get(), static_cast<off_t>(at), whence) == 0; }
  int64_t Tell() { return static_cast<int64_t>(ftello(file_.get())); }
#endif

  std::unique_ptr<std::FILE, FileCloser> file_;
  int64_t size_ = 0;
};

ChainFacts ReadChain(const std::string& path) {
  ChainFacts facts;
  ArchiveFile file(path);
  unsigned char head[kHeadSize];
  if (!file.Read(0, head, kHeadSize) || std::memcmp(head, "ZmIntl", 6) != 0) return facts;
  int64_t at = Int32At(head + 16);
  unsigned char item[kItemHeadSize];
  // The leading items are counted too: a larger bound is still a bound.
  while (file.Read(at, item, kItemHeadSize)) {
    const int64_t next = Int32At(item), sub = Int32At(item + 4);
    if (next < kItemHeadSize || at + next > file.Size()) break;  // the library stops here too
    if (item[9] == 1) {
      ++facts.FileItems;
      unsigned char word[4];
      if (sub >= 0 && next - kItemHeadSize - sub >= 4 && file.Read(at + kItemHeadSize + sub, word, 4))
        facts.LargestData = std::max<uint64_t>(facts.LargestData, static_cast<uint32_t>(Int32At(word)));
    }
    at += next;
  }
  return facts;
}

}  // namespace

IoSizer::IoSizer(const std::string& libraryPath) {
  const size_t slash = libraryPath.find_last_of("/\\");
  folder_ = slash == std::string::npos ? "" : libraryPath.substr(0, slash + 1);
  currentArchive_ = folder_ + "ZmData1.dat";
}

uint64_t IoSizer::SizeFor(int32_t code, const std::string& in, const std::string& io) const {
  uint64_t answer = 0;  // the longest answer, without its zero
  const uint64_t n = in.size();
  switch (code) {
    case QB_FILE_CRC:
    case QB_STRING_CRC:
      answer = QB_CRC_TEXT_SIZE - 1;
      break;
    case QB_READ_TEXT:
      answer = ReadChain(in).LargestData;
      break;
    case QB_GET_SETTING:
    case QB_GET_INI_KEY:
      answer = ReadChain(currentArchive_).LargestData;
      break;
    case QB_INDEX:
      answer = ReadChain(in).FileItems * (kIndexLineBytes + 4 * uint64_t{io.size()});
      break;
    case QB_SCRAMBLE:
      // A stored scrambled text of S bytes has at most (S + 1) / 2 numbers of at most eight
      // hex digits each.
      answer = io == QB_SCRAMBLE_STORE   ? 20
               : io == QB_SCRAMBLE_FETCH ? stored_
               : io == QB_SCRAMBLE_HEX   ? 4 * (stored_ + 1)
                                         : 4 * (n + 1);  // n + 1 numbers of 1 to 3 digits
      break;
    case QB_UNSCRAMBLE:
      answer = io == QB_UNSCRAMBLE_FETCH                              ? stored_
               : io == QB_UNSCRAMBLE_STORE || io == QB_UNSCRAMBLE_HEX ? 20
                                                                      : n;
      break;
    default:
      break;  // codes that answer nothing
  }
  return std::max<uint64_t>(answer, io.size()) + 1;
}

void IoSizer::Answered(int32_t code, const std::string& io, int32_t result, const std::string& answer) {
  if (result != QB_OK) return;  // a refused or failed call changed nothing
  if (code == QB_SET_ARCHIVE) currentArchive_ = folder_ + io;
  const bool stores = (code == QB_SCRAMBLE && io == QB_SCRAMBLE_STORE) ||
                      (code == QB_UNSCRAMBLE && (io == QB_UNSCRAMBLE_STORE || io == QB_UNSCRAMBLE_HEX));
  if (stores) stored_ = std::strtoull(answer.c_str(), nullptr, 10);
}

}  // namespace qbhost

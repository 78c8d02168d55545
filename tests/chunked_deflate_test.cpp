// One file compressed in chunks on several threads: one valid zlib stream of the file, the
// same bytes for every number of threads, and packing with one thread unchanged.
#include <gtest/gtest.h>

#include "archive/chunked_deflate.h"
#include "archive/pack.h"
#include "base/error.h"
#include "support/archive_fixtures.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

std::string ChunkedBlock(const std::string& path, uint32_t length, unsigned threads) {
  os::File file;
  EXPECT_TRUE(file.Open(path, os::Access::Read, os::Share::Read, os::Disposition::OpenExisting));
  std::string out;
  const uint64_t returned = DeflateFileBlockChunked(file, path, length, threads,
                                                    [&out](const char* d, size_t n) { out.append(d, n); });
  EXPECT_EQ(returned, out.size());
  return out;
}

// Text-like bytes that compress as real files do: repeats at every distance, also across
// the chunks' borders, where the dictionary matters.
std::string TextLike(size_t size) {
  std::string out;
  const std::string base = SampleBytes(40000, 4);
  for (uint32_t i = 0; out.size() < size; ++i) out += base.substr((i * 7919u) % 30000, 3000 + i % 5000);
  out.resize(size);
  return out;
}

TEST(ChunkedDeflate, OneZlibStreamOfTheFileWhateverTheThreads) {
  TempDir dir;
  for (size_t size : {size_t{1}, size_t{kDeflateChunkSize - 1}, size_t{kDeflateChunkSize},
                      size_t{kDeflateChunkSize} * 3 + 7}) {
    const std::string content = TextLike(size);
    dir.Write("src.bin", content);
    const uint32_t length = static_cast<uint32_t>(size);
    const std::string two = ChunkedBlock(dir / "src.bin", length, 2);
    EXPECT_EQ(GetLe32(two, 0), length);
    EXPECT_EQ(ZlibUncompress(two.substr(4), length), content) << size;
    EXPECT_EQ(OpenBlock(two), content);
    for (unsigned threads : {1u, 3u, 8u})
      EXPECT_EQ(ChunkedBlock(dir / "src.bin", length, threads), two) << size;
    // The dictionaries keep the stream close to one deflate call's.
    const std::string whole = MakeBlock(content);
    EXPECT_LE(two.size(), whole.size() + whole.size() / 200 + 64) << size;
  }
}

// A large file is cut into longer chunks; the bytes still depend on the file alone.
TEST(ChunkedDeflate, LargeFilesTakeLongerChunksAndStayTheSameForAnyThreads) {
  TempDir dir;
  const size_t size = kLargeChunksFrom + 7;
  ASSERT_GT(DeflateChunkSizeFor(size), DeflateChunkSizeFor(size - 8));
  const std::string content = TextLike(size);
  dir.Write("src.bin", content);
  const uint32_t length = static_cast<uint32_t>(size);
  const std::string two = ChunkedBlock(dir / "src.bin", length, 2);
  EXPECT_EQ(ZlibUncompress(two.substr(4), length), content);
  EXPECT_EQ(ChunkedBlock(dir / "src.bin", length, 8), two);
}

TEST(ChunkedDeflate, FileOfAnotherLengthThanExpectedRaises) {
  TempDir dir;
  const size_t size = kDeflateChunkSize * 2 + 10;
  dir.Write("src.bin", TextLike(size));
  for (uint32_t claimed : {0u, static_cast<uint32_t>(size - 1), static_cast<uint32_t>(size + 1),
                           static_cast<uint32_t>(size + kDeflateChunkSize)}) {
    os::File file;
    ASSERT_TRUE(file.Open(dir / "src.bin", os::Access::Read, os::Share::Read, os::Disposition::OpenExisting));
    try {
      DeflateFileBlockChunked(file, dir / "src.bin", claimed, 4, [](const char*, size_t) {});
      ADD_FAILURE() << claimed << ": no error";
    } catch (const QbError& e) {
      EXPECT_NE(std::string(e.what()).find("File changed while it was packed"), std::string::npos)
          << e.what();
    }
  }
}

// The file item's data block of the only file of an archive.
std::string OnlyDataBlock(const std::string& archive) {
  const std::vector<RawItem> items = DecodeArchive(archive);
  EXPECT_EQ(items.size(), 2u);
  if (items.size() != 2) return std::string();
  const RawItem& item = items[1];
  return archive.substr(static_cast<size_t>(item.Position + item.NextPos - item.DataBlockLength),
                        static_cast<size_t>(item.DataBlockLength));
}

TEST(ChunkedDeflate, PackingALargeFile) {
  TempDir dir;
  const std::string content = TextLike(kChunkedDeflateMin + 5);
  dir.Write("big.bin", content);
  const std::string list = "1 10 " + (dir / "big.bin") + "^%AppPath%big.bin^\r\n";
  auto pack = [&](unsigned threads) {
    PubSetup pub(dir.Path(), dir.Path(), false);
    PackOptions options;
    options.Threads = threads;
    EXPECT_EQ(iZipFileS(list, dir / "a.dat", options), 0);
    return OnlyDataBlock(ReadFileBytes(dir / "a.dat"));
  };
  const std::string one = pack(1);
  EXPECT_EQ(one, MakeBlock(content)) << "one thread: the bytes of one zlib call";
  const std::string two = pack(2);
  EXPECT_NE(two, one);
  EXPECT_EQ(OpenBlock(two), content);
  EXPECT_LE(two.size(), one.size() + one.size() / 200) << "at most 0.5 % larger";
  EXPECT_EQ(pack(5), two);
}

}  // namespace
}  // namespace qb

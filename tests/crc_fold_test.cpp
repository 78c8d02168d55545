// The folding CRC-32 against zlib's crc32(): every length up to 4096 at every start offset
// within 16 bytes, chained pieces, large buffers and the register values that matter, for
// each method this processor can run.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "integrity/crc32_fold.h"

namespace qb {
namespace {

// A fixed seed makes the generator yield the same bytes on every run, so a failure can be
// repeated. Each byte is the low eight bits of one 32-bit output.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Takes and returns finished CRC values, as zlib does, so one result can be passed in again as the
// next `crc`. `offset` moves the start without copying, which keeps the alignment under test
// intact.
uint32_t ZlibCrc(uint32_t crc, const std::string& data, size_t offset, size_t size) {
  return static_cast<uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(data.data()) + offset, static_cast<uInt>(size)));
}

const char* Name(Crc32Method method) {
  switch (method) {
    case Crc32Method::Table:
      return "table";
    case Crc32Method::Fold128:
      return "fold128";
    case Crc32Method::Fold256:
      return "fold256";
  }
  return "?";
}

class Crc32Fold : public ::testing::TestWithParam<Crc32Method> {
 protected:
  void SetUp() override {
    if (!Crc32MethodAvailable(GetParam())) GTEST_SKIP() << "this processor has no " << Name(GetParam());
  }
  uint32_t Crc(uint32_t crc, const void* data, size_t size) {
    return Crc32UpdateWith(GetParam(), crc, data, size);
  }
};

TEST_P(Crc32Fold, EqualsZlibForEveryLengthAndStartOffset) {
  // The 16 spare bytes keep the last read inside the buffer: offset 15 plus length 4096 ends at
  // 4111 of 4112.
  const std::string data = RandomBytes(4096 + 16, 7);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t size = 0; size <= 4096; ++size)
      ASSERT_EQ(Crc(0, data.data() + offset, size), ZlibCrc(0, data, offset, size))
          << "offset " << offset << ", length " << size;
  }
}

TEST_P(Crc32Fold, CarriesAnyIncomingValue) {
  const std::string data = RandomBytes(1000, 8);
  for (uint32_t start : {0u, 1u, 8u, 0x80000000u, 0xFFFFFFFFu, 0xCBF43926u}) {
    for (size_t size : {size_t(0), size_t(15), size_t(16), size_t(63), size_t(64), size_t(65), size_t(255),
                        size_t(256), size_t(1000)})
      ASSERT_EQ(Crc(start, data.data(), size), ZlibCrc(start, data, 0, size))
          << "start " << start << ", length " << size;
  }
}

TEST_P(Crc32Fold, ChainedPiecesGiveTheWholeBuffersValue) {
  const std::string data = RandomBytes(70000, 9);
  const uint32_t whole = ZlibCrc(0, data, 0, data.size());
  // Piece lengths that cut through the 128- and 64-byte steps and 16-byte blocks at every phase.
  for (size_t piece : {size_t(1), size_t(7), size_t(16), size_t(63), size_t(64), size_t(100), size_t(257),
                       size_t(4099), size_t(65521)}) {
    uint32_t crc = 0;
    // The last piece is cut to what remains: pieces of 64 leave 48 bytes after 1093 full ones, and
    // 65521 leaves 4479.
    for (size_t done = 0; done < data.size(); done += piece)
      crc = Crc(crc, data.data() + done, std::min(piece, data.size() - done));
    EXPECT_EQ(crc, whole) << "pieces of " << piece;
  }
}

TEST_P(Crc32Fold, KnownValuesAndPatternsTheFoldingMustNotBend) {
  EXPECT_EQ(Crc(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc(0, nullptr, 0), 0u);
  // Compared with a literal because zlib's crc32() returns 0 for a null buffer whatever value came
  // in, while here the incoming value must survive.
  EXPECT_EQ(Crc(0x1234u, nullptr, 0), 0x1234u);
  // All zeros and all ones make every product of the folding zero or full.
  for (char fill : {'\0', '\xFF'}) {
    const std::string data(8192, fill);
    EXPECT_EQ(Crc(0, data.data(), data.size()), ZlibCrc(0, data, 0, data.size()))
        << "fill " << static_cast<int>(static_cast<unsigned char>(fill));
  }
  // One set bit at each position of a 512-byte buffer: every lane, every constant.
  std::string data(512, '\0');
  // Bit 9, for example, sets byte 1 to 2. The byte is cleared again after the comparison, so
  // exactly one bit is set in each of the 4096 rounds.
  for (size_t bit = 0; bit < data.size() * 8; ++bit) {
    data[bit / 8] = static_cast<char>(1 << (bit % 8));
    ASSERT_EQ(Crc(0, data.data(), data.size()), ZlibCrc(0, data, 0, data.size())) << "bit " << bit;
    data[bit / 8] = '\0';
  }
}

TEST_P(Crc32Fold, LargeBuffer) {
  // The 13 extra bytes leave a tail shorter than one 16-byte block.
  const std::string data = RandomBytes(16 * 1024 * 1024 + 13, 10);
  EXPECT_EQ(Crc(0, data.data(), data.size()), ZlibCrc(0, data, 0, data.size()));
}

INSTANTIATE_TEST_SUITE_P(Methods, Crc32Fold,
                         ::testing::Values(Crc32Method::Table, Crc32Method::Fold128, Crc32Method::Fold256),
                         [](const ::testing::TestParamInfo<Crc32Method>& info) {
                           return std::string(Name(info.param));
                         });

TEST(Crc32FoldChoice, UpdateUsesTheBestMethodTheProcessorRuns) {
  EXPECT_TRUE(Crc32MethodAvailable(Crc32Method::Table));
  const Crc32Method best = Crc32BestMethod();
  EXPECT_TRUE(Crc32MethodAvailable(best));
  // Fold256 is preferred to Fold128, and both to the table. With neither folding method available
  // no branch runs, but the availability check on `best` then leaves only Table.
  if (Crc32MethodAvailable(Crc32Method::Fold256)) {
    EXPECT_EQ(best, Crc32Method::Fold256);
  } else if (Crc32MethodAvailable(Crc32Method::Fold128)) {
    EXPECT_EQ(best, Crc32Method::Fold128);
  }
  const std::string data = RandomBytes(5000, 11);
  EXPECT_EQ(Crc32Update(0, data.data(), data.size()), ZlibCrc(0, data, 0, data.size()));
}

}  // namespace
}  // namespace qb

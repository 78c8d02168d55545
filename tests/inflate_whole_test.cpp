// The whole-buffer inflate (libdeflate) against zlib's streaming inflate: for sound and
// damaged streams alike, the same bytes or the same error.
#include <gtest/gtest.h>

#include "archive/inflate_stream.h"
#include "archive/inflate_whole.h"
#include "base/error.h"
#include "support/archive_fixtures.h"

namespace qb {
namespace {

using test::SampleBytes;
using test::ZlibCompress;

struct Outcome {
  bool Ok = false;
  std::string Bytes;  // what reached the sink, also before an error
  std::string Error;
  bool operator==(const Outcome& o) const { return Ok == o.Ok && Bytes == o.Bytes && Error == o.Error; }
};

Outcome ByZlib(const std::string& stream, uint32_t expected) {
  Outcome out;
  try {
    InflateStream z(expected, "block", [&out](const char* d, size_t n) { out.Bytes.append(d, n); });
    z.Feed(stream.data(), stream.size());
    z.Finish();
    out.Ok = true;
  } catch (const QbError& e) {
    out.Error = e.what();
  }
  return out;
}

Outcome ByBlockData(WholeInflater& inflater, const std::string& stream, uint32_t expected) {
  Outcome out;
  try {
    inflater.InflateBlock(stream.data(), stream.size(), expected, "block",
                          [&out](const char* d, size_t n) { out.Bytes.append(d, n); });
    out.Ok = true;
  } catch (const QbError& e) {
    out.Error = e.what();
  }
  return out;
}

// Every damage of `stream` checked: the fast path never accepts what zlib refuses, and the
// block's inflate gives exactly zlib's outcome. One inflater serves every case, as one
// serves every block of an archive: nothing of a block may show in the next.
void ExpectSameOutcomes(WholeInflater& inflater, const std::string& stream, uint32_t expected,
                        const std::string& what) {
  const Outcome zlib = ByZlib(stream, expected);
  if (inflater.Inflate(stream.data(), stream.size(), expected)) {
    EXPECT_TRUE(zlib.Ok) << what << ": libdeflate accepts what zlib refuses: " << zlib.Error;
    EXPECT_EQ(std::string(inflater.Output(), expected), zlib.Bytes) << what;
  }
  EXPECT_EQ(ByBlockData(inflater, stream, expected), zlib) << what << " (zlib: " << zlib.Error << ")";
}

// Sizes that grow and shrink, through one inflater.
TEST(InflateWhole, SoundStreamsGiveZlibsBytesInOnePiece) {
  WholeInflater inflater;
  for (size_t size :
       {size_t{1}, size_t{344}, size_t{kIoChunkSize * 3 + 5}, size_t{70000}, size_t{0}, size_t{2}}) {
    const std::string content = SampleBytes(size, static_cast<uint32_t>(size));
    const std::string stream = ZlibCompress(content);
    ASSERT_TRUE(inflater.Inflate(stream.data(), stream.size(), static_cast<uint32_t>(size))) << size;
    EXPECT_EQ(std::string(inflater.Output(), size), content);
    size_t pieces = 0;
    std::string out;
    inflater.InflateBlock(stream.data(), stream.size(), static_cast<uint32_t>(size), "block",
                          [&](const char* d, size_t n) {
                            ++pieces;
                            out.append(d, n);
                          });
    EXPECT_EQ(out, content);
    EXPECT_EQ(pieces, size == 0 ? 0u : 1u) << size;
  }
}

TEST(InflateWhole, DamagedStreamsFailAsZlibFails) {
  const std::string content = SampleBytes(6000, 9);
  const std::string stream = ZlibCompress(content);
  const uint32_t length = static_cast<uint32_t>(content.size());
  WholeInflater inflater;
  for (uint32_t word : {0u, 1u, length - 1, length + 1, 0xFFFFFFFFu})
    ExpectSameOutcomes(inflater, stream, word, "length word " + std::to_string(word));
  for (size_t cut = 0; cut < stream.size(); ++cut)
    ExpectSameOutcomes(inflater, stream.substr(0, cut), length, "cut at " + std::to_string(cut));
  ExpectSameOutcomes(inflater, stream + "x", length, "a byte behind the stream");
  ExpectSameOutcomes(inflater, stream + stream, length, "a second stream behind");
  for (size_t at = 0; at < stream.size(); ++at)
    for (int bits : {0x01, 0x10, 0x80, 0xFF}) {
      std::string damaged = stream;
      damaged[at] = static_cast<char>(damaged[at] ^ bits);
      ExpectSameOutcomes(inflater, damaged, length,
                         "byte " + std::to_string(at) + " xor " + std::to_string(bits));
    }
}

TEST(InflateWhole, BlocksAboveTheLimitStreamInPieces) {
  const std::string content = SampleBytes(kInflateWholeLimit + 1, 2);
  const std::string stream = ZlibCompress(content);
  size_t largest = 0;
  std::string out;
  WholeInflater().InflateBlock(stream.data(), stream.size(), static_cast<uint32_t>(content.size()), "block",
                               [&](const char* d, size_t n) {
                                 largest = std::max(largest, n);
                                 out.append(d, n);
                               });
  EXPECT_EQ(out, content);
  EXPECT_LE(largest, kIoChunkSize);
}

}  // namespace
}  // namespace qb

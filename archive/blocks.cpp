/*
 * Converts whole blocks in memory between plain bytes and the form of a length word followed by a
 * zlib stream. Both directions build their result in a separate string and swap it in as the last
 * step, so when an error is raised the caller's buffer still holds its input.
 */
#include <algorithm>
#include <cstdint>

#include "archive/block.h"
#include "archive/deflate_stream.h"
#include "archive/inflate_stream.h"
#include "archive/inflate_whole.h"
#include "base/error.h"

namespace qb {

void CompressBlock(std::string& buffer, const ProgressCallback& progress) {
  if (buffer.empty()) return;
  Deflater deflater;
  CompressBlock(deflater, buffer, progress);
}

void CompressBlock(Deflater& deflater, std::string& buffer, const ProgressCallback& progress) {
  if (buffer.empty()) return;
  const uint64_t size = buffer.size();
  // Tested before the cast, which would otherwise cut the length to its low 32 bits.
  if (size > UINT32_MAX) throw QbError("Block too large to compress (4 GiB or more)");
  const uint32_t length = static_cast<uint32_t>(size);
  std::string block;
  WriteLengthWord(length, [&block](const char* data, size_t size) { block.append(data, size); });
  const TPbObject relay(length, progress);
  DeflateStream stream([&block](const char* data, size_t size) { block.append(data, size); }, deflater);
  for (size_t done = 0; done < buffer.size();) {
    const size_t piece = std::min(kIoChunkSize, buffer.size() - done);
    stream.Write(buffer.data() + done, piece);
    done += piece;
    relay.Progress(static_cast<int64_t>(done));
  }
  stream.Finish();
  buffer.swap(block);
}

void DecompressBlock(std::string& buffer, const ProgressCallback& progress) {
  if (buffer.empty()) return;
  if (buffer.size() < 4) throw QbError("Damaged compressed block: shorter than its length word");
  // Bytes 10 27 00 00 (hex) give 0x2710, or 10000. Each goes through uint8_t because a signed char
  // from 0x80 up would spread its sign over the higher bits.
  const uint32_t length = static_cast<uint8_t>(buffer[0]) | static_cast<uint8_t>(buffer[1]) << 8 |
                          static_cast<uint8_t>(buffer[2]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(buffer[3])) << 24;
  std::string out;
  const TPbObject relay(static_cast<int64_t>(buffer.size()), progress);
  auto append = [&out](const char* data, size_t size) { out.append(data, size); };
  // Both sizes count: a few compressed bytes can state a huge length, and a small length can come
  // with a long stream.
  if (length <= kInflateWholeLimit && buffer.size() - 4 <= kInflateWholeLimit) {
    WholeInflater().InflateBlock(buffer.data() + 4, buffer.size() - 4, length, "compressed block", append);
    relay.Progress(static_cast<int64_t>(out.size()));
    buffer.swap(out);
    return;
  }
  InflateStream stream(length, "compressed block", append);
  // Starts behind the four bytes of the length word.
  for (size_t done = 4; done < buffer.size();) {
    const size_t piece = std::min(kIoChunkSize, buffer.size() - done);
    stream.Feed(buffer.data() + done, piece);
    done += piece;
    relay.Progress(static_cast<int64_t>(stream.TotalOut()));
  }
  stream.Finish();
  buffer.swap(out);
}

}  // namespace qb

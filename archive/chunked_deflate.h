// One large file compressed on several threads into a single zlib stream. The file is cut
// into chunks (DeflateChunkSizeFor); each is deflated raw at level 9, primed with the 32 KiB
// before it as its dictionary and ended with a sync flush (the last one finishes the
// stream), and the pieces are joined behind one zlib header with the Adler-32 combined
// from the chunks' own. The bytes depend on the file alone, not on the number of threads,
// and differ from one deflate call over the whole file only by the flush points.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "archive/deflate_stream.h"
#include "platform/platform.h"

namespace qb {

// pigz's block size: a text file comes out some 0.01 % larger than with one call.
constexpr uint32_t kDeflateChunkSize = 128 * 1024;
// From this size on a file is cut into chunks four times as long: each chunk is primed
// with 32 KiB of dictionary, a quarter of a small chunk's work, and a large file has
// chunks enough for every thread either way.
constexpr uint64_t kLargeChunksFrom = 32 * 1024 * 1024;

// The chunk length for a file of `length` bytes; it depends on the file alone, so the
// bytes stay the same for every thread count.
inline uint32_t DeflateChunkSizeFor(uint64_t length) {
  return length >= kLargeChunksFrom ? 4 * kDeflateChunkSize : kDeflateChunkSize;
}
// Packing with more than one thread compresses a file of at least this size in chunks: the
// pool's workers take its chunks as jobs of their own, beside the other files (or, for a
// file too large for the pool's memory, the writer on threads of its own). So a file of a
// few MiB is no longer one worker's whole run.
constexpr uint64_t kChunkedDeflateMin = 1024 * 1024;

inline bool DeflatesInChunks(uint64_t size, unsigned threads) {
  return threads > 1 && size >= kChunkedDeflateMin;
}

// How many chunks a file of `length` bytes is cut into.
inline size_t DeflateChunkCount(uint64_t length) {
  const uint32_t size = DeflateChunkSizeFor(length);
  return static_cast<size_t>((length + size - 1) / size);
}

// The length of chunk `index` of a file of `length` bytes: the chunk size, less for the last.
inline uint32_t DeflateChunkLength(uint64_t length, size_t index) {
  const uint64_t size = DeflateChunkSizeFor(length);
  return static_cast<uint32_t>(std::min<uint64_t>(size, length - index * size));
}

// One chunk's compression: `In` holds up to 32 KiB of the file before the chunk (its
// dictionary, `Dictionary` bytes) and then the chunk itself.
struct DeflateChunk {
  std::vector<char> In;
  size_t Dictionary = 0;
  bool Last = false;  // the file's last chunk: it ends the stream
  std::string Out;    // raw deflate data
  uLong Adler = 1;    // of the chunk's bytes alone
};

// Reads chunk `index` of the `length` bytes of `source` into `chunk`, with its dictionary;
// raises "File changed while it was packed" when the file holds fewer bytes.
void ReadDeflateChunk(os::File& source, const std::string& sourcePath, uint32_t length, size_t index,
                      DeflateChunk& chunk);

// A raw level-9 deflater kept by one thread and reset for each chunk.
class ChunkDeflater {
 public:
  // Raises QbError when zlib cannot start (too little memory).
  ChunkDeflater();
  ~ChunkDeflater();
  ChunkDeflater(const ChunkDeflater&) = delete;
  ChunkDeflater& operator=(const ChunkDeflater&) = delete;

  void Run(DeflateChunk& chunk);

 private:
  z_stream z_{};
};

// What comes before the chunks of a file of `length` bytes in its block (the length word
// and the zlib header), and what ends it (the Adler-32 of the whole file).
std::string ChunkedBlockHead(uint32_t length);
std::string ChunkedBlockTrailer(uLong adler);

// As DeflateFileBlock (the same length word, the same errors for a file that cannot be
// read or changes meanwhile), with the chunks compressed on `threads` threads; at most
// about twice that many chunks are in memory at once. Raises QbError when no thread can
// be started.
uint64_t DeflateFileBlockChunked(os::File& source, const std::string& sourcePath, uint32_t length,
                                 unsigned threads, const ByteSink& sink,
                                 const ProgressCallback& progress = {});

}  // namespace qb

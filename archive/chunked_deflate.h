// One large file compressed on several threads into a single zlib stream. The file is cut
// into chunks (DeflateChunkSizeFor); each is deflated raw at level 9, primed with the 32 KiB
// before it as its dictionary and ended with a sync flush (the last one finishes the
// stream), and the pieces are joined behind one zlib header with the Adler-32 combined
// from the chunks' own. The bytes depend on the file alone, not on the number of threads,
// and differ from one deflate call over the whole file only by the flush points.
#pragma once
#include <cstdint>
#include <string>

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
// Packing with more than one thread compresses a file of at least this size in chunks, on
// threads of its own while the pool's workers go on with the files after it. With 32
// chunks or more the threads stay busy to the file's end; a smaller file is one worker's
// whole stream, done ahead of the writer (from 1 MiB on the Wine DLLs packed 1.6x slower).
constexpr uint64_t kChunkedDeflateMin = 4 * 1024 * 1024;

inline bool DeflatesInChunks(uint64_t size, unsigned threads) {
  return threads > 1 && size >= kChunkedDeflateMin;
}

// As DeflateFileBlock (the same length word, the same errors for a file that cannot be
// read or changes meanwhile), with the chunks compressed on `threads` threads; at most
// about twice that many chunks are in memory at once. Raises QbError when no thread can
// be started.
uint64_t DeflateFileBlockChunked(os::File& source, const std::string& sourcePath, uint32_t length,
                                 unsigned threads, const ByteSink& sink,
                                 const ProgressCallback& progress = {});

}  // namespace qb

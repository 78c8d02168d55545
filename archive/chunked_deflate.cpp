/*
 * Compresses one large file on several threads into a single block that reads as one ordinary zlib
 * stream. The calling thread reads the chunks in file order, submits them to a JobTeam and writes
 * the results in that same order, while the workers only compress. Each chunk is raw deflate
 * primed with the bytes before it, and all but the last end in a sync flush on a byte boundary, so
 * the pieces can simply be joined. The checksums of the chunks are combined for the trailer.
 */
#include "archive/chunked_deflate.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include <zlib.h>

#include "archive/job_team.h"
#include "base/error.h"

namespace qb {
namespace {

// Deflate cannot refer back further than 32 KiB, so a longer dictionary would gain nothing.
constexpr size_t kDictionarySize = 32 * 1024;

// A chunk for the writer's own team of threads.
struct Chunk : DeflateChunk {
  bool Done = false;
  std::exception_ptr Error;
};

// Reads up to `want` bytes, fewer only at the end of the file.
size_t ReadUpTo(os::File& source, const std::string& sourcePath, char* into, size_t want) {
  size_t done = 0;
  while (done < want) {
    // A read may return less than asked before the end of the file, so only 0 ends the loop early.
    const int64_t got = source.Read(into + done, want - done);
    if (got < 0) RaiseOsError("Cannot read", sourcePath);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

void ReadDeflateChunk(os::File& source, const std::string& sourcePath, uint32_t length, size_t index,
                      DeflateChunk& chunk) {
  const uint64_t start = uint64_t{index} * DeflateChunkSizeFor(length);
  const size_t size = DeflateChunkLength(length, index);
  // If chunks were 1 MiB, index 2 would start at 2097152 and be read from 2064384, 32768 bytes
  // earlier. Index 0 has nothing before it and gets no dictionary.
  chunk.Dictionary = static_cast<size_t>(std::min<uint64_t>(kDictionarySize, start));
  chunk.Last = start + size == length;
  chunk.In.resize(chunk.Dictionary + size);
  if (!source.Seek(static_cast<int64_t>(start - chunk.Dictionary))) RaiseOsError("Cannot read", sourcePath);
  if (ReadUpTo(source, sourcePath, chunk.In.data(), chunk.In.size()) != chunk.In.size())
    RaiseFileChanged(sourcePath);
}

ChunkDeflater::ChunkDeflater() {
  // The negative window bits ask for raw deflate: the zlib header and checksum belong to the whole
  // block and are written once, around all chunks.
  if (deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw QbError("Cannot start zlib compression (too little memory)");
}

ChunkDeflater::~ChunkDeflater() { deflateEnd(&z_); }

void ChunkDeflater::Run(DeflateChunk& chunk) {
  const size_t size = chunk.In.size() - chunk.Dictionary;
  const Bytef* data = reinterpret_cast<const Bytef*>(chunk.In.data());
  // The dictionary is left out, as the previous chunk has already counted those bytes.
  chunk.Adler = adler32(1, data + chunk.Dictionary, static_cast<uInt>(size));
  // The reset drops the previous chunk's state, and the dictionary has to follow it and precede
  // the first deflate call.
  if (deflateReset(&z_) != Z_OK ||
      (chunk.Dictionary > 0 && deflateSetDictionary(&z_, data, static_cast<uInt>(chunk.Dictionary)) != Z_OK))
    throw QbError("zlib compression failed");
  // Room for everything at once: the bound, and the sync flush's empty stored block.
  chunk.Out.resize(deflateBound(&z_, static_cast<uLong>(size)) + 16);
  z_.next_in = const_cast<Bytef*>(data + chunk.Dictionary);
  z_.avail_in = static_cast<uInt>(size);
  z_.next_out = reinterpret_cast<Bytef*>(&chunk.Out[0]);
  z_.avail_out = static_cast<uInt>(chunk.Out.size());
  const int rc = deflate(&z_, chunk.Last ? Z_FINISH : Z_SYNC_FLUSH);
  // A full output buffer counts as failure too, since a sync flush that runs out of room may have
  // more to give.
  if (rc != (chunk.Last ? Z_STREAM_END : Z_OK) || z_.avail_in != 0 || z_.avail_out == 0)
    throw QbError("zlib compression failed");
  chunk.Out.resize(chunk.Out.size() - z_.avail_out);
}

std::string ChunkedBlockHead(uint32_t length) {
  std::string head;
  WriteLengthWord(length, [&](const char* data, size_t size) { head.append(data, size); });
  // zlib requires the two header bytes, read as a big-endian number, to be a multiple of 31:
  // 0x78DA is 30938, or 31 * 998.
  head += '\x78';  // a 32 KiB window,
  head += '\xDA';  // level 9
  return head;
}

std::string ChunkedBlockTrailer(uLong adler) {
  std::string trailer;
  // Highest byte first, unlike the length word: 0x11E60398 is written as 11 E6 03 98.
  for (int shift = 24; shift >= 0; shift -= 8) trailer += static_cast<char>((adler >> shift) & 0xFF);
  return trailer;
}

uint64_t DeflateFileBlockChunked(os::File& source, const std::string& sourcePath, uint32_t length,
                                 unsigned threads, const ByteSink& sink, const ProgressCallback& progress) {
  // Every chunk was read whole: one byte more is a file that grew.
  const auto checkEnd = [&] {
    char extra;
    if (ReadUpTo(source, sourcePath, &extra, 1) != 0) RaiseFileChanged(sourcePath);
  };
  if (length == 0) {
    checkEnd();
    return 0;
  }

  const size_t count = DeflateChunkCount(length);
  // A deque, because the team holds pointers to its elements, and adding at the back or removing
  // at the front leaves the others where they are.
  std::deque<Chunk> chunks;  // those read and not yet written, in file order
  // Declared after the chunks: the team stops before the chunks it may still hold go.
  JobTeam<Chunk> team(
      static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), count)),
      [](const std::atomic<bool>&) -> JobTeam<Chunk>::Runner {
        auto deflater = std::make_shared<ChunkDeflater>();
        return [deflater](Chunk& chunk) {
          deflater->Run(chunk);
          // The swap releases the input's memory at once; clear would keep it until the chunk is
          // written.
          std::vector<char>().swap(chunk.In);
        };
      },
      "Cannot start a thread for packing");
  // Bounds the memory in use: a team of 4 has at most 8 chunks read and not yet written.
  const size_t inFlight = 2 * team.Size();

  uint64_t blockLength = 0;
  auto emit = [&](const char* data, size_t size) {
    blockLength += size;
    sink(data, size);
  };
  const std::string head = ChunkedBlockHead(length);
  emit(head.data(), head.size());

  const TPbObject relay(length, progress);
  size_t submitted = 0;
  uLong adler = 1;
  uint64_t written = 0;
  for (size_t next = 0; next < count; ++next) {
    // With inFlight 4 and five chunks, 0 to 3 are submitted before the wait for 0, and chunk 4
    // follows once 0 is written.
    for (; submitted < count && submitted - next < inFlight; ++submitted) {
      chunks.emplace_back();
      ReadDeflateChunk(source, sourcePath, length, submitted, chunks.back());
      team.Submit(&chunks.back());
    }
    Chunk& chunk = chunks.front();
    // Waits for the oldest chunk even if later ones are done, since the output must follow file
    // order.
    team.Wait(&chunk);
    if (chunk.Error) std::rethrow_exception(chunk.Error);
    emit(chunk.Out.data(), chunk.Out.size());
    const uint32_t size = DeflateChunkLength(length, next);
    // The combination depends on order and on the length of the part being added; the starting
    // value 1 is the checksum of no data.
    adler = adler32_combine(adler, chunk.Adler, static_cast<z_off_t>(size));
    written += size;
    relay.Progress(static_cast<int64_t>(written));
    chunks.pop_front();
  }
  // The last chunk read left the file position at the expected end, so any further byte shows
  // growth.
  checkEnd();
  const std::string trailer = ChunkedBlockTrailer(adler);
  emit(trailer.data(), trailer.size());
  return blockLength;
}

}  // namespace qb

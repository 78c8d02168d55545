/*
 * Feeds bytes through zlib to a sink and builds a whole archive block from an open file.
 * DeflateFileBlock reads pieces into the deflater's input buffer, Write and Finish drive Run, and
 * Run empties zlib through the deflater's output buffer. A stream only borrows the z_stream and
 * that output buffer, so two streams on one deflater would corrupt each other.
 */
#include "archive/deflate_stream.h"

#include <climits>

#include "base/error.h"

namespace qb {

Deflater::Deflater() : out_(new char[kIoChunkSize]) {
  if (deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw QbError("Cannot start zlib compression (too little memory)");
}

Deflater::~Deflater() { deflateEnd(&z_); }

// own_ is declared before deflater_ and z_, so it is built first and both references have
// something to bind to.
DeflateStream::DeflateStream(ByteSink sink)
    : own_(std::make_unique<Deflater>()), deflater_(*own_), z_(deflater_.Stream()), sink_(std::move(sink)) {}

DeflateStream::DeflateStream(ByteSink sink, Deflater& deflater)
    : deflater_(deflater), z_(deflater.Stream()), sink_(std::move(sink)) {
  // The reset also drops what an unfinished stream left behind, so a deflater can be used again
  // after an earlier file raised.
  if (deflateReset(&z_) != Z_OK) throw QbError("zlib compression failed");
}

void DeflateStream::Write(const char* data, size_t size) {
  if (finished_) throw QbError("Compressed stream written after its end");
  // avail_in is 32 bits wide; feed larger buffers in pieces.
  while (size > 0) {
    const size_t piece = std::min<size_t>(size, UINT_MAX);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(piece);
    Run(Z_NO_FLUSH);
    totalIn_ += piece;
    data += piece;
    size -= piece;
  }
}

void DeflateStream::Finish() {
  if (finished_) return;
  z_.next_in = nullptr;
  z_.avail_in = 0;
  Run(Z_FINISH);
  finished_ = true;
}

void DeflateStream::Run(int flush) {
  for (;;) {
    char* const out = deflater_.Out();
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(kIoChunkSize);
    const int rc = deflate(&z_, flush);
    if (rc == Z_STREAM_ERROR) throw QbError("zlib compression failed");
    const size_t produced = kIoChunkSize - z_.avail_out;
    if (produced > 0) {
      totalOut_ += produced;
      sink_(out, produced);
    }
    // A full output buffer may mean more is waiting, so another round follows; if nothing was,
    // deflate returns Z_BUF_ERROR, writes nothing and the loop ends. Finishing ends at
    // Z_STREAM_END alone.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_out != 0 && z_.avail_in == 0)) return;
  }
}

void RaiseFileChanged(const std::string& sourcePath) {
  throw QbError("File changed while it was packed: " + os::DisplayPath(sourcePath));
}

void WriteLengthWord(uint32_t length, const ByteSink& sink) {
  // 0x00012345 goes out as the bytes 45 23 01 00.
  const char word[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                        static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
  sink(word, sizeof word);
}

uint64_t DeflateFileBlock(os::File& source, const std::string& sourcePath, uint32_t length,
                          const ByteSink& sink, const ProgressCallback& progress) {
  Deflater deflater;
  return DeflateFileBlock(deflater, source, sourcePath, length, sink, progress);
}

uint64_t DeflateFileBlock(Deflater& deflater, os::File& source, const std::string& sourcePath,
                          uint32_t length, const ByteSink& sink, const ProgressCallback& progress) {
  char* const buffer = deflater.In();
  // One byte more than expected is asked for at the end, to see a file that grew.
  auto readPiece = [&](size_t want) -> size_t {
    const int64_t got = source.Read(buffer, want);
    if (got < 0) RaiseOsError("Cannot read", sourcePath);
    return static_cast<size_t>(got);
  };
  if (length == 0) {
    if (readPiece(1) != 0) RaiseFileChanged(sourcePath);
    return 0;
  }
  uint64_t blockLength = 4;
  WriteLengthWord(length, sink);

  const TPbObject relay(length, progress);
  DeflateStream stream(
      [&](const char* data, size_t size) {
        blockLength += size;
        sink(data, size);
      },
      deflater);
  uint64_t left = length;
  // With full reads, 600,000 bytes arrive as 262,144, 262,144 and 75,712. Write returns with its
  // input used up, so the buffer can be refilled at once.
  while (left > 0) {
    const size_t got = readPiece(static_cast<size_t>(std::min<uint64_t>(left, kIoChunkSize)));
    if (got == 0) RaiseFileChanged(sourcePath);
    stream.Write(buffer, got);
    left -= got;
    relay.Progress(static_cast<int64_t>(stream.TotalIn()));
  }
  // By now the sink holds the length word and perhaps compressed data, so raising here leaves a
  // partial block behind.
  if (readPiece(1) != 0) RaiseFileChanged(sourcePath);
  stream.Finish();
  return blockLength;
}

}  // namespace qb

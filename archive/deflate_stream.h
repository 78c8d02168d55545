// Streaming compression in the archive's block form. Deflate's output does not depend on
// how its input is split, so feeding a file in pieces gives exactly the bytes of one deflate
// call over the whole content while memory stays at two chunk buffers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <zlib.h>

#include "archive/format.h"
#include "platform/platform.h"

namespace qb {

// Receives output bytes in pieces; may raise to stop the stream.
using ByteSink = std::function<void(const char* data, size_t size)>;

// One zlib stream at level 9, window bits 15, memory level 8, default strategy.
class DeflateStream {
 public:
  // Raises QbError when zlib cannot start (too little memory).
  explicit DeflateStream(ByteSink sink);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // Compresses `size` bytes; compressed bytes reach the sink as zlib gives them out.
  void Write(const char* data, size_t size);
  // Ends the stream (Adler-32 trailer included). Nothing may be written afterwards.
  void Finish();
  uint64_t TotalIn() const { return totalIn_; }
  uint64_t TotalOut() const { return totalOut_; }

 private:
  void Run(int flush);

  z_stream z_{};
  ByteSink sink_;
  std::unique_ptr<char[]> out_;
  uint64_t totalIn_ = 0;
  uint64_t totalOut_ = 0;
  bool finished_ = false;
};

// Writes through `sink` the compressed block of the `length` bytes that `source` (open at
// its first byte) holds: the length word, then the zlib stream fed in kIoChunkSize pieces.
// An empty file gives an empty block. Returns the block's length in bytes. Raises QbError
// naming `sourcePath` when the file cannot be read or does not hold exactly `length` bytes
// (it changed while it was packed).
uint64_t DeflateFileBlock(os::File& source, const std::string& sourcePath, uint32_t length,
                          const ByteSink& sink, const ProgressCallback& progress = {});

}  // namespace qb

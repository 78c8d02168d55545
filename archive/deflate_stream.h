// Streaming compression in the archive's block form. Deflate's output does not depend on
// how its input is split, so feeding a file in pieces gives exactly the bytes of one deflate
// call over the whole content while memory stays at two chunk buffers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <zlib.h>

#include "archive/block.h"
#include "platform/platform.h"

namespace qb {

// Receives output bytes in pieces; may raise to stop the stream.
using ByteSink = std::function<void(const char* data, size_t size)>;

// A level-9 compressor with its buffers, kept by one thread for stream after stream: each
// new stream resets it (deflateReset gives the bytes of a fresh deflateInit2), so many small
// files cost no new tables and buffers each.
class Deflater {
 public:
  // Raises QbError when zlib cannot start (too little memory).
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  z_stream& Stream() { return z_; }
  // kIoChunkSize bytes each; the input buffer is made when first asked for.
  char* Out() { return out_.get(); }
  char* In() {
    if (!in_) in_.reset(new char[kIoChunkSize]);
    return in_.get();
  }

 private:
  z_stream z_{};
  std::unique_ptr<char[]> out_;
  std::unique_ptr<char[]> in_;
};

// One zlib stream at level 9, window bits 15, memory level 8, default strategy.
class DeflateStream {
 public:
  // Raises QbError when zlib cannot start (too little memory).
  explicit DeflateStream(ByteSink sink);
  // On `deflater`, which must outlive the stream and serves one stream at a time.
  DeflateStream(ByteSink sink, Deflater& deflater);
  ~DeflateStream() = default;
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

  std::unique_ptr<Deflater> own_;
  Deflater& deflater_;
  z_stream& z_;
  ByteSink sink_;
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
// The same on the caller's `deflater`.
uint64_t DeflateFileBlock(Deflater& deflater, os::File& source, const std::string& sourcePath,
                          uint32_t length, const ByteSink& sink, const ProgressCallback& progress = {});
// Raises "File changed while it was packed: PATH" for a source that grew or shrank while
// its block was made.
[[noreturn]] void RaiseFileChanged(const std::string& sourcePath);
// A block's length word: `length`, little-endian, to `sink`.
void WriteLengthWord(uint32_t length, const ByteSink& sink);
// CompressBlock on the caller's `deflater`.
void CompressBlock(Deflater& deflater, std::string& buffer, const ProgressCallback& progress = {});

}  // namespace qb

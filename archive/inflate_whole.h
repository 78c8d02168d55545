// Inflating a block whose content fits in memory in one call (libdeflate, about three times
// zlib's speed), with zlib's streaming inflate for larger blocks and for every block the
// fast path refuses, so results and error messages are zlib's in every case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/block_buffer.h"
#include "archive/deflate_stream.h"

struct libdeflate_decompressor;

namespace qb {

// Blocks of at most this many bytes, compressed and uncompressed, are inflated whole.
constexpr uint32_t kInflateWholeLimit = 8 * 1024 * 1024;

// Keeps its decompressor and its output buffer from one block to the next.
class WholeInflater {
 public:
  WholeInflater();
  ~WholeInflater();
  WholeInflater(const WholeInflater&) = delete;
  WholeInflater& operator=(const WholeInflater&) = delete;

  // Inflates the zlib stream `data` (the block without its length word) into Output(),
  // which gets exactly `expected` bytes. False, with the output unspecified, unless the
  // stream is valid (Adler-32 included), gives exactly `expected` bytes and ends with the
  // last byte of `data`, and also for a block above kInflateWholeLimit.
  bool Inflate(const char* data, size_t size, uint32_t expected);
  const char* Output() const { return out_.Data(); }

  // The checked inflate of one block's zlib stream: `expected` is its length word, `where`
  // names the block in error messages. The bytes reach `sink`; raises QbError as
  // InflateStream does (invalid data, a count other than the length word, bytes after the
  // end). A block within kInflateWholeLimit reaches the sink in one piece.
  void InflateBlock(const char* data, size_t size, uint32_t expected, const std::string& where,
                    const ByteSink& sink);

 private:
  struct Free {
    void operator()(libdeflate_decompressor* d) const noexcept;
  };
  std::unique_ptr<libdeflate_decompressor, Free> decompressor_;
  BlockBuffer out_;
};

}  // namespace qb

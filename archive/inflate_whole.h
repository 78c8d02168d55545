// Inflating a block whose content fits in memory in one call (libdeflate, about three times
// zlib's speed), with zlib's streaming inflate for larger blocks and for every block the
// fast path refuses, so results and error messages are zlib's in every case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/deflate_stream.h"

namespace qb {

// Blocks of at most this many bytes, compressed and uncompressed, are inflated whole.
constexpr uint32_t kInflateWholeLimit = 8 * 1024 * 1024;

// Inflates the zlib stream `data` (the block without its length word) into `out`, which
// gets exactly `expected` bytes. False, with `out` unspecified, unless the stream is valid
// (Adler-32 included), gives exactly `expected` bytes and ends with the last byte of `data`,
// and also for a block above kInflateWholeLimit.
bool InflateWhole(const char* data, size_t size, uint32_t expected, std::string& out);

// The checked inflate of one block's zlib stream: `expected` is its length word, `where`
// names the block in error messages. The bytes reach `sink`; raises QbError as
// InflateStream does (invalid data, a count other than the length word, bytes after the
// end). A block within kInflateWholeLimit reaches the sink in one piece.
void InflateBlockData(const char* data, size_t size, uint32_t expected, const std::string& where,
                      const ByteSink& sink);

}  // namespace qb

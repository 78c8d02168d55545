/*
 * Tries libdeflate on the whole block first and falls back to InflateStream, which either delivers
 * the bytes or raises the error. The decompressor is made on first use and then kept.
 */
#include "archive/inflate_whole.h"

#include <libdeflate.h>

#include "archive/inflate_stream.h"
#include "base/error.h"

namespace qb {

void WholeInflater::Free::operator()(libdeflate_decompressor* d) const noexcept {
  libdeflate_free_decompressor(d);
}

WholeInflater::WholeInflater() = default;
WholeInflater::~WholeInflater() = default;

bool WholeInflater::Inflate(const char* data, size_t size, uint32_t expected) {
  if (expected > kInflateWholeLimit || size > kInflateWholeLimit) return false;
  if (!decompressor_) decompressor_.reset(libdeflate_alloc_decompressor());
  if (!decompressor_) return false;  // zlib's path reports what memory allows
  char* const out = out_.Reserve(expected == 0 ? 1 : expected);
  size_t used = 0;
  size_t produced = 0;
  const libdeflate_result rc =
      libdeflate_zlib_decompress_ex(decompressor_.get(), data, size, out, expected, &used, &produced);
  // Because &produced is passed, libdeflate reports success even for output shorter than expected,
  // so the count is compared here.
  return rc == LIBDEFLATE_SUCCESS && used == size && produced == expected;
}

void WholeInflater::InflateBlock(const char* data, size_t size, uint32_t expected, const std::string& where,
                                 const ByteSink& sink) {
  if (Inflate(data, size, expected)) {
    if (expected != 0) sink(Output(), expected);
    return;
  }
  // The sink has received nothing from the refused attempt, so starting over from the first byte
  // duplicates no output.
  InflateStream stream(expected, where, sink);
  stream.Feed(data, size);
  stream.Finish();
}

}  // namespace qb

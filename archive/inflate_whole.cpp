#include "archive/inflate_whole.h"

#include <memory>

#include <libdeflate.h>

#include "archive/inflate_stream.h"
#include "base/error.h"

namespace qb {
namespace {

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

}  // namespace

bool InflateWhole(const char* data, size_t size, uint32_t expected, std::string& out) {
  if (expected > kInflateWholeLimit || size > kInflateWholeLimit) return false;
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return false;  // zlib's path reports what memory allows
  out.resize(expected);
  size_t used = 0;
  size_t produced = 0;
  const libdeflate_result rc = libdeflate_zlib_decompress_ex(decompressor.get(), data, size, &out[0], expected,
                                                             &used, &produced);
  return rc == LIBDEFLATE_SUCCESS && used == size && produced == expected;
}

void InflateBlockData(const char* data, size_t size, uint32_t expected, const std::string& where,
                      const ByteSink& sink) {
  std::string out;
  if (InflateWhole(data, size, expected, out)) {
    if (!out.empty()) sink(out.data(), out.size());
    return;
  }
  InflateStream stream(expected, where, sink);
  stream.Feed(data, size);
  stream.Finish();
}

}  // namespace qb

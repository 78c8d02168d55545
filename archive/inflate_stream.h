// Streaming decompression of one block's zlib stream, checked against the block's length
// word. The output grows only as zlib really produces bytes, so a length word that lies
// costs nothing before the data proves it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <zlib.h>

#include "archive/deflate_stream.h"

namespace qb {

class InflateStream {
 public:
  // `expected` is the block's length word; `where` names the block in error messages
  // ("archive X, item at offset N"). Raises QbError when zlib cannot start.
  InflateStream(uint32_t expected, std::string where, ByteSink sink);
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Feeds compressed bytes. Raises QbError ("Damaged ...") for invalid data, more output
  // than the length word, a stream that ends short of it, or bytes after the stream's end.
  void Feed(const char* data, size_t size);
  // After the last input: raises when the stream has not reached its end.
  void Finish();
  uint64_t TotalOut() const { return totalOut_; }

 private:
  [[noreturn]] void Damaged(const std::string& detail) const;

  z_stream z_{};
  uint32_t expected_;
  std::string where_;
  ByteSink sink_;
  size_t outSize_;
  std::unique_ptr<char[]> out_;
  uint64_t totalOut_ = 0;
  bool ended_ = false;
};

}  // namespace qb

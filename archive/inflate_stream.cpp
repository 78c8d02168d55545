#include "archive/inflate_stream.h"

#include <algorithm>
#include <climits>

#include "base/error.h"

namespace qb {

InflateStream::InflateStream(uint32_t expected, std::string where, ByteSink sink)
    : expected_(expected),
      where_(std::move(where)),
      sink_(std::move(sink)),
      // A small block needs no large buffer: one byte past its length is enough to see a
      // stream that runs over, and a fresh 256 KiB per description would cost more than
      // inflating it.
      outSize_(static_cast<size_t>(std::min<uint64_t>(uint64_t{expected} + 1, kIoChunkSize))),
      out_(new char[outSize_]) {
  if (inflateInit(&z_) != Z_OK) throw QbError("Cannot start zlib decompression (too little memory)");
}

InflateStream::~InflateStream() { inflateEnd(&z_); }

void InflateStream::Damaged(const std::string& detail) const {
  throw QbError("Damaged " + where_ + ": " + detail);
}

void InflateStream::Feed(const char* data, size_t size) {
  if (size == 0) return;
  if (ended_) Damaged("data after the end of the compressed stream");
  while (size > 0) {
    const size_t piece = std::min<size_t>(size, UINT_MAX);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(piece);
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(out_.get());
      z_.avail_out = static_cast<uInt>(outSize_);
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_MEM_ERROR) throw QbError("Too little memory to decompress " + where_);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        Damaged(z_.msg != nullptr ? z_.msg : "invalid compressed data");
      const size_t produced = outSize_ - z_.avail_out;
      totalOut_ += produced;
      if (totalOut_ > expected_) Damaged("more data than its length word states");
      if (produced > 0) sink_(out_.get(), produced);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        if (totalOut_ != expected_) Damaged("compressed stream ends before its length word's count");
        if (z_.avail_in != 0 || size > piece) Damaged("data after the end of the compressed stream");
        return;
      }
      // inflate stops only when its input is used up or its output is full.
      if (z_.avail_out != 0) break;
    }
    data += piece;
    size -= piece;
  }
}

void InflateStream::Finish() {
  if (!ended_)
    Damaged(totalOut_ < expected_ ? "compressed stream cut short" : "compressed stream has no end");
}

}  // namespace qb

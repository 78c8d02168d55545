// Reading an archive: the reader, which checks every length against what the file holds,
// and the one item walk every reader shares.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/block_buffer.h"
#include "archive/format.h"
#include "base/error.h"
#include "platform/platform.h"

namespace qb {

// A read of the archive that failed, or found fewer bytes than a length promised; what
// the reader raises otherwise (a damaged block) comes from bytes it did read.
class ArchiveReadError : public QbError {
 public:
  using QbError::QbError;
};

// An archive opened for reading, shared for reading and writing with others. Every read
// checks what the file still holds before it trusts a length.
class WholeInflater;

class ArchiveReader {
 public:
  // Raises QbError naming the path when the file cannot be opened.
  explicit ArchiveReader(const std::string& path);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  const std::string& Path() const { return path_; }
  int64_t Size() const { return size_; }
  int64_t Position() const { return position_; }
  // Offset of the item whose header was read last (named in "truncated"/"damaged" errors).
  int64_t ItemPosition() const { return itemPosition_; }
  // Raises for a negative position; a position past the end reads as the end.
  void Seek(int64_t position);

  // The 44-byte header at offset 0, or in the last 44 bytes when `fromEnd`. Raises a read
  // error when the file is shorter than 44 bytes.
  TArchiveHead ReadHead(bool fromEnd);
  // A 12-byte item header at the current position; bytes past the end count as zero.
  TItemHead ReadItemHead();
  // Exactly `count` bytes, or raises "truncated" naming the item's position.
  std::string ReadExact(int64_t count);
  // Reads and decompresses a description block of `size` bytes; the first 344 bytes
  // (a shorter description reads as zeros behind it).
  TFileItemInfo ReadFileItemInfo(int32_t size);
  // Inflates the data block of `length` bytes at the current position into `sink` in
  // chunks, checking the length word and the stream's end. Raises for a damaged block.
  void InflateBlockTo(int64_t length, const std::function<void(const char*, size_t)>& sink,
                      const ProgressCallback& progress = {});
  // The same, into memory (the output grows only as the inflater really produces bytes).
  std::string InflateBlock(int64_t length, const ProgressCallback& progress = {});

 private:
  [[noreturn]] void Truncated(int64_t needed) const;
  // `count` bytes at the current position straight from the file; the position stays.
  std::string ReadDirect(int64_t count);
  void ReadDirectInto(char* out, int64_t count);
  std::string Where() const;  // "archive PATH, item at offset N"

  std::string path_;
  os::File file_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  int64_t itemPosition_ = 0;
  // The walk's small reads (headers, descriptions) come out of one window of the file
  // read at a time, not a seek and a read each.
  std::string window_;
  int64_t windowStart_ = 0;
  // A whole block's compressed bytes and its inflater, kept for the next block.
  BlockBuffer compressed_;
  std::unique_ptr<WholeInflater> inflater_;
};

// One item met by WalkItems: the offset of its first byte and its header. The reader
// stands right behind the header when the visitor is called.
struct ItemRef {
  int64_t Position = 0;
  int64_t Number = 0;  // 1 for the first item after the leading ones
  TItemHead Head;
  int64_t End() const { return Position + Head.FNextPos; }
  // Length of the data block: FNextPos - 12 - FSubSize.
  int64_t DataLength() const { return int64_t{Head.FNextPos} - int64_t{kItemHeadSize} - Head.FSubSize; }
};

// Where a walk stopped: the offset behind the last item it met (where the next would
// begin) and how many items it met after the leading ones.
struct WalkEnd {
  int64_t Offset = 0;
  int64_t ItemsFound = 0;
};

// The item walk every reader shares, and the only place an item's bounds are checked:
// from head.FFirstItemPos pass over FHeadItemNum items by their FNextPos (telling
// `leading`, when given, of each, the reader standing behind its header), then visit
// FItemNum items, each starting where the previous one ended, whatever the visitor read.
// A header cut off by the end of the file is an item of type 0; there the walk ends, as
// every further item would be one too.
// Raises "truncated" for an item that runs past the end of the file and "damaged" for one
// whose lengths contradict each other (FNextPos below 12, or a file item's FSubSize
// outside the item), naming the archive and the item's offset, before the item is
// visited; `refused`, when given, is told of such an item first, the reader standing
// behind its header. Items of other types are passed over unopened, so their FSubSize is
// not looked at; a reader that opens one anyway checks it with CheckDescriptionBounds first.
WalkEnd WalkItems(ArchiveReader& reader, const TArchiveHead& head,
                  const std::function<void(const ItemRef& item)>& visit,
                  const std::function<void(const ItemRef& item)>& leading = {},
                  const std::function<void(const ItemRef& item)>& refused = {});

// "archive PATH, item at offset N": how errors name an item.
std::string ItemWhere(const ArchiveReader& reader, int64_t itemPosition);

// Raises "damaged" when the item's description block does not lie inside the item.
void CheckDescriptionBounds(const ArchiveReader& reader, const ItemRef& item);

}  // namespace qb

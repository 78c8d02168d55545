// Unit TypeU: the archive's records, its compressed blocks, file times and the item walk
// that every reader shares.
//
// An archive is a 44-byte TArchiveHead, then items, each a 12-byte TItemHead, a description
// block of FSubSize bytes and a data block of FNextPos - 12 - FSubSize bytes. A block is a
// little-endian uint32 with the uncompressed length followed by one zlib stream (level 9,
// window bits 15, memory level 8, default strategy); an empty input is an empty block.
// Records are serialised field by field, little-endian, so the layout never depends on the
// compiler's packing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/block_buffer.h"
#include "base/datetime.h"
#include "platform/platform.h"

namespace qb {

constexpr size_t kArchiveHeadSize = 44;
constexpr size_t kItemHeadSize = 12;
constexpr size_t kFileItemInfoSize = 344;
constexpr size_t kPackInfoSize = 859;
constexpr uint8_t kItemFile = 1;
constexpr uint8_t kItemPackInfo = 7;
extern const char kArchiveIdent[];  // "ZmIntl"
// Data blocks move through memory in pieces of this size, so memory never grows with a file.
constexpr size_t kIoChunkSize = 256 * 1024;

struct TArchiveHead {
  char FIdent[8] = {};
  int32_t FFixed1 = 1;
  int32_t FFixed2 = 1;
  int32_t FFirstItemPos = 0;
  int32_t FItemNum = 0;
  int32_t FHeadItemNum = 0;
  TDateTime FPackTime = 0;
  TDateTime FPackTime2 = 0;
};

struct TItemHead {
  int32_t FNextPos = 0;
  int32_t FSubSize = 0;
  uint8_t FVersion = 0;
  uint8_t FItemType = 0;
  uint8_t FKeep1 = 0;
  uint8_t FKeep2 = 0;
};

struct TFileItemInfo {
  char Flag[16] = {};
  char Srcfilename[256] = {};
  TDateTime FileTime = 0;
  uint8_t Reserved[64] = {};
};

struct TPackInfo {
  uint8_t Reserved0 = 0;
  uint8_t DateType = 0;
  TDateTime DateTime = 0;
  uint8_t Reserved1[65] = {};
  char Version[16] = {};
  char ExeTitle[256] = {};
  char ExeFile[512] = {};
};

// Fills a fixed text field: zero-filled behind the text, cut to the field, no terminator
// when full.
void SetField(char* field, size_t size, const std::string& text);

std::string SerializeArchiveHead(const TArchiveHead& head);  // 44 bytes
TArchiveHead ParseArchiveHead(const std::string& bytes);      // needs 44 bytes
std::string SerializeItemHead(const TItemHead& head);         // 12 bytes
TItemHead ParseItemHead(const std::string& bytes);            // shorter input counts as zeros
std::string SerializeFileItemInfo(const TFileItemInfo& info); // 344 bytes
TFileItemInfo ParseFileItemInfo(const std::string& bytes);    // shorter input counts as zeros
std::string SerializePackInfo(const TPackInfo& info);         // 859 bytes
TPackInfo ParsePackInfo(const std::string& bytes);

// FIdent up to its first zero, trimmed of blanks, equals "ZmIntl" (case-sensitive).
bool IdentMatches(const TArchiveHead& head);

// ---------------------------------------------------------------- progress

using ProgressCallback = std::function<void(int32_t percent)>;

// Relays a zlib stream's progress to a callback as a percentage of `total` bytes.
class TPbObject {
 public:
  TPbObject(int64_t total, ProgressCallback callback);
  void Progress(int64_t position) const;  // bytes in (compressing) or out (decompressing)

 private:
  ProgressCallback callback_;
  double scale_;
};

// ---------------------------------------------------------------- blocks

// Rewrites `buffer` in place with the compressed block of its content; empty stays empty.
void CompressBlock(std::string& buffer, const ProgressCallback& progress = {});
// Rewrites `buffer` (one compressed block) with exactly the bytes its length word states.
// Raises QbError for a damaged, short or overlong stream. Empty stays empty.
void DecompressBlock(std::string& buffer, const ProgressCallback& progress = {});

// ---------------------------------------------------------------- file times

// Kind 0 creation, 1 last write, 2 last access; local time at DOS (2-second) resolution;
// 0 when the file isn't found.
TDateTime GetFileDateTime(const std::string& fileName, int kind);

// ---------------------------------------------------------------- reading archives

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
// visited. Items of other types are passed over unopened, so their FSubSize is not looked
// at; a reader that opens one anyway checks it with CheckDescriptionBounds first.
WalkEnd WalkItems(ArchiveReader& reader, const TArchiveHead& head,
                  const std::function<void(const ItemRef& item)>& visit,
                  const std::function<void(const ItemRef& item)>& leading = {});

// "archive PATH, item at offset N": how errors name an item.
std::string ItemWhere(const ArchiveReader& reader, int64_t itemPosition);

// Raises "damaged" when the item's description block does not lie inside the item.
void CheckDescriptionBounds(const ArchiveReader& reader, const ItemRef& item);

}  // namespace qb

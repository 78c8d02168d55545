#include <algorithm>
#include <memory>

#include "archive/inflate_stream.h"
#include "archive/inflate_whole.h"
#include "archive/reader.h"
#include "base/error.h"

namespace qb {
namespace {

[[noreturn]] void RaiseReadError(const std::string& what, const std::string& path) {
  const uint32_t code = os::LastErrorCode();
  throw ArchiveReadError(OsErrorMessage(what, path, code), code);
}

// Reads up to this size come out of the reader's window.
constexpr int64_t kReadWindow = static_cast<int64_t>(kIoChunkSize) / 4;

}  // namespace

// size_ is taken once, and later bounds checks rely on it. Sharing allows others to write
// meanwhile, so the read loops still handle an early end of file.
ArchiveReader::ArchiveReader(const std::string& path) : path_(path) {
  if (!file_.Open(path, os::Access::Read, os::Share::ReadWrite, os::Disposition::OpenExisting))
    RaiseOsError("Cannot open archive", path);
  size_ = file_.Size();
  if (size_ < 0) RaiseOsError("Cannot read the size of archive", path);
}

ArchiveReader::~ArchiveReader() = default;

std::string ArchiveReader::Where() const { return ItemWhere(*this, itemPosition_); }

void ArchiveReader::Truncated(int64_t needed) const {
  throw ArchiveReadError("Truncated " + Where() + ": " + std::to_string(needed) + " bytes needed at offset " +
                         std::to_string(position_) + ", " +
                         std::to_string(std::max<int64_t>(0, size_ - position_)) + " left");
}

// An offset past the end is accepted here; the next ReadExact raises for it, since the bytes left
// are then negative.
void ArchiveReader::Seek(int64_t position) {
  if (position < 0) throw QbError("Damaged " + Where() + ": offset " + std::to_string(position));
  position_ = position;
}

TArchiveHead ArchiveReader::ReadHead(bool fromEnd) {
  if (size_ < static_cast<int64_t>(kArchiveHeadSize))
    throw QbError("Cannot read the archive header of " + os::DisplayPath(path_) + ": the file holds " +
                  std::to_string(size_) + " bytes");
  itemPosition_ = fromEnd ? size_ - static_cast<int64_t>(kArchiveHeadSize) : 0;
  position_ = itemPosition_;
  return ParseArchiveHead(ReadExact(kArchiveHeadSize));
}

TItemHead ArchiveReader::ReadItemHead() {
  itemPosition_ = position_;
  const int64_t left = std::max<int64_t>(0, size_ - position_);
  // Near the end of the file fewer bytes than a full header may be passed on to ParseItemHead.
  const std::string bytes = ReadExact(std::min<int64_t>(left, kItemHeadSize));
  return ParseItemHead(bytes);
}

std::string ArchiveReader::ReadExact(int64_t count) {
  if (count < 0 || count > size_ - position_) Truncated(count);
  if (count <= kReadWindow) {
    const int64_t windowEnd = windowStart_ + static_cast<int64_t>(window_.size());
    if (position_ < windowStart_ || position_ + count > windowEnd) {
      window_.clear();  // a failed fill must leave no stale window behind
      windowStart_ = position_;
      const int64_t want = std::min(kReadWindow, size_ - position_);
      std::string fill = ReadDirect(want);
      window_.swap(fill);
    }
    std::string bytes =
        window_.substr(static_cast<size_t>(position_ - windowStart_), static_cast<size_t>(count));
    position_ += count;
    return bytes;
  }
  std::string bytes = ReadDirect(count);
  position_ += count;
  return bytes;
}

std::string ArchiveReader::ReadDirect(int64_t count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  if (count != 0) ReadDirectInto(&bytes[0], count);
  return bytes;
}

void ArchiveReader::ReadDirectInto(char* out, int64_t count) {
  if (!file_.Seek(position_)) RaiseReadError("Cannot seek in archive", path_);
  const size_t total = static_cast<size_t>(count);
  for (size_t done = 0; done < total;) {
    const int64_t got = file_.Read(out + done, std::min(kIoChunkSize, total - done));
    if (got < 0) RaiseReadError("Cannot read archive", path_);
    if (got == 0) Truncated(count);  // the file shrank under us
    done += static_cast<size_t>(got);
  }
}

TFileItemInfo ArchiveReader::ReadFileItemInfo(int32_t size) {
  // Only the record's bytes are kept; the rest of the stream is still inflated, so that its
  // length word and Adler-32 are checked, but a description of gigabytes costs no memory.
  std::string record;
  InflateBlockTo(size, [&record](const char* data, size_t count) {
    // Takes only what the record still lacks: with 10 bytes missing, a chunk of 4096 adds 10 and
    // later chunks add none. The inner min keeps the unsigned subtraction from wrapping.
    record.append(data, std::min(count, kFileItemInfoSize - std::min(record.size(), kFileItemInfoSize)));
  });
  return ParseFileItemInfo(record);
}

void ArchiveReader::InflateBlockTo(int64_t length, const std::function<void(const char*, size_t)>& sink,
                                   const ProgressCallback& progress) {
  if (length < 0 || length > size_ - position_) Truncated(length);
  if (length == 0) return;
  if (length < 4) throw QbError("Damaged " + Where() + ": block shorter than its length word");
  const std::string word = ReadExact(4);
  const uint32_t expected = static_cast<uint8_t>(word[0]) | static_cast<uint8_t>(word[1]) << 8 |
                            static_cast<uint8_t>(word[2]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(word[3])) << 24;
  const TPbObject relay(length, progress);
  if (length - 4 <= static_cast<int64_t>(kInflateWholeLimit) && expected <= kInflateWholeLimit) {
    // Read whole and inflated in one call; a small block comes out of the read window.
    const int64_t count = length - 4;
    const char* data = nullptr;
    std::string small;
    if (count <= kReadWindow) {
      small = ReadExact(count);
      data = small.data();
    } else {
      char* const room = compressed_.Reserve(static_cast<size_t>(count));
      ReadDirectInto(room, count);
      position_ += count;
      data = room;
    }
    if (!inflater_) inflater_ = std::make_unique<WholeInflater>();
    inflater_->InflateBlock(data, static_cast<size_t>(count), expected, Where(), sink);
    relay.Progress(expected);
    return;
  }
  InflateStream stream(expected, Where(), sink);
  std::unique_ptr<char[]> buffer(new char[kIoChunkSize]);
  if (!file_.Seek(position_)) RaiseReadError("Cannot seek in archive", path_);
  for (int64_t left = length - 4; left > 0;) {
    const int64_t got = file_.Read(buffer.get(), static_cast<size_t>(std::min<int64_t>(left, kIoChunkSize)));
    if (got < 0) RaiseReadError("Cannot read archive", path_);
    if (got == 0) Truncated(left);
    position_ += got;
    left -= got;
    stream.Feed(buffer.get(), static_cast<size_t>(got));
    relay.Progress(static_cast<int64_t>(stream.TotalOut()));
  }
  stream.Finish();
}

std::string ArchiveReader::InflateBlock(int64_t length, const ProgressCallback& progress) {
  std::string out;
  InflateBlockTo(
      length, [&out](const char* data, size_t size) { out.append(data, size); }, progress);
  return out;
}

std::string ItemWhere(const ArchiveReader& reader, int64_t itemPosition) {
  return "archive " + os::DisplayPath(reader.Path()) + ", item at offset " + std::to_string(itemPosition);
}

namespace {

// The chain's own bounds: an item holds at least its header and lies inside the file, or
// the walk would stand still or run off.
void CheckItemBounds(const ArchiveReader& reader, const ItemRef& item) {
  if (item.Head.FNextPos < static_cast<int32_t>(kItemHeadSize))
    throw QbError("Damaged " + ItemWhere(reader, item.Position) + ": item length " +
                  std::to_string(item.Head.FNextPos));
  if (item.Position + item.Head.FNextPos > reader.Size())
    throw QbError("Truncated " + ItemWhere(reader, item.Position) + ": item of " +
                  std::to_string(item.Head.FNextPos) + " bytes, " +
                  std::to_string(reader.Size() - item.Position) + " left in the file");
}

}  // namespace

void CheckDescriptionBounds(const ArchiveReader& reader, const ItemRef& item) {
  if (item.Head.FSubSize < 0 || item.DataLength() < 0)
    throw QbError("Damaged " + ItemWhere(reader, item.Position) + ": description length " +
                  std::to_string(item.Head.FSubSize) + " in an item of " +
                  std::to_string(item.Head.FNextPos) + " bytes");
}

WalkEnd WalkItems(ArchiveReader& reader, const TArchiveHead& head,
                  const std::function<void(const ItemRef& item)>& visit,
                  const std::function<void(const ItemRef& item)>& leading,
                  const std::function<void(const ItemRef& item)>& refused) {
  reader.Seek(head.FFirstItemPos);
  const int64_t leadingCount = std::max(head.FHeadItemNum, 0);
  const int64_t total = leadingCount + std::max(head.FItemNum, 0);
  WalkEnd end;
  end.Offset = reader.Position();
  for (int64_t index = 0; index < total; ++index) {
    ItemRef item;
    item.Position = reader.Position();
    item.Number = index - leadingCount + 1;
    if (item.Position + static_cast<int64_t>(kItemHeadSize) > reader.Size()) break;
    item.Head = reader.ReadItemHead();
    if (index < leadingCount) {
      CheckItemBounds(reader, item);
      if (leading) leading(item);
    } else {
      try {
        CheckItemBounds(reader, item);
        if (item.Head.FItemType == kItemFile) CheckDescriptionBounds(reader, item);
      } catch (const QbError&) {
        if (refused) refused(item);
        throw;
      }
      visit(item);
      ++end.ItemsFound;
    }
    end.Offset = item.End();
    reader.Seek(item.End());
  }
  return end;
}

}  // namespace qb

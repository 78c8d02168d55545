#include "archive/itemwalk.h"

#include <string>

#include "base/error.h"

namespace qb {
namespace {

[[noreturn]] void RaiseDamaged(const ArchiveReader& reader, int64_t start) {
  throw QbError("Damaged archive item at offset " + std::to_string(start) + " in " + reader.Path());
}

// Moves past one leading item without opening it. False when there is nothing left to skip.
bool SkipItem(ArchiveReader& reader) {
  const int64_t start = reader.Position();
  if (start + static_cast<int64_t>(kItemHeadSize) > reader.Size()) return false;
  const TItemHead head = reader.ReadItemHead();
  if (head.FNextPos < 0) RaiseDamaged(reader, start);
  reader.Seek(start + head.FNextPos);
  return head.FNextPos != 0;
}

}  // namespace

bool OpenItemWalk(ArchiveReader& reader, TArchiveHead& head) {
  head = reader.ReadHead(false);
  if (!IdentMatches(head)) return false;
  reader.Seek(head.FFirstItemPos);
  for (int32_t i = 0; i < head.FHeadItemNum && SkipItem(reader); ++i) {
  }
  return true;
}

bool NextItem(ArchiveReader& reader, TArchiveItem& item) {
  item = TArchiveItem();
  item.Start = reader.Position();
  // Fewer than 12 bytes left read as a header of zeros, and so do all headers after it.
  if (item.Start + static_cast<int64_t>(kItemHeadSize) > reader.Size()) return false;
  item.Head = reader.ReadItemHead();
  const int64_t next = item.Start + item.Head.FNextPos;
  if (item.Head.FItemType != kItemFile) {
    // Such an item would be read again and again without effect: the walk is over.
    if (item.Head.FNextPos == 0) return false;
  } else {
    item.Info = reader.ReadFileItemInfo(item.Head.FSubSize);
    item.DataPos = reader.Position();
    item.DataLen = next - item.DataPos;
  }
  if (item.Head.FNextPos < 0 || item.DataLen < 0) RaiseDamaged(reader, item.Start);
  reader.Seek(next);
  return true;
}

}  // namespace qb

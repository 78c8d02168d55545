#include "integrity/crclist_rebuild.h"

#include <vector>

#include "archive/archive_writer.h"
#include "archive/archived_text.h"
#include "archive/reader.h"
#include "base/chars.h"
#include "base/error.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr char kDirectoryFlag[] = "1011000000000011";

// The items a reader of the archive reaches, in order. `listItem` becomes the index of the
// last file item whose index name contains `listName` (the one ReadArchivedText reads as
// the list), or -1.
std::vector<ItemRef> ReadItems(ArchiveReader& reader, const std::string& listName, int64_t& listItem) {
  const TArchiveHead head = reader.ReadHead(false);
  if (!IdentMatches(head)) throw QbError("Not an archive: " + os::DisplayPath(reader.Path()));
  std::vector<ItemRef> items;
  listItem = -1;
  WalkItems(reader, head, [&](const ItemRef& item) {
    if (item.Head.FItemType == kItemFile &&
        FindText(IndexItemName(reader.ReadFileItemInfo(item.Head.FSubSize)), listName) != std::string::npos)
      listItem = static_cast<int64_t>(items.size());
    items.push_back(item);
  });
  return items;
}

// The time a file written now would be packed with (local, 2-second steps).
TDateTime RefreshTime() {
  TDateTime now = 0;
  FileTimeToDateTime(os::NowFileTime(), now);
  return now;
}

void WriteRebuilt(const std::string& arcFile, const std::string& listName, const std::string& listText,
                  const std::string& temp) {
  ArchiveReader reader(arcFile);
  int64_t listItem = -1;
  const std::vector<ItemRef> items = ReadItems(reader, listName, listItem);
  const size_t itemNum = items.size() + (listItem < 0 ? 1 : 0);
  if (itemNum > 0x7FFFFFFF) throw QbError("Too many items to rebuild " + arcFile);
  const TDateTime now = RefreshTime();

  ArchiveWriter out(temp);
  out.WriteArchiveHead(static_cast<int32_t>(kArchiveHeadSize), static_cast<int32_t>(itemNum), 1);
  out.WritePackInfoItem(PackInfoText(temp));
  for (size_t i = 0; i < items.size(); ++i) {
    const ItemRef& item = items[i];
    if (static_cast<int64_t>(i) != listItem) {
      out.CopyRawItem(reader, item);
      continue;
    }
    reader.Seek(item.Position + static_cast<int64_t>(kItemHeadSize));
    const TFileItemInfo info = reader.ReadFileItemInfo(item.Head.FSubSize);
    out.WriteFileItem(FieldText(info.Flag, sizeof info.Flag),
                      FieldText(info.Srcfilename, sizeof info.Srcfilename), now, listText);
  }
  if (listItem < 0) out.WriteFileItem(kDirectoryFlag, "%AppPath%" + listName, now, listText);
  out.Close();
}

}  // namespace

int RebuildWithCrcList(const std::string& arcFile, const std::string& listName, const std::string& listText) {
  // The old archive is closed again before the new one takes its place.
  return ReplaceArchive(arcFile,
                        [&](const std::string& temp) { WriteRebuilt(arcFile, listName, listText, temp); });
}

}  // namespace qb

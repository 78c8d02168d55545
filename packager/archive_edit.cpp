#include "packager/archive_edit.h"

#include <map>

#include "archive/filetime.h"
#include "packager/archive_info.h"
#include "archive/archive_writer.h"
#include "packager/member_selection.h"
#include "archive/archived_text.h"
#include "base/error.h"
#include "base/strings.h"

namespace qb {
namespace {

struct OldItem {
  ItemRef Item;
  std::string Name;  // index name, file items only
  bool IsFile = false;
};

std::vector<OldItem> ReadItems(ArchiveReader& reader) {
  const TArchiveHead head = reader.ReadHead(false);
  if (!IdentMatches(head)) throw QbError("Not an archive: " + reader.Path());
  std::vector<OldItem> items;
  WalkItems(reader, head, [&](const ItemRef& item) {
    OldItem old{item, "", item.Head.FItemType == kItemFile};
    if (old.IsFile) old.Name = IndexItemName(reader.ReadFileItemInfo(item.Head.FSubSize));
    items.push_back(std::move(old));
  });
  return items;
}

void WriteEdited(const std::string& archive, const ArchiveEdit& edit, const std::string& temp, EditCounts& counts) {
  ArchiveReader reader(archive);
  const std::vector<OldItem> items = ReadItems(reader);

  MemberSelection deleted(edit.Delete);
  std::vector<bool> drop(items.size(), false);
  if (!edit.Delete.empty())
    for (size_t i = 0; i < items.size(); ++i) drop[i] = items[i].IsFile && deleted.Selects(items[i].Name);
  const std::vector<std::string> unmatched = deleted.Unmatched();
  if (!unmatched.empty()) throw QbError("No item in " + archive + " matches '" + unmatched.front() + "'");

  // Each file put in takes the place of the first remaining item of its name.
  std::map<std::string, std::vector<size_t>> byName;  // lower-case index name -> items
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].IsFile && !drop[i]) byName[LowerAscii(items[i].Name)].push_back(i);
  std::map<size_t, size_t> replaceAt;  // item index -> file index
  std::vector<bool> added(edit.Put.size(), true);
  for (size_t f = 0; f < edit.Put.size(); ++f) {
    const auto same = byName.find(LowerAscii(IndexItemName(edit.Put[f].ArchivedName)));
    if (same == byName.end()) continue;
    for (const size_t i : same->second) {
      if (added[f]) {
        replaceAt[i] = f;
        added[f] = false;
      } else {
        drop[i] = true;
      }
    }
    byName.erase(same);  // a second file of the same name is added behind
  }

  size_t itemNum = 0;
  for (size_t i = 0; i < items.size(); ++i) itemNum += drop[i] ? 0 : 1;
  for (size_t f = 0; f < edit.Put.size(); ++f) itemNum += added[f] ? 1 : 0;
  if (itemNum > 0x7FFFFFFF) throw QbError("Too many items for one archive: " + archive);

  ArchiveWriter out(temp);
  out.SetFixedTime(edit.FixedTime);
  out.WriteArchiveHead(static_cast<int32_t>(kArchiveHeadSize), static_cast<int32_t>(itemNum), 1);
  out.WritePackInfoItem(PackInfoText(temp, edit.FixedTime));
  const auto put = [&](const PutFile& file, bool replaces) {
    if (edit.OnPut) edit.OnPut(file, replaces);
    out.WriteFileItemFromFile(file.Flag, file.ArchivedName, file.Source);
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const auto replacement = replaceAt.find(i);
    if (drop[i]) {
      ++counts.Deleted;
    } else if (replacement != replaceAt.end()) {
      put(edit.Put[replacement->second], true);
      ++counts.Replaced;
    } else {
      out.CopyRawItem(reader, items[i].Item);
      ++counts.Copied;
    }
  }
  for (size_t f = 0; f < edit.Put.size(); ++f)
    if (added[f]) {
      put(edit.Put[f], false);
      ++counts.Added;
    }
  out.Close();
}

}  // namespace

int EditArchive(const std::string& archive, const ArchiveEdit& edit, EditCounts& counts) {
  counts = EditCounts();
  return ReplaceArchive(archive, [&](const std::string& temp) {
    counts = EditCounts();  // a second try beside the archive counts afresh
    WriteEdited(archive, edit, temp, counts);
  });
}

std::vector<PutFile> ChangedFiles(const std::string& archive, const std::string& directory, const TreeOptions& tree,
                                  TDateTime fixedTime) {
  ArchiveInfo info;
  if (ReadArchiveInfo(archive, info) != 0) throw QbError("Not an archive: " + archive);
  // The lookups read the last item of a name; so does update.
  std::map<std::string, const ArchiveItem*> byName;
  for (const ArchiveItem& item : info.Files) byName[LowerAscii(IndexItemName(item.ArchivedName))] = &item;
  std::vector<PutFile> changed;
  for (const TreeFile& file : ListTree(directory, "", archive, tree)) {
    const auto found = byName.find(LowerAscii(IndexItemName(file.ArchivedName)));
    const ArchiveItem* item = found == byName.end() ? nullptr : found->second;
    if (item == nullptr) {
      changed.push_back({file.Source, file.ArchivedName, kFolderPackFlag});
      continue;
    }
    os::File source;
    int64_t size = -1;
    if (source.Open(file.Source, os::Access::Read, os::Share::ReadWrite, os::Disposition::OpenExisting))
      size = source.Size();
    TDateTime time = GetFileDateTime(file.Source, 1, fixedTime != 0);
    if (fixedTime != 0 && time > fixedTime) time = fixedTime;
    if (size != item->Size || time != item->FileTime) changed.push_back({file.Source, item->ArchivedName, item->Flag});
  }
  return changed;
}

}  // namespace qb

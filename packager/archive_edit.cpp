/*
 * Rewrites an archive with some items dropped, replaced or added, and finds which files of a
 * folder differ from their items. EditArchive lets ReplaceArchive supply a temporary path, and
 * WriteEdited settles the fate of every item before it opens the writer there, so a bad delete
 * pattern or a refusal from OnNames raises before any output. ChangedFiles produces the list for
 * such an edit, and both pair files with items through MatchNames. Its results are indexes into
 * the name list it was given, so those lists must stay parallel to their items.
 */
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
    // ReadFileItemInfo reads from the reader's current position, so it has to run inside the walk,
    // while the reader stands just behind this item's head.
    if (old.IsFile) old.Name = IndexItemName(reader.ReadFileItemInfo(item.Head.FSubSize));
    items.push_back(std::move(old));
  });
  return items;
}

// The items each of `wanted` takes among `names` (those marked in `candidate`): first every
// wanted name that items have exactly, then, when `caseFallback`, each name left takes the
// first items left whose name differs only in case. The items of one exact name go to one
// wanted name at most, so an edit never merges two files into one item. Empty for a name
// that takes none.
std::vector<std::vector<size_t>> MatchNames(const std::vector<std::string>& names,
                                            const std::vector<bool>& candidate,
                                            const std::vector<std::string>& wanted, bool caseFallback) {
  std::map<std::string, std::vector<size_t>> exact;        // name -> its items, in archive order
  std::map<std::string, std::vector<std::string>> folded;  // small letters -> names, in archive order
  for (size_t i = 0; i < names.size(); ++i) {
    if (!candidate[i]) continue;
    std::vector<size_t>& items = exact[names[i]];
    // A name enters `folded` only with its first item, so duplicates of one exact name appear
    // there once.
    if (items.empty()) folded[LowerAscii(names[i])].push_back(names[i]);
    items.push_back(i);
  }
  std::vector<std::vector<size_t>> taken(wanted.size());
  const auto take = [&](size_t w, const std::string& name) {
    const auto group = exact.find(name);
    if (group == exact.end()) return false;
    taken[w] = std::move(group->second);
    // Erasing the group is what keeps two wanted names from sharing items: a later lookup of the
    // same name finds nothing.
    exact.erase(group);
    return true;
  };
  // All exact matches come before any case fallback. With items "index.html" and "Index.html" and
  // wanted "INDEX.html" and "index.html", the second wanted name takes item 0 first, then the
  // first falls back to item 1. In a single pass "INDEX.html" would have taken item 0.
  for (size_t w = 0; w < wanted.size(); ++w) take(w, wanted[w]);
  if (!caseFallback) return taken;
  for (size_t w = 0; w < wanted.size(); ++w) {
    if (!taken[w].empty()) continue;
    const auto same = folded.find(LowerAscii(wanted[w]));
    if (same == folded.end()) continue;
    for (const std::string& name : same->second)
      if (take(w, name)) break;
  }
  return taken;
}

void WriteEdited(const std::string& archive, const ArchiveEdit& edit, const std::string& temp,
                 EditCounts& counts) {
  ArchiveReader reader(archive);
  const std::vector<OldItem> items = ReadItems(reader);
  std::vector<std::string> names;
  std::vector<bool> drop(items.size(), false), candidate(items.size(), false);
  for (const OldItem& item : items) names.push_back(item.Name);

  if (!edit.Delete.empty()) {
    std::vector<std::string> fileNames;
    std::vector<size_t> fileItems;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].IsFile) {
        fileNames.push_back(items[i].Name);
        fileItems.push_back(i);
      }
    MemberSelection deleted(edit.Delete);
    const std::vector<bool> selected = deleted.SelectAmong(fileNames);
    // `selected` is parallel to fileNames, not to items; fileItems maps each position back.
    for (size_t n = 0; n < fileItems.size(); ++n) drop[fileItems[n]] = selected[n];
    const std::vector<std::string> unmatched = deleted.Unmatched();
    if (!unmatched.empty()) throw QbError("No item in " + archive + " matches '" + unmatched.front() + "'");
  }

  // Each file put in takes the place of the first item it takes; the others of that
  // name were stale copies of it and go.
  for (size_t i = 0; i < items.size(); ++i) candidate[i] = items[i].IsFile && !drop[i];
  std::vector<std::string> wanted;
  for (const PutFile& file : edit.Put) wanted.push_back(IndexItemName(file.ArchivedName));
  const std::vector<std::vector<size_t>> taken = MatchNames(names, candidate, wanted, edit.CaseFallback);
  std::map<size_t, size_t> replaceAt;  // item index -> file index
  std::vector<bool> added(edit.Put.size(), true);
  for (size_t f = 0; f < edit.Put.size(); ++f) {
    if (taken[f].empty()) continue;
    replaceAt[taken[f].front()] = f;
    added[f] = false;
    // If a file takes items 2 and 5, it is written at 2 and item 5 is dropped, which also counts
    // it under Deleted.
    for (size_t k = 1; k < taken[f].size(); ++k) drop[taken[f][k]] = true;
  }

  if (edit.OnNames) {
    std::vector<NameToWrite> result;
    // This order must match the writing loops below: surviving file items in archive order, then
    // the added files.
    for (size_t i = 0; i < items.size(); ++i) {
      if (drop[i] || !items[i].IsFile) continue;
      const auto replacement = replaceAt.find(i);
      if (replacement == replaceAt.end())
        result.push_back({items[i].Name, "", false});
      else
        result.push_back(
            {wanted[replacement->second], os::DisplayPath(edit.Put[replacement->second].Source)});
    }
    for (size_t f = 0; f < edit.Put.size(); ++f)
      if (added[f]) result.push_back({wanted[f], os::DisplayPath(edit.Put[f].Source)});
    edit.OnNames(result);
  }

  // The head is written before the items and holds their number, so it is counted up front. Five
  // items with one dropped, one replaced and one file added give 4 + 1 = 5; the pack info item is
  // not counted.
  size_t itemNum = 0;
  for (size_t i = 0; i < items.size(); ++i) itemNum += drop[i] ? 0 : 1;
  for (size_t f = 0; f < edit.Put.size(); ++f) itemNum += added[f] ? 1 : 0;
  if (itemNum > 0x7FFFFFFF) throw QbError("Too many items for one archive: " + archive);

  ArchiveWriter out(temp);
  out.SetFixedTime(edit.FixedTime);
  out.WriteArchiveHead(static_cast<int32_t>(kArchiveHeadSize), static_cast<int32_t>(itemNum), 1);
  out.WritePackInfoItem(PackInfoText(temp, edit.FixedTime));
  const auto put = [&](const PutFile& file, bool replaces) {
    // The callback runs before the file is read, so it may name a file whose packing then fails.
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

std::vector<PutFile> ChangedFiles(const std::string& archive, const std::string& directory,
                                  const TreeOptions& tree, TDateTime fixedTime) {
  ArchiveInfo info;
  if (ReadArchiveInfo(archive, info) != 0) throw QbError("Not an archive: " + archive);
  std::vector<std::string> names;
  for (const ArchiveItem& item : info.Files) names.push_back(IndexItemName(item.ArchivedName));
  const std::vector<TreeFile> files = ListTree(directory, "", archive, tree);
  std::vector<std::string> wanted;
  for (const TreeFile& file : files) wanted.push_back(IndexItemName(file.ArchivedName));
  const std::vector<std::vector<size_t>> taken =
      MatchNames(names, std::vector<bool>(names.size(), true), wanted, true);
  std::vector<PutFile> changed;
  for (size_t f = 0; f < files.size(); ++f) {
    const TreeFile& file = files[f];
    if (taken[f].empty()) {
      changed.push_back({file.Source, file.ArchivedName, kFolderPackFlag});
      continue;
    }
    // The lookups read the last item of a name; so does update.
    const ArchiveItem& item = info.Files[taken[f].back()];
    os::File source;
    int64_t size = -1;
    if (source.Open(file.Source, os::Access::Read, os::Share::ReadWrite, os::Disposition::OpenExisting))
      size = source.Size();
    TDateTime time = GetFileDateTime(file.Source, 1, fixedTime != 0);
    // A file newer than fixedTime compares as fixedTime, so it equals an item stored with that
    // time instead of counting as changed on every update.
    if (fixedTime != 0 && time > fixedTime) time = fixedTime;
    if (size != item.Size || time != item.FileTime)
      changed.push_back({file.Source, item.ArchivedName, item.Flag});
  }
  return changed;
}

}  // namespace qb

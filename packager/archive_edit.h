// Edits of an archive without repacking it, for the tool's add, delete and update: a new
// archive is written aside that copies every untouched item byte for byte (as the CRC
// list refresh does), compresses only the files put in, and then takes the old one's
// place in one step, so the archive is the old one or the whole new one at every moment.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "packager/pack_checks.h"
#include "packager/pack_tree.h"
#include "base/datetime.h"

namespace qb {

struct PutFile {
  std::string Source;
  std::string ArchivedName;
  std::string Flag;
};

struct ArchiveEdit {
  // Items whose index names (the archived name without "%AppPath%") MemberSelection
  // selects among them (SelectAmong: the case as written first) are left out. Every
  // pattern must select an item.
  std::vector<std::string> Delete;
  // Files put in: one replaces the first item of its index name where it stands, and
  // further items of that name go; only a file that no item has its exact name for takes
  // the items of a name that differs in case alone (CaseFallback), and never items that
  // another file takes. The others (and a second file of one name) are added at the end,
  // in this order.
  std::vector<PutFile> Put;
  // False when the caller has matched the files to items itself (ChangedFiles): a file
  // without an item of its exact name is added.
  bool CaseFallback = true;
  // Told the index names the new archive's file items will have, in order, before
  // anything is written (the new ones with their files' paths); may raise, and the
  // archive stays as it was.
  std::function<void(const std::vector<NameToWrite>& names)> OnNames;
  // Not 0: reproducible times, as PackOptions::FixedTime.
  TDateTime FixedTime = 0;
  // Told of each file put in, as it is written.
  std::function<void(const PutFile& file, bool replaces)> OnPut;
};

struct EditCounts {
  size_t Copied = 0, Replaced = 0, Added = 0, Deleted = 0;
};

// Applies `edit` to `archive` (an archive with its header at offset 0). 0 when the new
// archive stands in place, -1 when it could not be put there (the old one then stays
// whole). Raises QbError, the archive untouched, for a damaged archive, a file that
// cannot be read, and a delete pattern that selects nothing.
int EditArchive(const std::string& archive, const ArchiveEdit& edit, EditCounts& counts);

// The files of the tree below `directory` that `update` would put into `archive`: those
// without an item of their name, and those whose size or time (GetFileDateTime, as UTC
// and at most `fixedTime` when that is not 0) differs from their item's. A file's item is
// the one of its exact name, or, when none has it, one whose name differs only in case
// that no other file has exactly: twins such as "index.html" and "Index.html" keep an item
// each. A replaced item keeps its name and flag; a new one gets the folder packing's flag.
// Put them in with CaseFallback false.
std::vector<PutFile> ChangedFiles(const std::string& archive, const std::string& directory,
                                  const TreeOptions& tree, TDateTime fixedTime);

}  // namespace qb

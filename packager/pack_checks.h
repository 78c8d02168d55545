// What the tool checks before it writes an archive, so that nothing is cut or lost
// unnoticed: the lines of a packing list, and the names Windows would stumble over when
// the archive is unpacked there.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qb {

// The most an archived name holds (TFileItemInfo's field): the library cuts what is longer.
constexpr size_t kMaxArchivedName = 256;

// One file line of a packing list.
struct ListFile {
  size_t Line = 0;  // 1-based, blank and comment lines counted
  std::string Source;
  std::string ArchivedName;
};

// The file lines of `listText`, read as packing reads them. Raises QbError, the message
// starting with `where(line)` (as "line 12 of files.lst"), for the first line packing
// would fail on (no item type, no source file), a source that is no regular file, and an
// archived name longer than kMaxArchivedName.
std::vector<ListFile> CheckPackList(const std::string& listText,
                                    const std::function<std::string(size_t)>& where);

// An archived name about to be written.
struct NameToWrite {
  std::string IndexName;  // as list shows it: "\" between folders, no "%AppPath%"
  std::string Where;      // where it comes from, for the message (a source path, a list line); may be empty
  bool New = true;        // false: an item the archive keeps, only compared with the new ones
};

// One message per problem, in order: each new name that Windows cannot hold (one of its
// folder or file names is a device name, holds ":" or one of < > " | ? *, or ends in a dot
// or blank), and each pair of names, at least one new, that differ only in case: Windows
// takes them for one file, and the later replaces the earlier.
std::vector<std::string> WindowsNameProblems(const std::vector<NameToWrite>& names);

}  // namespace qb

// What an archive holds, read without unpacking anything: its header, its pack
// information, its file items and where the chain of items ends. For the tool's list,
// info, test and edits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/format.h"

namespace qb {

struct ArchiveItem {
  std::string ArchivedName, Flag;
  TDateTime FileTime = 0;
  int64_t Size = 0;        // the data block's length word (the block is not read)
  int64_t Compressed = 0;  // the data block's length
  int64_t Offset = 0;      // the item's first byte
  int64_t DataOffset = 0;  // the data block's first byte
};

struct ArchiveInfo {
  TArchiveHead Head;
  int64_t Size = 0;
  bool HasPackInfo = false;  // a pack-information item with a block among the leading items
  TPackInfo PackInfo;
  int64_t PackInfoOffset = -1;
  // The items after the leading ones that the chain holds, up to the header's FItemNum,
  // and the offset where the walk stopped.
  int64_t ItemsFound = 0;
  int64_t ChainEnd = 0;
  std::vector<ArchiveItem> Files;
  // The chain ends (at the end of the file) before the header's item count. Packing from
  // a list counts blank and comment lines too, so such an archive can be whole.
  bool ChainShort() const { return ItemsFound < Head.FItemNum; }
};

// Reads `path` as unpacking does (the header at offset 0, or in the last 44 bytes for a
// ".exe" name). 0 with `info` set; 4 no archive; 3 a ".exe" header pointing outside the
// file; -1 no such file. Raises QbError for a chain of items that is cut or damaged and
// for a damaged description or pack-information block.
int ReadArchiveInfo(const std::string& path, ArchiveInfo& info);

}  // namespace qb

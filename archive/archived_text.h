// Unit ZipU, archived texts: the archive index and texts read straight out of an archive.
#pragma once
#include <cstdint>
#include <string>

#include "archive/reader.h"

namespace qb {

// The name an index line shows: Srcfilename with every "%AppPath%" removed (any case),
// then one leading backslash.
std::string IndexItemName(const TFileItemInfo& info);
std::string IndexItemName(const std::string& archivedName);

// 0 with `index` set; 4 no archive (the ".exe" form included); -1 missing file.
int GetArchiveIndex(const std::string& archiveName, const std::string& separator, std::string& index);
// 0 with `text` set to the last item whose index line contains `itemName` (left as it was
// when none does); 4 and -1 as GetArchiveIndex.
int ReadArchivedText(const std::string& archiveName, const std::string& itemName, std::string& text);
// The whole data block of the item at `itemPos` (dataLen bytes at dataPos), read through
// the item's header so that an error names the item; raises "Too little memory to hold
// the text of 'NAME'" when this process cannot hold it.
std::string ReadItemText(ArchiveReader& reader, const std::string& name, int64_t itemPos, int64_t dataPos,
                         int64_t dataLen);
// Lookups in the archive application path + DataFileName: 0 found, -1 text not readable,
// missing or empty, -2 key (or section) missing or value empty.
int FunGetScanErr(const std::string& itemName, const std::string& key, std::string& value);
int FunGetTxtInfo(const std::string& itemName, const std::string& section, const std::string& key,
                  std::string& value);

}  // namespace qb

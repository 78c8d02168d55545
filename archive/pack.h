// Unit ZipU, packing: a packing list, an INI "FileList" section or a folder becomes a new
// archive, built in a temporary file and then put in the target's place.
#pragma once
#include <string>
#include <vector>

namespace qb {

// 0 when the new archive stands at `target`; non-zero when it could not be put there
// (the previous archive then stays whole). Raises QbError for a bad list line, an
// unreadable source file or a zlib error, with the target untouched.
int iZipFileS(const std::string& listText, const std::string& target);
// Packs the values of the "FileList" section of `iniFile` in file order.
int ZipFileList(const std::string& iniFile, const std::string& target);
// Packs every file lying directly in `directory` with the flag "1011000000000011".
int ZipDirectory(const std::string& directory, const std::string& target);

}  // namespace qb

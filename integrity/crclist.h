// The CRC list "~Crc.Zm~" inside the archive: its check against the installed files and
// its refresh.
#pragma once
#include <string>
#include <vector>

namespace qb {

// -1 when the archive holds no readable, non-empty list; else the number of lines marked
// "=!" (files missing or changed).
int iCheckCrcFile(const std::string& fileDir, const std::string& arcName, bool forceLog);
// The same, also giving the lines marked "=!" in list order (empty for -1 and 0).
int iCheckCrcFile(const std::string& fileDir, const std::string& arcName, bool forceLog,
                  std::vector<std::string>& mismatches);
// The check's pass over a list text: each entry of a "[filelist]" section whose file below
// `fileDir` is missing or changed is marked "=!". Gives every line that holds "=!" then,
// in list order, lines that held it before included.
std::vector<std::string> MarkMismatches(const std::string& fileDir, const std::string& listText);
// -1 when the archive is missing or its list cannot be read; else 0 when the refreshed
// archive stands in place, non-zero when it could not be put there.
int iRefreshCrcFile(const std::string& arcFile);

}  // namespace qb

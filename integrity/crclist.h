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

// The name the list gives `file` for the archive `arcFile`: its path relative to the
// archive's folder, "\" between folders, as the check appends it to that folder. Raises
// QbError when the file does not lie below that folder.
std::string CrcListName(const std::string& arcFile, const std::string& file);
// Records `files` (paths of installed files) with their current digests in the archive's
// list: an entry of the same name (ASCII case ignored) is replaced where it stands, a new
// one goes to the end of the first "[filelist]" section, and an archive without a list (or
// without that section) gets one. The archive is then rebuilt around the new list as the
// refresh rebuilds it. 0 when it stands in place, non-zero when it could not be put there.
// Raises QbError for a missing file, one outside the archive's folder, or a damaged archive.
int iAddCrcFiles(const std::string& arcFile, const std::vector<std::string>& files);

}  // namespace qb

/*
 * Looks the file up as a directory entry and converts one of its three stamps; a failed conversion
 * or an unknown kind gives 0 too.
 */
#include "archive/filetime.h"

namespace qb {

TDateTime GetFileDateTime(const std::string& fileName, int kind, bool asUtc) {
  os::DirSearch search;
  os::DirEntry entry;
  if (!search.First(fileName, entry)) return 0;
  os::FileTime stamp = 0;
  switch (kind) {
    case 0:
      stamp = entry.Creation;
      break;
    case 1:
      stamp = entry.LastWrite;
      break;
    case 2:
      stamp = entry.LastAccess;
      break;
    default:
      return 0;
  }
  TDateTime value = 0;
  // Treating the stamp as already local skips the time zone shift.
  const bool converted = asUtc ? LocalFileTimeToDateTime(stamp, value) : FileTimeToDateTime(stamp, value);
  return converted ? value : 0;
}

}  // namespace qb

// Unit ZipU, unpacking: writes an archive's files where their archived names say, restores
// their last-write times and registers flagged components.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "archive/format.h"

namespace qb {

// 0 finished; 4 no archive; 3 an ".exe" archive whose header points outside the file.
// Raises QbError for everything else that goes wrong.
int FunGetFiles(const std::string& archiveName, const std::string& rootDir,
                const ProgressCallback& progress = {});

// What became of one file item, for callers that report each one.
struct UnpackedItem {
  std::string ArchivedName;
  std::string Target;
  bool Written = false;     // false: an existing file was kept, or it could not be saved
  bool Registered = false;  // registration was attempted
};

// -1 when the archive is missing (a bare name means a file in the application path),
// else FunGetFiles.
int UnpackArchiveFile(const std::string& rootDir, const std::string& archiveName);

}  // namespace qb

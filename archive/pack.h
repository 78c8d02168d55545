// Unit ZipU, packing: a packing list, an INI "FileList" section or a folder becomes a new
// archive, built in a temporary file and then put in the target's place.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/datetime.h"

namespace qb {

// 0 when the new archive stands at `target`; non-zero when it could not be put there
// (the previous archive then stays whole). Raises QbError for a bad list line, an
// unreadable source file or a zlib error, with the target untouched.
int iZipFileS(const std::string& listText, const std::string& target);
// Packs the values of the "FileList" section of `iniFile` in file order.
int ZipFileList(const std::string& iniFile, const std::string& target);
// Packs every file lying directly in `directory` with the flag "1011000000000011".
int ZipDirectory(const std::string& directory, const std::string& target);

// One file about to be packed, for callers that report each one.
struct PackedItem {
  std::string Source;
  std::string ArchivedName;
};

// What a caller other than the host (the command-line tool) may ask of a packing run;
// the defaults pack exactly as the overloads above.
struct PackOptions {
  // Told before each file is packed.
  std::function<void(const PackedItem& item)> OnItem;
  // Bytes of the source files compressed so far, of the total of every file the list
  // names (measured before packing starts, only when this is set).
  std::function<void(int64_t done, int64_t total)> OnBytes;
  // Threads that compress files ahead of the writer; 1 packs on the calling thread alone.
  // The archive's bytes and the log lines are the same for every number.
  unsigned Threads = 1;
  // With more than one thread: the compressed blocks that may wait for the writer, in
  // bytes; a file whose block could be larger is streamed by the writer. Tests lower it.
  uint64_t PoolMemory = 64 * 1024 * 1024;
  // Not 0: a reproducible archive (ArchiveWriter::SetFixedTime, PackInfoText): the same
  // files give the same bytes on any machine, in any folder, at any time.
  TDateTime FixedTime = 0;
};

int iZipFileS(const std::string& listText, const std::string& target, const PackOptions& options);
int ZipFileList(const std::string& iniFile, const std::string& target, const PackOptions& options);
int ZipDirectory(const std::string& directory, const std::string& target, const PackOptions& options);

}  // namespace qb

// Reading an archive's items for list and test, through the library's reader and walk.
#pragma once
#include <cstdint>
#include <string>

#include "archive/reader.h"

namespace quenby {

// Opens `path` as unpacking does: the header at offset 0, or in the last 44 bytes for a
// ".exe" name. Raises Failure for a missing file or one that is no archive.
qb::TArchiveHead OpenArchive(qb::ArchiveReader& reader, const std::string& path);

// "yyyy-mm-dd hh:nn:ss"; "-" for 0 (no time was stored), "?" for a value no calendar shows.
std::string TimeText(qb::TDateTime value);

}  // namespace quenby

// Reading an archive's items for list, test, cat and get, through the library's reader
// and walk.
#pragma once
#include <cstdint>
#include <string>

#include "archive/reader.h"
#include "tools/quenby/args.h"

namespace quenby {

// Opens `path` as unpacking does: the header at offset 0, or in the last 44 bytes for a
// ".exe" name. Raises Failure for a missing file or one that is no archive.
qb::TArchiveHead OpenArchive(qb::ArchiveReader& reader, const std::string& path);

// The item cat and get read: true with `text` the content of the item whose whole name
// is `name` (qb::ReadArchivedItem). When no item has that name, --exact raises Failure;
// without it a warning names the item the library's lookup takes instead (the last whose
// index line contains `name`) and the result is false, for the caller to run that
// lookup; Failure when it finds none either.
bool ReadWholeName(const Args& args, const std::string& archive, const std::string& name, std::string& text);

// "yyyy-mm-dd hh:nn:ss"; "-" for 0 (no time was stored), "?" for a value no calendar shows.
std::string TimeText(qb::TDateTime value);

}  // namespace quenby

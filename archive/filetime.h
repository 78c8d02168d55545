// File times as the archive records them.
#pragma once
#include <string>

#include "base/datetime.h"

namespace qb {

// Kind 0 creation, 1 last write, 2 last access; local time at DOS (2-second) resolution;
// 0 when the file isn't found. With `asUtc` the UTC calendar time in the same form, for
// reproducible archives: the same on every machine, whatever its time zone.
TDateTime GetFileDateTime(const std::string& fileName, int kind, bool asUtc = false);

}  // namespace qb

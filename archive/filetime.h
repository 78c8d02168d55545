// File times as the archive records them.
#pragma once
#include <string>

#include "base/datetime.h"

namespace qb {

// Kind 0 creation, 1 last write, 2 last access; local time at DOS (2-second) resolution;
// 0 when the file isn't found.
TDateTime GetFileDateTime(const std::string& fileName, int kind);

}  // namespace qb

// The fixed time of a reproducible archive (SOURCE_DATE_EPOCH, or a time given by hand).
#pragma once
#include <cstdint>
#include <string>

#include "base/datetime.h"

namespace qb {

// Seconds since 1970-01-01 00:00 UTC as a date-time of that UTC calendar time, at the
// 2-second steps of file times, so the value does not depend on the machine's time zone.
// False outside the years 1980 to 2107, which file items cannot hold.
bool EpochToDateTime(int64_t seconds, TDateTime& value);

// "@SECONDS" (as SOURCE_DATE_EPOCH), "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" (that calendar
// time as it stands). Raises QbError naming the text for anything else.
TDateTime ParseFixedTime(const std::string& text);

// SOURCE_DATE_EPOCH: a whole number of seconds (a "-" allowed, as "date +%s" prints
// times before 1970), clamped into the years file items hold, 1980-01-01 00:00:00 to
// 2107-12-31 23:59:58 UTC, as build systems export 0 and the like. `clamped` then says
// so in a sentence; else it is emptied. Raises QbError naming the text for anything that
// is not such a number.
TDateTime ParseSourceDateEpoch(const std::string& text, std::string& clamped);

}  // namespace qb

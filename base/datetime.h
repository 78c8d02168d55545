// Desktop date-times: days since 30 December 1899 as a double, the fraction being the
// time of day. Conversions go through the platform's calendar services.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace qb {

using TDateTime = double;

TDateTime EncodeDateTime(const os::LocalTime& t);
// False when the value lies outside the years 1 to 9999.
bool DecodeDateTime(TDateTime value, os::LocalTime& t);
TDateTime NowDateTime();

// The runtime's FormatDateTime with the patterns the library uses:
// yyyy mm dd hh nn ss zzz; each "/" stands for `dateSeparator` and each ":" for
// `timeSeparator`, both as written unless given. Used for fixed-pattern texts.
std::string FormatFixed(const char* pattern, const os::LocalTime& t, const std::string& dateSeparator = "/",
                        const std::string& timeSeparator = ":");

// Date-time text with the user's short date and long time formats; the time of day is
// left out when the value has none (exactly midnight).
std::string DateTimeToText(TDateTime value);
// The same, or the value as a plain number where no calendar can show it (NaN, infinite,
// outside the years 1 to 9999), for texts that must not fail on a hostile archive.
std::string DateTimeOrNumberText(TDateTime value);

// Local file time -> DOS date-time -> TDateTime, as archive items store file times.
// False when the time cannot be expressed in the DOS form (years 1980 to 2107).
bool FileTimeToDateTime(os::FileTime utc, TDateTime& value);
// The same from a local file time.
bool LocalFileTimeToDateTime(os::FileTime local, TDateTime& value);
// TDateTime (local) -> DOS form -> UTC file time. False outside the DOS range.
bool DateTimeToFileTime(TDateTime value, os::FileTime& utc);

}  // namespace qb

/*
 * Turns a count of seconds or a written date into the date-time an archive item stores. Seconds
 * are first split into UTC calendar fields, while a written date fills those fields directly. Both
 * then go through CalendarToDateTime, so the same range and steps hold, and the two parsers turn
 * its false into a QbError. Only ParseSourceDateEpoch pulls an early or late time into range;
 * ParseFixedTime refuses it.
 */
#include "packager/fixed_time.h"

#include <cstdio>

#include "base/error.h"

namespace qb {
namespace {

constexpr int64_t kUnixEpochFileTime = 116444736000000000;  // 1970-01-01 in 100 ns since 1601
constexpr int64_t kTicksPerSecond = 10000000;

// In the DOS form's 2-second steps and years 1980 to 2107, as archive items store times.
bool CalendarToDateTime(const os::LocalTime& t, TDateTime& value) {
  os::FileTime ft = 0;
  return os::CalendarToFileTime(t, ft) && LocalFileTimeToDateTime(ft, value);
}

}  // namespace

bool EpochToDateTime(int64_t seconds, TDateTime& value) {
  // Bounding the count before multiplying keeps the sum within int64_t: 910692730085 is the
  // largest let through.
  if (seconds < 0 || seconds > (INT64_MAX - kUnixEpochFileTime) / kTicksPerSecond) return false;
  os::LocalTime t;
  if (!os::FileTimeToCalendar(static_cast<os::FileTime>(kUnixEpochFileTime + seconds * kTicksPerSecond), t))
    return false;
  return CalendarToDateTime(t, value);
}

TDateTime ParseSourceDateEpoch(const std::string& text, std::string& clamped) {
  constexpr int64_t kEarliest = 315532800;  // 1980-01-01 00:00:00 UTC
  constexpr int64_t kLatest = 4354819198;   // 2107-12-31 23:59:58 UTC
  clamped.clear();
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    throw QbError("Not a number of seconds since 1970-01-01 00:00:00 UTC: " + text);
  // Past 18 digits the number is far outside either end.
  int64_t seconds = digits.size() > 18 ? kLatest + 1 : std::stoll(digits);
  // A negative number of more than 18 digits is -4354819199 here, below kEarliest, so it is
  // clamped to 1980.
  if (negative) seconds = -seconds;
  if (seconds < kEarliest) {
    clamped = "SOURCE_DATE_EPOCH=" + text +
              " is before 1980-01-01 00:00:00 UTC, the earliest time an archive holds: that time is used";
    seconds = kEarliest;
  } else if (seconds > kLatest) {
    clamped = "SOURCE_DATE_EPOCH=" + text +
              " is after 2107-12-31 23:59:58 UTC, the latest time an archive holds: that time is used";
    seconds = kLatest;
  }
  TDateTime value = 0;
  if (!EpochToDateTime(seconds, value)) throw QbError("Not a time from 1980 to 2107: " + text);
  return value;
}

TDateTime ParseFixedTime(const std::string& text) {
  TDateTime value = 0;
  if (!text.empty() && text[0] == '@') {
    const std::string digits = text.substr(1);
    // Eighteen digits fit int64_t, so std::stoll cannot throw. A sign fails the digit test, which
    // refuses "@-5".
    if (!digits.empty() && digits.size() <= 18 &&
        digits.find_first_not_of("0123456789") == std::string::npos &&
        EpochToDateTime(std::stoll(digits), value))
      return value;
  } else {
    os::LocalTime t;
    char tail = 0;
    // The extra %c catches trailing text: "2024-05-06 07:08:09x" yields 7 and is refused. A date
    // alone yields 3, and the length test then turns away "2024-5-6".
    const int got = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.Year, &t.Month, &t.Day, &t.Hour,
                                &t.Minute, &t.Second, &tail);
    if ((got == 3 && text.size() == 10) || got == 6) {
      if (CalendarToDateTime(t, value)) return value;
    }
  }
  throw QbError("Not a time from 1980 to 2107 (\"@SECONDS\", \"YYYY-MM-DD\" or \"YYYY-MM-DD hh:mm:ss\"): " +
                text);
}

}  // namespace qb

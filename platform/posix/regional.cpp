// Linux has no per-user date and time pictures of the Windows kind. We use fixed ones:
// short date "M/d/yyyy" and long time "H:mm:ss". QUENBY_SHORTDATE and QUENBY_LONGTIME
// replace them with any Windows picture (d dd ddd dddd M MM MMM MMMM y yy yyyy h hh H HH
// m mm s ss t tt, text in single quotes), so odd regional settings can be tried out.
// The separators follow the picture: its first character that is not a picture letter.
#include <stdlib.h>
#include <time.h>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

const char* const kDefaultShortDate = "M/d/yyyy";
const char* const kDefaultLongTime = "H:mm:ss";

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

std::string Picture(const char* variable, const char* fallback) {
  const char* value = ::getenv(variable);
  return value && *value ? value : fallback;
}

bool IsPictureLetter(char c) {
  return c == 'd' || c == 'M' || c == 'y' || c == 'h' || c == 'H' || c == 'm' || c == 's' || c == 't';
}

std::string Number(int value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

int WeekDay(const LocalTime& t) {
  tm parts{};
  parts.tm_year = t.Year - 1900;
  parts.tm_mon = t.Month - 1;
  parts.tm_mday = t.Day;
  parts.tm_hour = 12;
  ::timegm(&parts);  // fills tm_wday
  return parts.tm_wday;
}

std::string Field(char letter, size_t count, const LocalTime& t) {
  switch (letter) {
    case 'd':
      if (count <= 2) return Number(t.Day, count);
      return count == 3 ? std::string(kDayNames[WeekDay(t)], 3) : kDayNames[WeekDay(t)];
    case 'M':
      if (count <= 2) return Number(t.Month, count);
      if (t.Month < 1 || t.Month > 12) return std::string();
      return count == 3 ? std::string(kMonthNames[t.Month - 1], 3) : kMonthNames[t.Month - 1];
    case 'y':
      return count <= 2 ? Number(t.Year % 100, count) : Number(t.Year, 4);
    case 'h':
      return Number(t.Hour % 12 == 0 ? 12 : t.Hour % 12, count > 2 ? 2 : count);
    case 'H':
      return Number(t.Hour, count > 2 ? 2 : count);
    case 'm':
      return Number(t.Minute, count > 2 ? 2 : count);
    case 's':
      return Number(t.Second, count > 2 ? 2 : count);
    default:  // 't'
      return std::string(t.Hour < 12 ? "AM" : "PM", count == 1 ? 1 : 2);
  }
}

std::string Format(const std::string& picture, const LocalTime& t) {
  std::string out;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {  // quoted text; '' inside stands for one quote
      for (++i; i < picture.size(); ++i) {
        if (picture[i] != '\'') {
          out += picture[i];
        } else if (i + 1 < picture.size() && picture[i + 1] == '\'') {
          out += '\'';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else if (IsPictureLetter(c)) {
      size_t run = 1;
      while (i + run < picture.size() && picture[i + run] == c) ++run;
      out += Field(c, run, t);
      i += run;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string Separator(const std::string& picture, const char* fallback) {
  bool quoted = false;
  for (char c : picture) {
    if (c == '\'')
      quoted = !quoted;
    else if (!quoted && !IsPictureLetter(c))
      return std::string(1, c);
  }
  return fallback;
}

}  // namespace

std::string DateSeparator() { return Separator(Picture("QUENBY_SHORTDATE", kDefaultShortDate), "/"); }

std::string TimeSeparator() { return Separator(Picture("QUENBY_LONGTIME", kDefaultLongTime), ":"); }

std::string FormatShortDate(const LocalTime& t) {
  return Format(Picture("QUENBY_SHORTDATE", kDefaultShortDate), t);
}

std::string FormatLongTime(const LocalTime& t) {
  return Format(Picture("QUENBY_LONGTIME", kDefaultLongTime), t);
}

}  // namespace qb::os

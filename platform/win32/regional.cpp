/*
 * Gives the user's date and time separators and formats a LocalTime by the user's regional
 * settings; each of these functions returns an empty text when the system call fails.
 */
#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

std::string LocaleText(LCTYPE item) {
  char buffer[128] = {};
  const int n = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, item, buffer, sizeof buffer);
  // n counts the terminator too, so the text is taken up to its first zero.
  return n > 0 ? std::string(buffer) : std::string();
}

}  // namespace

std::string DateSeparator() { return LocaleText(LOCALE_SDATE); }

std::string TimeSeparator() { return LocaleText(LOCALE_STIME); }

std::string FormatShortDate(const LocalTime& t) {
  const SYSTEMTIME st = win::ToSystemTime(t);
  char buffer[128] = {};
  const int n = ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer) : std::string();
}

std::string FormatLongTime(const LocalTime& t) {
  const SYSTEMTIME st = win::ToSystemTime(t);
  char buffer[128] = {};
  // Flags 0 and a null picture take the user's time format unchanged.
  const int n = ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer) : std::string();
}

}  // namespace qb::os

/*
 * Judges one name by its text alone, testing for a device first and reporting just the first fault
 * found.
 */
#include "base/windows_names.h"

#include "base/chars.h"
#include "base/strings.h"

namespace qb {

bool IsWindowsDeviceName(const std::string& name) {
  // "con .tar.gz" is cut at its first dot to "con ", loses the blank and becomes "CON"; without a
  // dot the whole name is kept.
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = UpperAscii(base);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::string WindowsNameFault(const std::string& name) {
  if (IsWindowsDeviceName(name)) return "is a device name";
  const size_t bad = FindFirstChar(name, ":<>\"|?*");
  if (bad != std::string::npos) return std::string("holds \"") + name[bad] + "\"";
  if (EndsWithChar(name, '.')) return "ends in a dot";
  if (EndsWithChar(name, ' ')) return "ends in a blank";
  return "";
}

}  // namespace qb

/*
 * Both lookups scan the text line by line and stop at the first match: one over a flat list of
 * lines, the other only below its section header.
 */
#include "archive/text_lookup.h"

#include "base/strings.h"

namespace qb {

std::string FindNameValue(const std::string& text, const std::string& key) {
  for (const std::string& line : SplitLines(text)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameTextAscii(line.substr(0, eq), key)) return Trim(line.substr(eq + 1));
  }
  return std::string();
}

bool FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string& value) {
  const std::string header = "[" + section + "]";
  bool inSection = false;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trim(raw);
    if (line.empty() || line == ";") continue;
    if (line.front() == '[' && line.back() == ']') {
      // A repeated header of the same section ends it too, so only the first such section is read.
      if (inSection) return false;  // the section ended without the key
      inSection = UpperAscii(line) == header;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    // Only the line's ends are trimmed, so "PATH =x" gives "PATH " and misses the key "PATH"; a
    // line without "=" counts as an empty name.
    const std::string name = eq == std::string::npos ? std::string() : UpperAscii(line.substr(0, eq));
    if (name != key) continue;
    value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
    return true;
  }
  return false;
}

}  // namespace qb

// The two lookups in an archived text, apart from reading the text out of the archive:
// a name=value line and a key of an INI-like section.
#pragma once
#include <string>

namespace qb {

// The value of the first line whose part before its first "=" equals `key` without regard
// to case (the part is not trimmed), trimmed; empty when no line matches.
std::string FindNameValue(const std::string& text, const std::string& key);

// The key `key` in the first section headed "[" + `section` + "]" (header and key names
// compared in capitals, both given in capitals). True with `value` set, trimmed and maybe
// empty, when the key stands in that section; false, `value` untouched, when it does not.
// Blank lines and lines that are just ";" are skipped; the next header ends the search.
bool FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string& value);

}  // namespace qb

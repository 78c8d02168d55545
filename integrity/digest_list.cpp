/*
 * Formats a CRC as fixed-width hexadecimal text and parses one line of a digest list, setting the
 * outputs only when the line is accepted.
 */
#include "integrity/digest_list.h"

#include <cstdio>

namespace qb {

std::string CrcStd(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

bool ParseDigestLine(const std::string& line, uint32_t& crc, std::string& file) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  const size_t digits = text.find_first_not_of("0123456789abcdefABCDEF");
  if (digits == std::string::npos || digits > 8 || (text[digits] != ' ' && text[digits] != '\t'))
    return false;
  size_t name = text.find_first_not_of(" \t", digits);
  if (name != std::string::npos && text[name] == '*') ++name;
  if (name == std::string::npos || name >= text.size()) return false;
  // stoul would throw on an empty string, hence the separate zero; the limit of eight digits keeps
  // the value within 32 bits.
  crc = digits == 0 ? 0 : static_cast<uint32_t>(std::stoul(text.substr(0, digits), nullptr, 16));
  file = text.substr(name);
  return true;
}

}  // namespace qb

/*
 * Copies text between C buffers and std::string without conversion; null reads as empty, and
 * writing needs room for the terminator.
 */
#include <cstring>

#include "platform/platform.h"

namespace qb::os {

std::string ReadHostText(const char* text, const char*) { return text != nullptr ? text : ""; }

void WriteHostText(char* buffer, const std::string& text, const char*) {
  const size_t length = std::strlen(text.c_str());
  std::memcpy(buffer, text.c_str(), length + 1);
}

}  // namespace qb::os

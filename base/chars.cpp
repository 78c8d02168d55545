/*
 * Scans strings by whole characters, stepping by CharLength, so that a second byte is never
 * compared as a character of its own.
 */
#include "base/chars.h"

#include <cstring>

#include "platform/platform.h"

namespace qb {

size_t CharLength(const std::string& s, size_t i) {
  return i + 1 < s.size() && os::IsLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
}

size_t FindFirstChar(const std::string& s, const char* set, size_t from) {
  // strchr also finds the terminator of `set`, so a zero byte in `s` has to be ruled out.
  for (size_t i = from; i < s.size(); i += CharLength(s, i))
    if (std::strchr(set, s[i]) != nullptr && s[i] != '\0') return i;
  return std::string::npos;
}

size_t FindLastChar(const std::string& s, const char* set) {
  size_t last = std::string::npos;
  for (size_t i = FindFirstChar(s, set); i != std::string::npos; i = FindFirstChar(s, set, i + 1)) last = i;
  return last;
}

size_t FindText(const std::string& s, const std::string& needle, size_t from) {
  for (size_t i = from; i + needle.size() <= s.size(); i += CharLength(s, i))
    if (s.compare(i, needle.size(), needle) == 0) return i;
  return std::string::npos;
}

bool EndsWithChar(const std::string& s, char c) {
  size_t last = std::string::npos;
  // Walks from the front because the last byte alone does not tell whether a lead byte precedes
  // it.
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) last = i;
  return last != std::string::npos && last + 1 == s.size() && s[last] == c;
}

}  // namespace qb

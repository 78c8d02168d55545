// Characters of the ANSI code page: one byte, or two where the first is a lead byte of a
// double-byte code page (936: 0x81 to 0xFE). A second byte may be "\" (淺 is 9C 5C), so
// every scan for "\", "/", ":" or "^" in a path or name, and every search for a name,
// goes character by character.
#pragma once
#include <cstddef>
#include <string>

namespace qb {

// Bytes of the character that starts at `i`: 2 for a lead byte with a byte after it, else 1.
size_t CharLength(const std::string& s, size_t i);
// The first character at or after `from` (a character's start) that is one of the
// single-byte characters of `set`; npos when there is none.
size_t FindFirstChar(const std::string& s, const char* set, size_t from = 0);
// The last such character; npos when there is none.
size_t FindLastChar(const std::string& s, const char* set);
// The first place at or after `from` (a character's start) where `needle` starts at a
// character, not at the second byte of a double-byte one; npos when there is none.
size_t FindText(const std::string& s, const std::string& needle, size_t from = 0);
// The last character of `s` is `c`, not the second byte of a double-byte one.
bool EndsWithChar(const std::string& s, char c);

}  // namespace qb

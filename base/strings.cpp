/*
 * Trims, splits, replaces, changes case and parses integers in byte text. The case functions and
 * the replacing loop advance by CharLength, so the second byte of a double-byte character is
 * neither changed nor taken for the start of a match; trimming and line splitting go byte by byte.
 * The integer readers share ParseInteger, which reports failure by its result; StrToInt and
 * StrToInt64 turn that into a ConvertError.
 */
#include "base/strings.h"

#include <cstring>
#include <limits>

#include "base/chars.h"
#include "base/error.h"

namespace qb {
namespace {

// Without the cast, bytes from 128 up would be negative where char is signed, and trimmed as
// blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerChar(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The runtime's Val for integers of `bits` bits: decimal within the signed range, or
// hexadecimal of at most `bits` bits taken as the two's-complement pattern ("$FFFFFFFF" is -1).
bool ParseInteger(const std::string& s, int bits, int64_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or hexadecimal mark with no digit after it is refused, and so is text that is empty or
  // all blanks.
  if (i == s.size()) return false;

  // Shifting a 64-bit value by 64 would be undefined, hence the separate case.
  const uint64_t limit = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << bits) - 1;
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const int digit = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (digit < 0) return false;
    const unsigned base = hex ? 16 : 10;
    // Asks whether magnitude * base + digit would pass the limit, without computing it. For 32
    // bits, 429496729 followed by 5 just fits 4294967295; followed by 6, the bound drops to
    // 429496728 and the text is refused.
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
  }

  if (hex) {
    // The digits are a bit pattern of the target width; the sign negates that pattern.
    const uint64_t pattern = negative ? 0 - magnitude : magnitude;
    // Going through int32_t extends the sign: at 32 bits "$80000000" gives -2147483648.
    value = bits == 64 ? static_cast<int64_t>(pattern) : static_cast<int32_t>(static_cast<uint32_t>(pattern));
    return true;
  }
  const uint64_t signBit = uint64_t(1) << (bits - 1);
  // The negative side reaches one further: at 32 bits "-2147483648" passes and "2147483648" does
  // not.
  if (negative ? magnitude > signBit : magnitude >= signBit) return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

[[noreturn]] void RaiseNotInteger(const std::string& s) {
  throw ConvertError("'" + s + "' is not a valid integer value");
}

// A match starts at a character, never at the second byte of a double-byte one.
std::string ReplaceChars(const std::string& s, const std::string& from, const std::string& to, bool noCase) {
  if (from.empty()) return s;
  // Case folding keeps every byte's position, so an index into hay is valid in s, from which
  // unmatched text is copied with its own case.
  const std::string hay = noCase ? LowerAscii(s) : s;
  const std::string needle = noCase ? LowerAscii(from) : from;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (hay.compare(i, needle.size(), needle) == 0) {
      // The text put in is not searched again, so replacing "a" by "aa" ends.
      out += to;
      i += needle.size();
    } else {
      const size_t length = CharLength(s, i);
      out.append(s, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string TrimLeft(const std::string& s) {
  size_t begin = 0;
  while (begin < s.size() && IsTrimmed(s[begin])) ++begin;
  return s.substr(begin);
}

std::string TrimRight(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && IsTrimmed(s[end - 1])) --end;
  return s.substr(0, end);
}

// The second byte of a double-byte character is no letter, whatever its value.
std::string UpperAscii(std::string s) {
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) s[i] = UpperChar(s[i]);
  return s;
}

std::string LowerAscii(std::string s) {
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) s[i] = LowerChar(s[i]);
  return s;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
  return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back(text.substr(start, end - start));
    // CR LF counts as one break: "a\r\n\r\nb" gives "a", "" and "b".
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ReplaceAllNoCase(const std::string& s, const std::string& from, const std::string& to) {
  return ReplaceChars(s, from, to, true);
}

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  return ReplaceChars(s, from, to, false);
}

int32_t StrToInt(const std::string& s) {
  int32_t value = 0;
  if (!TryStrToInt(s, value)) RaiseNotInteger(s);
  return value;
}

int64_t StrToInt64(const std::string& s) {
  int64_t value = 0;
  if (!ParseInteger(s, 64, value)) RaiseNotInteger(s);
  return value;
}

bool TryStrToInt(const std::string& s, int32_t& value) {
  int64_t wide = 0;
  // On failure value keeps what it had; on success wide lies in the 32-bit range, so the cast
  // loses nothing.
  if (!ParseInteger(s, 32, wide)) return false;
  value = static_cast<int32_t>(wide);
  return true;
}

std::string FieldText(const char* field, size_t size) {
  // The search stops at size, so a full field needs no closing zero.
  const void* zero = std::memchr(field, 0, size);
  return std::string(field, zero ? static_cast<const char*>(zero) - field : size);
}

}  // namespace qb

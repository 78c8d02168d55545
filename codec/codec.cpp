#include "codec/codec.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "base/error.h"
#include "base/strings.h"
#include "platform/platform.h"

namespace qb {
namespace {

// A fresh generator per draw, seeded from the clock: the key must not be predictable
// from earlier keys, and no generator state is shared between threads.
int DrawFromClock(int low, int high) {
  uint64_t seed = os::PerfCounter();
  if (seed == 0) seed = os::TickCount();
  std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
  std::mt19937 generator(sequence);
  return std::uniform_int_distribution<int>(low, high)(generator);
}

// Every blank separates two words, so "1  2" has an empty word in the middle and a
// trailing blank leaves an empty last word.
std::vector<std::string> Words(const std::string& numbers) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    const size_t blank = numbers.find(' ', start);
    if (blank == std::string::npos) break;
    words.push_back(numbers.substr(start, blank - start));
    start = blank + 1;
  }
  words.push_back(numbers.substr(start));
  return words;
}

int32_t WordValue(const std::string& word) {
  int32_t value = 0;
  if (!TryStrToInt(word, value)) throw ConvertError("'" + word + "' is not a valid integer value");
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string ScrambleText(const std::string& text) {
  const int digits = DrawFromClock(1, 2);
  const int key = DrawFromClock(1, digits == 1 ? 9 : 99);
  return std::to_string(key) + " " + ScrambleWithKey(key, text);
}

std::string ScrambleWithKey(int key, const std::string& text) {
  std::string numbers;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0) numbers += ' ';
    numbers += std::to_string(static_cast<unsigned char>(text[i]) ^ key);
  }
  return numbers;
}

std::string UnscrambleText(const std::string& scrambled) {
  const std::string trimmed = Trim(scrambled);
  if (trimmed.empty()) return "";
  // Without a blank the form holds only its key: that is the scrambled empty text.
  const size_t blank = trimmed.find(' ');
  if (blank == std::string::npos) return "";
  int32_t key = 0;
  if (!TryStrToInt(trimmed.substr(0, blank), key)) key = 0;
  return UnscrambleWithKey(key, trimmed.substr(blank + 1));
}

std::string UnscrambleWithKey(int key, const std::string& numbers) {
  std::string text;
  if (numbers.empty()) return text;
  for (const std::string& word : Words(numbers)) {
    const uint32_t combined = static_cast<uint32_t>(WordValue(word)) ^ static_cast<uint32_t>(key);
    text += static_cast<char>(combined & 0xFF);
  }
  return text;
}

std::string ScrambledToHex(const std::string& scrambled) {
  std::string hex;
  for (const std::string& word : Words(scrambled)) {
    // A negative number is written as its 32-bit two's complement, as the runtime does.
    const uint32_t value = static_cast<uint32_t>(WordValue(word));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(value));
    hex += digits;
  }
  return hex;
}

std::string HexToScrambled(const std::string& hex) {
  std::string scrambled;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0)
      throw ConvertError("'" + hex.substr(i, 2) + "' is not a valid hexadecimal value");
    scrambled += std::to_string(high * 16 + low);
    scrambled += ' ';
  }
  return Trim(scrambled);
}

}  // namespace qb

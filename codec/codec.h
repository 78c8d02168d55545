// The string scrambling codec: each byte exclusive-or a random key of 1 to 99, written as
// blank-separated decimal numbers with the key first, or as two hex digits per number.
//
// Numbers are read as the runtime's StrToInt reads them (an optional sign, "$" or "0x" for
// hexadecimal); a word that is no such number, the empty word between two blanks included,
// raises ConvertError "'<word>' is not a valid integer value". No call keeps any state.
#pragma once
#include <string>

namespace qb {

// "<key> <numbers>" with a fresh key from the clock; the empty text gives "<key> ".
std::string ScrambleText(const std::string& text);
// Blanks and control characters around the form are ignored. A key that is no number
// reads as 0; a form without a blank is a key alone and gives the empty text.
std::string UnscrambleText(const std::string& scrambled);
// Two upper-case hex digits per number (more for numbers above 255). Raises on every
// empty word, so "" and the scrambled empty text "<key> " raise too.
std::string ScrambledToHex(const std::string& scrambled);
// Pairs of hex digits of either case back to blank-separated numbers; a last single
// character is ignored. Raises ConvertError "'<pair>' is not a valid hexadecimal value".
std::string HexToScrambled(const std::string& hex);
// Each byte exclusive-or `key` in decimal, blank-separated; "" for the empty text.
std::string ScrambleWithKey(int key, const std::string& text);
// Each number exclusive-or `key`, its low 8 bits as one byte; "" for "".
std::string UnscrambleWithKey(int key, const std::string& numbers);

}  // namespace qb

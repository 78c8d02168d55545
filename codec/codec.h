// The string scrambling codec: each byte exclusive-or a random key of 1 to 99, written as
// blank-separated decimal numbers with the key first, or as two hex digits per number.
#pragma once
#include <string>

namespace qb {

std::string ScrambleText(const std::string& text);
std::string UnscrambleText(const std::string& scrambled);
std::string ScrambledToHex(const std::string& scrambled);
std::string HexToScrambled(const std::string& hex);
std::string ScrambleWithKey(int key, const std::string& text);
std::string UnscrambleWithKey(int key, const std::string& numbers);

}  // namespace qb

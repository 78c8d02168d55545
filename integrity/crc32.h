// Unit Crc32: CRC-32 digests (reflected polynomial 0xEDB88320).
#pragma once
#include <cstdint>
#include <string>

namespace qb {

// The standard CRC-32 of the file's content; 0 when it cannot be opened.
uint32_t GetFileCrc32(const std::string& fileName);
// The register started at `start` as given (not inverted), inverted at the end, as eight
// hexadecimal digits.
std::string GetStrCrcHex(const std::string& text, uint32_t start);
// At least six hexadecimal digits; empty when the CRC is 0.
std::string GetFileCrcHex(const std::string& fileName);

}  // namespace qb

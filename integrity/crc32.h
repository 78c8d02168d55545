// Unit Crc32: CRC-32 digests (reflected polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qb {

// The constant table that defines every digest here: entry n is the register after eight
// reflected shift steps of n.
extern const uint32_t kCrc32Table[256];
// The per-byte step over `size` bytes: reg := table[(reg ^ byte) & 0xFF] ^ (reg >> 8).
uint32_t Crc32Step(uint32_t reg, const void* data, size_t size);

// The CRC-32 of A followed by B from A's, B's and B's length (any length).
uint32_t Crc32Combine(uint32_t first, uint32_t second, int64_t secondLength);

// The standard CRC-32 of the file's content, a large file read in pieces on several
// threads at once; false, `crc` untouched, when the file cannot be opened or read to
// its end.
bool TryGetFileCrc32(const std::string& fileName, uint32_t& crc);
// The same, 0 when the file cannot be opened or read to its end.
uint32_t GetFileCrc32(const std::string& fileName);
// The register started at `start` as given (not inverted), inverted at the end, as eight
// hexadecimal digits.
std::string GetStrCrcHex(const std::string& text, uint32_t start);
// At least six hexadecimal digits; empty when the CRC is 0. The name ends at its first zero.
std::string GetFileCrcHex(const std::string& fileName);
// The text GetFileCrcHex gives for a digest.
std::string CrcHex(uint32_t crc);

}  // namespace qb

// Lists of file digests as CRC-32 tools print them, for the tool's crc -c.
#pragma once
#include <cstdint>
#include <string>

namespace qb {

// The standard form of a digest: eight lower-case hexadecimal digits.
std::string CrcStd(uint32_t crc);

// One line "DIGEST<blank or tab>FILE" (a "*" before FILE, the binary mark of other tools,
// is dropped): DIGEST is 1 to 8 hexadecimal digits of either case, or nothing for the CRC
// 0 of code 10's form (the line then begins with its blank). False for a line of another
// form; blank lines are none.
bool ParseDigestLine(const std::string& line, uint32_t& crc, std::string& file);

}  // namespace qb

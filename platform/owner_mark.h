// The text of an owner mark (OwnerMark), shared by the systems' bodies: "host4" + "pid",
// both hexadecimal, "-", the start digest as eight hexadecimal digits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qb::os::owner {

struct MarkParts {
  uint32_t Host = 0;  // 16 bits of the machine's name
  uint64_t Pid = 0;
  uint32_t Start = 0;  // a digest of the process's start
};

// FNV-1a, for the machine's name and the start digests.
uint32_t Digest(const void* data, size_t size);
inline uint32_t Digest(const std::string& text) { return Digest(text.data(), text.size()); }

std::string FormatMark(const MarkParts& parts);
// False for anything that is no mark (a process id of 0 included).
bool ParseMark(const std::string& mark, MarkParts& parts);

}  // namespace qb::os::owner

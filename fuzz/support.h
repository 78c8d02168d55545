// What the fuzz targets share: a folder of this fuzzing process for the files an input
// becomes, which is also the application folder of the service object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qb::fuzz {

// The folder, ending in "/"; made on first use with a Syscfg.ini and no log switch, and
// removed when the process ends normally.
const std::string& Sandbox();

// Writes the input to `name` in the sandbox and returns its path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);

// Makes `folder` an empty folder again (it and everything in it go, then it is made anew).
void EmptyFolder(const std::string& folder);

// The input split at its first zero byte: the part before it (or "" when there is none)
// and the rest. Lets one input carry a short argument and a text.
void SplitInput(const uint8_t* data, size_t size, std::string& head, std::string& rest);

}  // namespace qb::fuzz

// File names that Linux holds as they are and Windows cannot.
#pragma once
#include <string>

namespace qb {

// A device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9) in any case: Windows
// drops trailing dots and blanks, and still means the device with an extension after it
// ("nul.txt") or blanks before that ("CON .log").
bool IsWindowsDeviceName(const std::string& name);

// Why Windows cannot hold `name` (one file or folder name, no separator) as it is, to
// follow the name in a message: "is a device name", "holds ":"" (or one of < > " | ? *),
// "ends in a dot" or "ends in a blank" (Windows drops them). Empty when it can. Control
// characters are left to the caller.
std::string WindowsNameFault(const std::string& name);

}  // namespace qb

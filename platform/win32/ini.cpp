/*
 * Reads, writes and lists the entries of INI files through the system's private-profile calls; no
 * state is kept here between calls.
 */
#include <vector>

#include "platform/win32/win_api.h"

namespace qb::os {

std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& defaultValue) {
  char buffer[2048] = {};
  const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                             sizeof buffer, file.c_str());
  // n leaves out the terminator; a missing key gives defaultValue.
  return std::string(buffer, n);
}

bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
              const std::string& value) {
  // RefuseReadOnly has set ERROR_ACCESS_DENIED by then, so the caller finds a last error here too.
  if (win::RefuseReadOnly(file)) return false;
  return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

std::vector<std::string> IniKeys(const std::string& file, const std::string& section) {
  std::vector<char> buffer(16384, '\0');
  // A null key name asks for the section's key names instead of one value.
  const DWORD n = ::GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), file.c_str());
  // The names come as "a\0b\0...\0\0"; n counts up to the last name's terminator.
  std::vector<std::string> keys;
  const char* p = buffer.data();
  const char* end = p + n;
  // With the names "a" and "bc", p moves on by 2, then by 3, and stops at the empty name that ends
  // the list.
  while (p < end && *p) {
    std::string name(p);
    p += name.size() + 1;
    keys.push_back(std::move(name));
  }
  return keys;
}

}  // namespace qb::os

#include "platform/win32/win_api.h"

namespace qb::os {

std::string GetEnv(const std::string& name) {
  std::string value(256, '\0');
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableA(name.c_str(), &value[0], static_cast<DWORD>(value.size()));
    if (n < value.size()) {  // fits (0: unset or empty)
      value.resize(n);
      return value;
    }
    value.resize(n);  // n is the size needed, terminator included
  }
}

bool SetEnv(const std::string& name, const std::string& value) {
  return ::SetEnvironmentVariableA(name.c_str(), value.c_str()) != 0;
}

}  // namespace qb::os

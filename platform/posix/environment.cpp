#include <stdlib.h>
#include <string.h>

#include "platform/posix/posix_common.h"

extern char** environ;

namespace qb::os {

std::string GetEnv(const std::string& name) {
  if (const char* exact = ::getenv(name.c_str())) return posix::FromSystem(exact);
  for (char** item = environ; item && *item; ++item) {
    const char* equals = ::strchr(*item, '=');
    if (equals && posix::SameText(std::string(*item, static_cast<size_t>(equals - *item)), name))
      return posix::FromSystem(equals + 1);
  }
  return std::string();
}

// An empty value removes the variable, so a test can put back "unset".
bool SetEnv(const std::string& name, const std::string& value) {
  if (value.empty()) return ::unsetenv(name.c_str()) == 0;
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace qb::os

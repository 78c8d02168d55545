#include "base/error.h"

#include "platform/platform.h"

namespace qb {

std::string OsErrorMessage(const std::string& what, const std::string& path) {
  std::string text = os::LastErrorText();
  std::string message = what + " " + os::DisplayPath(path);
  if (!text.empty()) message += ": " + text;
  return message;
}

void RaiseOsError(const std::string& what, const std::string& path) { throw QbError(OsErrorMessage(what, path)); }

}  // namespace qb

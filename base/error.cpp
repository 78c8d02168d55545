#include "base/error.h"

#include "platform/platform.h"

namespace qb {

void RaiseOsError(const std::string& what, const std::string& path) {
  const uint32_t code = os::LastErrorCode();
  std::string text = os::ErrorText(code);
  std::string message = what + " " + os::DisplayPath(path);
  if (!text.empty()) message += ": " + text;
  throw QbError(message, code);
}

}  // namespace qb

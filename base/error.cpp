/*
 * Throws a failed system call as a QbError.
 */
#include "base/error.h"

#include "platform/platform.h"

namespace qb {

void RaiseOsError(const std::string& what, const std::string& path) {
  // Taken first, before other calls can change the last error.
  std::string text = os::LastErrorText();
  std::string message = what + " " + os::DisplayPath(path);
  if (!text.empty()) message += ": " + text;
  throw QbError(message);
}

}  // namespace qb

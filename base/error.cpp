/*
 * Turns a failed system call into a message and a QbError that carries its code.
 */
#include "base/error.h"

#include "platform/platform.h"

namespace qb {

std::string OsErrorMessage(const std::string& what, const std::string& path, uint32_t code) {
  std::string text = os::ErrorText(code);
  std::string message = what + " " + os::DisplayPath(path);
  if (!text.empty()) message += ": " + text;
  return message;
}

void RaiseOsError(const std::string& what, const std::string& path) {
  // Read first: building the message makes further calls that could replace the last error.
  const uint32_t code = os::LastErrorCode();
  throw QbError(OsErrorMessage(what, path, code), code);
}

}  // namespace qb

#include <errno.h>
#include <string.h>

#include "platform/posix/posix_common.h"

namespace qb::os {

uint32_t LastErrorCode() { return static_cast<uint32_t>(errno); }

void SetLastErrorCode(uint32_t code) { errno = static_cast<int>(code); }

std::string ErrorText(uint32_t code) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  std::string text = ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  // glibc invents "Unknown error N" where Windows has no message at all.
  if (text.rfind("Unknown error", 0) == 0) return std::string();
  if (text.size() > 255) text.resize(255);
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.') break;
    text.pop_back();
  }
  return text;
}

std::string LastErrorText() { return ErrorText(LastErrorCode()); }

bool IsDiskFull(uint32_t code) { return code == ENOSPC || code == EDQUOT; }

}  // namespace qb::os

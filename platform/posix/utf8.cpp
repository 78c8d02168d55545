#include <string>

#include "platform/posix/posix_common.h"
#include "platform/tool.h"

namespace qb::os {

// The length of the UTF-8 sequence at `p` (of `left` bytes), or 0 when none starts there.
size_t posix::Utf8Length(const unsigned char* p, size_t left) {
  if (p[0] < 0x80) return 1;
  size_t n = 0;
  uint32_t min = 0;
  if ((p[0] & 0xE0) == 0xC0)
    n = 2, min = 0x80;
  else if ((p[0] & 0xF0) == 0xE0)
    n = 3, min = 0x800;
  else if ((p[0] & 0xF8) == 0xF0)
    n = 4, min = 0x10000;
  else
    return 0;
  if (n > left) return 0;
  uint32_t code = p[0] & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

bool AnsiToUtf8(const std::string& text, std::string& out) {
  if (!posix::AnsiToUtf8(text, out)) return false;
  // The converter passes 65001 through unchecked: names on disk may hold any bytes.
  if (AnsiCodePage() != 65001) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
  for (size_t i = 0; i < out.size();) {
    const size_t n = posix::Utf8Length(bytes + i, out.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace qb::os

#include "tools/quenby/json_output.h"

#include <cstdio>

#include "platform/tool.h"
#include "tools/quenby/command_support.h"

namespace quenby {

std::string JsonText(const std::string& text) {
  std::string out;
  if (qb::os::AnsiToUtf8(text, out)) return out;
  // Character by character: the shortest run of bytes from here that is one character of
  // the code page (at most four, a UTF-8 sequence), else the first byte escaped.
  out.clear();
  for (size_t i = 0; i < text.size();) {
    std::string character;
    size_t length = 0;
    for (size_t n = 1; n <= 4 && i + n <= text.size() && length == 0; ++n)
      if (qb::os::AnsiToUtf8(text.substr(i, n), character)) length = n;
    if (length != 0) {
      out += character;
      i += length;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escape;
      ++i;
    }
  }
  return out;
}

void PrintJson(const Json& value) {
  // JsonText made every string valid UTF-8, so the strict handler never raises.
  if (!value.is_array() || value.empty()) {
    PrintBytes(value.dump() + "\n");
    return;
  }
  std::string out = "[";
  for (size_t i = 0; i < value.size(); ++i) out += (i == 0 ? "\n  " : ",\n  ") + value[i].dump();
  PrintBytes(out + "\n]\n");
}

}  // namespace quenby

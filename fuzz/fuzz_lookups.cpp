// The name=value and INI-like lookups of codes 15 and 16 on any text. The input is the
// argument ("SECTION\nKEY", or a name), a zero byte, and the text.
#include <cstdlib>

#include "archive/text_lookup.h"
#include "base/strings.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string argument, text;
  qb::fuzz::SplitInput(data, size, argument, text);

  const std::string value = qb::FindNameValue(text, argument);
  if (value != qb::Trim(value)) std::abort();

  // Split as the entry point splits code 16's text.
  const std::string upper = qb::UpperAscii(argument);
  const size_t lf = upper.find('\n');
  const std::string section = qb::Trim(upper.substr(0, lf));
  const std::string key = lf == std::string::npos ? section : qb::Trim(upper.substr(lf + 1));
  std::string found = "untouched";
  if (qb::FindIniValue(text, section, key, found)) {
    if (found != qb::Trim(found)) std::abort();
  } else if (found != "untouched") {
    std::abort();
  }
  return 0;
}

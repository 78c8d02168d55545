#include <stdio.h>

#include "platform/posix/posix_common.h"

namespace qb::os {

void WarningBox(const std::string& text, const std::string& caption) {
  ::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  ::fflush(stderr);
}

}  // namespace qb::os

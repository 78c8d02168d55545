/*
 * Stands in for message boxes and console queries with stderr and errno.
 */
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/posix/posix_common.h"

namespace qb::os {

void WarningBox(const std::string& text, const std::string& caption) {
  ::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  ::fflush(stderr);
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void SetBinaryStdout() {}

// Ask right after the failed write, before another call changes errno.
bool StdoutReaderGone() { return errno == EPIPE; }

}  // namespace qb::os

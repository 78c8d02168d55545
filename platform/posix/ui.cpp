#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/posix/posix_common.h"

namespace qb::os {

void WarningBox(const std::string& text, const std::string& caption) {
  // A box's text as a terminal or a log file reads a line: its encoding, plain line ends.
  std::string shown =
      posix::LibraryTextForTerminal(caption, true) + ": " + posix::LibraryTextForTerminal(text, false);
  for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
  ::fprintf(stderr, "%s\n", shown.c_str());
  ::fflush(stderr);
}

std::string WarningReasonTail() { return std::string(); }

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void SetBinaryStdout() {}

// Ask right after the failed write, before another call changes errno.
bool StdoutReaderGone() { return errno == EPIPE; }

}  // namespace qb::os

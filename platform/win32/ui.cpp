#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "platform/win32/win_api.h"

namespace qb::os {

void WarningBox(const std::string& text, const std::string& caption) {
  ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
}

std::string WarningReasonTail() { return "\r\n" + LastErrorText(); }

bool StderrIsTerminal() {
  // _isatty is true for any character device (NUL included); a console answers GetConsoleMode.
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void SetBinaryStdout() { ::_setmode(::_fileno(stdout), _O_BINARY); }

bool StdoutReaderGone() {
  // The C runtime reports a closed pipe as EINVAL; the system's code tells.
  const DWORD code = ::GetLastError();
  return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace qb::os

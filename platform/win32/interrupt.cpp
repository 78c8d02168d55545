
#include "platform/platform.h"
#include "platform/tool.h"
#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

BOOL WINAPI OnConsoleEvent(DWORD) {
  // Runs on a thread the system starts for the event; the files are opened with
  // FILE_SHARE_DELETE, so they go once the process's handles close.
  RemovePendingTempFiles();
  ::ExitProcess(128 + kSignalInterrupt);
  return TRUE;
}

}  // namespace

void EndOnInterrupt() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace qb::os

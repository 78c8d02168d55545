// The DLL's export and its load and unload steps.
#include <windows.h>

#include "entry/dispatch.h"
#include "quenby.h"

int QB_CALL QbFun1(int funCode, const char* inText, char* ioText) {
  return qb::Dispatch(funCode, inText, ioText);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  try {
    if (reason == DLL_PROCESS_ATTACH) qb::LibraryAttach();
    if (reason == DLL_PROCESS_DETACH) qb::LibraryDetach();
  } catch (...) {
    // A failure here must not take the host down; calls then report their own errors.
  }
  return TRUE;
}

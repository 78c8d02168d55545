/* A host linked the Microsoft way: Quenby.lib, no C runtime. Exits 0 when the digest of
   "abc" comes back as 3B893697. */
#include "quenby.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

void __stdcall Start(void) {
  static const char want[QB_CRC_TEXT_SIZE] = "3B893697";
  char text[QB_CRC_TEXT_SIZE] = {0};
  int i, same = QbFun1(QB_STRING_CRC, "abc", text) == QB_OK;
  for (i = 0; i < QB_CRC_TEXT_SIZE; ++i) same = same && text[i] == want[i];
  ExitProcess(same ? 0 : 1);
}

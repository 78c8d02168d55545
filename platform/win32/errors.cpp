#include <algorithm>

#include "platform/win32/win_api.h"

namespace qb::os {

uint32_t LastErrorCode() { return ::GetLastError(); }

void SetLastErrorCode(uint32_t code) { ::SetLastError(code); }

std::string ErrorText(uint32_t code) {
  // The system allocates, so a long message is cut to 255 characters rather than lost.
  char* message = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text;
  if (message) {
    text.assign(message, std::min<DWORD>(n, 255));
    ::LocalFree(message);
  }
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.') break;
    text.pop_back();
  }
  return text;
}

std::string LastErrorText() { return ErrorText(::GetLastError()); }

bool IsDiskFull(uint32_t code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

}  // namespace qb::os

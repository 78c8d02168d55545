/*
 * Converts text from the system's ANSI code page to UTF-8 by way of UTF-16, measuring each step
 * before filling it.
 */
#include "platform/tool.h"
#include "platform/win32/win_api.h"

namespace qb::os {

bool AnsiToUtf8(const std::string& text, std::string& out) {
  out.clear();
  // MultiByteToWideChar treats a zero length as an error, so empty text is answered here.
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // The flag makes an invalid byte sequence fail instead of being replaced.
  const int wide = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide <= 0) return false;
  std::wstring w(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, &w[0], wide);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  out.assign(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], bytes, nullptr, nullptr);
  return true;
}

}  // namespace qb::os

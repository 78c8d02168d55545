/*
 * Converts through UTF-16, as Windows has no direct conversion between two code pages. Each step
 * is called twice, first for the length and then for the text; 0xE9 in code page 1252 ends as the
 * two bytes C3 A9.
 */
#include "platform/win32/win_api.h"

namespace qb::os {

std::string AnsiToUtf8(const std::string& text) {
  if (text.empty()) return text;
  const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wide <= 0) return std::string();
  std::wstring w(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &w[0], wide);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], bytes, nullptr, nullptr);
  return out;
}

}  // namespace qb::os

#include "platform/win32/win_api.h"

namespace qb::os {

void WarningBox(const std::string& text, const std::string& caption) {
  ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
}

}  // namespace qb::os

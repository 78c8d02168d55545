#include "platform/pending_temps.h"
#include "platform/win32/win_api.h"

namespace qb::os {

std::string TempPath() {
  char buffer[256] = {};
  ::GetTempPathA(sizeof buffer, buffer);
  return std::string(buffer);  // up to the first zero; empty when it did not fit
}

std::string TempFileName(const std::string& dir, const std::string& prefix) {
  char buffer[MAX_PATH] = {};
  const auto hold = pending::Hold();
  if (::GetTempFileNameA(dir.c_str(), prefix.c_str(), 0, buffer) == 0) return std::string();
  pending::Add(buffer);
  return std::string(buffer);
}

}  // namespace qb::os

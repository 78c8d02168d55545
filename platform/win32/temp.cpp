#include "platform/pending_temps.h"
#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

// `dir` with a "\" after it unless its last character is a separator; a trail byte of a
// double-byte character that happens to be "\" is none.
std::string FolderOf(const std::string& dir) {
  bool separator = false;
  for (size_t i = 0; i < dir.size(); ++i) {
    separator = dir[i] == '\\' || dir[i] == '/';
    if (::IsDBCSLeadByte(static_cast<BYTE>(dir[i])) && i + 1 < dir.size()) ++i;
  }
  return dir.empty() || separator ? dir : dir + "\\";
}

}  // namespace

std::string TempPath() {
  char buffer[256] = {};
  ::GetTempPathA(sizeof buffer, buffer);
  return std::string(buffer);  // up to the first zero; empty when it did not fit
}

std::string TempFileName(const std::string& dir, const std::string& prefix) {
  if (fault::Hit(fault::Kind::Open)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return std::string();
  }
  char buffer[MAX_PATH] = {};
  const auto hold = pending::Hold();
  if (::GetTempFileNameA(dir.c_str(), prefix.c_str(), 0, buffer) == 0) return std::string();
  pending::Add(buffer);
  return std::string(buffer);
}

// GetTempFileNameA reserves a name by creating the file and closing it, and each call is a
// round trip to the Wine server: CREATE_NEW on our own names makes and opens it in one.
std::string CreateTempFile(const std::string& dir, const std::string& prefix, File& file) {
  return pending::MakeUnique(FolderOf(dir), prefix, [&file](const std::string& name, bool& taken) {
    if (file.Open(name, Access::Write, Share::None, Disposition::CreateNew)) return true;
    const DWORD error = ::GetLastError();
    taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return false;
  });
}

}  // namespace qb::os

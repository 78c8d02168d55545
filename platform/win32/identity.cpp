/*
 * Tells whether two paths lead to one file on disk, and gives the process's current folder;
 * failure shows as false or an empty text.
 */
#include "platform/win32/win_api.h"

namespace qb::os {

namespace {

bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 asks for metadata only, and FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as
  // well.
  const win::ScopedHandle file(::CreateFileA(path.c_str(), 0,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.Valid() && ::GetFileInformationByHandle(file.get(), &info) != 0;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return FileIdentity(a, ia) && FileIdentity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH + 1];
  const DWORD n = ::GetCurrentDirectoryA(sizeof buffer, buffer);
  if (n == 0 || n > MAX_PATH) return std::string();
  std::string dir(buffer, n);
  // A root such as "C:\" has three characters and keeps its backslash, since "C:" alone means the
  // drive's current folder.
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

}  // namespace qb::os

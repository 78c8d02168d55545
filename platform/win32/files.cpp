#include "platform/pending_temps.h"
#include "platform/win32/win_api.h"

namespace qb::os {

std::string DisplayPath(const std::string& path) { return path; }

bool FileExists(const std::string& path) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(const std::string& path) {
  if (fault::Hit(fault::Kind::CreateDir)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return ::CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool RemoveDir(const std::string& path) { return ::RemoveDirectoryA(path.c_str()) != 0; }

bool DeleteFile(const std::string& path) {
  if (::DeleteFileA(path.c_str()) == 0) return false;
  pending::Drop(path);
  return true;
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  if (!failIfExists && win::RefuseReadOnly(to)) return false;
  return ::CopyFileA(from.c_str(), to.c_str(), failIfExists) != 0;
}

bool MoveFile(const std::string& from, const std::string& to, bool replace) {
  if (fault::Hit(fault::Kind::Move)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (replace && win::RefuseReadOnly(to)) return false;
  if (::MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) == 0) return false;
  pending::Drop(from);
  return true;
}

bool GetFileAttributes(const std::string& path, uint32_t& attributes) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  attributes = a;
  return true;
}

bool SetFileAttributes(const std::string& path, uint32_t attributes) {
  return ::SetFileAttributesA(path.c_str(), attributes) != 0;
}

}  // namespace qb::os

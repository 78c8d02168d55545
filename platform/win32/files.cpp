#include "platform/win32/win_api.h"

namespace qb::os {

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

bool DeleteFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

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
  return ::MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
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

namespace {

// One handle of our own around CreateFileA's result.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

// Deleted through a handle that is proven to hold the link itself: RemoveDirectoryA would
// remove an empty folder that a link names where the system follows the link (Wine).
bool RemoveLink(const std::string& path) {
  Handle link(::CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (link.get() == INVALID_HANDLE_VALUE) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &tag, sizeof tag)) return false;
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::SetLastError(ERROR_NOT_A_REPARSE_POINT);
    return false;
  }
  FILE_DISPOSITION_INFO dispose{TRUE};
  return ::SetFileInformationByHandle(link.get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

FileKind KindOf(const std::string& path) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
  // Opened for its attributes only, which neither reads nor waits on a pipe.
  Handle file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return FileKind::Regular;  // the open that reads it will say why
  return ::GetFileType(file.get()) == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Special;
}

}  // namespace qb::os

#include "base/chars.h"
#include "platform/pending_temps.h"
#include "platform/win32/win_api.h"

namespace qb::os {

std::string DisplayPath(const std::string& path) { return path; }

bool WindowsPathRules() { return true; }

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
  const auto hold = pending::Hold();  // as File::Open: nothing made during an interruption
  if (!failIfExists && win::RefuseReadOnly(to)) return false;
  return ::CopyFileA(from.c_str(), to.c_str(), failIfExists) != 0;
}

bool MoveFile(const std::string& from, const std::string& to, bool replace) {
  if (fault::Hit(fault::Kind::Move)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // A new name is the common case: a first try that replaces nothing skips the read-only
  // check, whose look-up of a missing name reads the whole folder under Wine, as the
  // rename's own does once more.
  bool moved = ::MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
  if (!moved && replace) {
    if (win::RefuseReadOnly(to)) return false;
    moved = ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }
  if (!moved) return false;
  pending::Drop(from);
  return true;
}

bool GetFileSize(const std::string& path, int64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  size = static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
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

// Deleted through a handle that is proven to hold the link itself: RemoveDirectoryA would
// remove an empty folder that a link names where the system follows the link (Wine).
bool RemoveLink(const std::string& path) {
  const win::ScopedHandle link(::CreateFileA(
      path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!link.Valid()) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &tag, sizeof tag)) return false;
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::SetLastError(ERROR_NOT_A_REPARSE_POINT);
    return false;
  }
  FILE_DISPOSITION_INFO dispose{TRUE};
  return ::SetFileInformationByHandle(link.get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

namespace {

// The system's own full name of what `path` opens, links resolved; empty when it has none.
std::string FinalPath(const std::string& path) {
  const win::ScopedHandle h(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.Valid()) return "";
  char name[MAX_PATH * 4];
  const DWORD n =
      ::GetFinalPathNameByHandleA(h.get(), name, sizeof name, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return n > 0 && n < sizeof name ? std::string(name, n) : "";
}

}  // namespace

// Both names come from the same call, so a plain file always gives its folder's name plus
// its own; anything else is reached through a link.
bool OpensElsewhere(const std::string& path) {
  // By character: the second byte of a double-byte one may be "\".
  const size_t cut = FindLastChar(path, "\\/");
  if (cut == std::string::npos) return false;
  const std::string file = FinalPath(path);
  const std::string folder = FinalPath(path.substr(0, cut + 1));
  if (file.empty() || folder.empty()) return false;
  const std::string expected = folder + (EndsWithChar(folder, '\\') ? "" : "\\") + path.substr(cut + 1);
  return ::lstrcmpiA(file.c_str(), expected.c_str()) != 0;
}

// Opened for its attributes only, which neither reads nor waits on a pipe. Wine's
// GetFileAttributesA finds no FIFO, so the handle is asked.
FileKind KindOf(const std::string& path) {
  const win::ScopedHandle file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) {
    const DWORD error = ::GetLastError();
    // Anything else (a file locked by another program) is left to the open that reads it.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::Missing
                                                                          : FileKind::Regular;
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return FileKind::Special;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return FileKind::Folder;
  return FileKind::Regular;
}

}  // namespace qb::os

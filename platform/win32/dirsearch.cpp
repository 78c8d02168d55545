#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

// A link is looked up on disk, its listing telling only what the link itself is, and so is
// a file of no size: a pipe, socket or device (which Wine lists from a Unix folder) has none.
void Fill(const WIN32_FIND_DATAA& data, const std::string& folder, DirEntry& entry) {
  entry.Name = data.cFileName;
  entry.Attributes = data.dwFileAttributes;
  entry.Size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const bool folderEntry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || (!folderEntry && entry.Size == 0))
    entry.Kind = KindOf(folder + entry.Name);
  else
    entry.Kind = folderEntry ? FileKind::Folder : FileKind::Regular;
  entry.Creation = win::FromFiletime(data.ftCreationTime);
  entry.LastAccess = win::FromFiletime(data.ftLastAccessTime);
  entry.LastWrite = win::FromFiletime(data.ftLastWriteTime);
}

}  // namespace

DirSearch::~DirSearch() { Close(); }

bool DirSearch::First(const std::string& pattern, DirEntry& entry) {
  Close();
  WIN32_FIND_DATAA data;
  HANDLE h = ::FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) readError_ = error;  // the only "no match"
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  folder_ = pattern.substr(0, pattern.find_last_of("\\/:") + 1);
  Fill(data, folder_, entry);
  return true;
}

bool DirSearch::Next(DirEntry& entry) {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  if (h == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  WIN32_FIND_DATAA data;
  if (!::FindNextFileA(h, &data)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES) readError_ = error;
    return false;
  }
  Fill(data, folder_, entry);
  return true;
}

void DirSearch::Close() {
  readError_ = 0;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  if (h == INVALID_HANDLE_VALUE) return;
  const DWORD saved = ::GetLastError();
  ::FindClose(h);
  handle_ = -1;
  ::SetLastError(saved);
}

}  // namespace qb::os

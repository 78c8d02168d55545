#include <algorithm>
#include <utility>
#include <vector>

#include "platform/pending_temps.h"
#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

// One ReadFile/WriteFile moves at most a DWORD; stay well below it.
constexpr size_t kChunk = size_t{1} << 30;

// A closed File holds -1, which is INVALID_HANDLE_VALUE.
HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// (HANDLE)-1 is also the current process's pseudo-handle: never hand a closed File's
// handle to the system.
bool Closed(intptr_t handle) {
  if (H(handle) != INVALID_HANDLE_VALUE) return false;
  ::SetLastError(ERROR_INVALID_HANDLE);
  return true;
}

DWORD AccessFlags(Access access) {
  switch (access) {
    case Access::Read:
      return GENERIC_READ;
    case Access::Write:
      return GENERIC_WRITE;
    case Access::ReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    // Without FILE_WRITE_DATA every write goes to the end of the file in one step; reading
    // is asked for only because a lock needs it.
    case Access::Append:
      return FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  }
  return 0;
}

DWORD ShareFlags(Share share) {
  switch (share) {
    case Share::None:
      return 0;
    case Share::Read:
      return FILE_SHARE_READ;
    case Share::ReadWrite:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
  return 0;
}

DWORD DispositionFlags(Disposition disposition) {
  switch (disposition) {
    case Disposition::OpenExisting:
      return OPEN_EXISTING;
    case Disposition::CreateAlways:
      return CREATE_ALWAYS;
    case Disposition::CreateNew:
      return CREATE_NEW;
    case Disposition::OpenAlways:
      return OPEN_ALWAYS;
  }
  return OPEN_EXISTING;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

bool File::Open(const std::string& path, Access access, Share share, Disposition disposition) {
  Close();
  if (fault::Hit(fault::Kind::Open)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (access != Access::Read && disposition != Disposition::CreateNew && win::RefuseReadOnly(path))
    return false;
  // A file is made only while no interruption is removing the temporary files, or one just
  // removed could come back; a temporary file of ours may be deleted while open.
  std::unique_lock<std::recursive_mutex> hold;
  if (disposition != Disposition::OpenExisting) hold = pending::Hold();
  const DWORD shareDelete = pending::Holds(path) ? FILE_SHARE_DELETE : 0;
  // A new file may be renamed through its handle (MoveTo).
  const DWORD rename = disposition == Disposition::CreateNew ? DELETE : 0;
  HANDLE h = ::CreateFileA(path.c_str(), AccessFlags(access) | rename, ShareFlags(share) | shareDelete,
                           nullptr, DispositionFlags(disposition), FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  if (access == Access::Append) {
    // Wine places an append at the end it has just looked up, so two processes can write
    // over each other; appenders also take turns on one byte far past any end, released
    // with the handle. Without the lock the system's own append still stands.
    OVERLAPPED turn{};
    turn.Offset = 0xFFFFFFF0u;
    ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn);
  }
  return true;
}

bool File::IsOpen() const { return H(handle_) != INVALID_HANDLE_VALUE; }

void File::Close() {
  if (!IsOpen()) return;
  // Closing must not disturb the reason a caller is about to report.
  const DWORD saved = ::GetLastError();
  ::CloseHandle(H(handle_));
  handle_ = -1;
  ::SetLastError(saved);
}

int64_t File::Read(void* buffer, size_t size) {
  if (fault::Hit(fault::Kind::Read)) {
    ::SetLastError(ERROR_READ_FAULT);
    return -1;
  }
  if (Closed(handle_)) return -1;
  char* out = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < size) {
    const DWORD want = static_cast<DWORD>(std::min(size - total, kChunk));
    DWORD got = 0;
    if (!::ReadFile(H(handle_), out + total, want, &got, nullptr)) return -1;
    total += got;
    if (got < want) break;  // end of file
  }
  return static_cast<int64_t>(total);
}

bool File::Write(const void* data, size_t size) {
  if (fault::Hit(fault::Kind::Write)) {
    ::SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  if (Closed(handle_)) return false;
  const char* in = static_cast<const char*>(data);
  size_t total = 0;
  while (total < size) {
    const DWORD want = static_cast<DWORD>(std::min(size - total, kChunk));
    DWORD put = 0;
    if (!::WriteFile(H(handle_), in + total, want, &put, nullptr)) return false;
    if (put == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    total += put;
  }
  return true;
}

bool File::Seek(int64_t position) {
  if (Closed(handle_)) return false;
  LARGE_INTEGER to;
  to.QuadPart = position;
  return ::SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN) != 0;
}

int64_t File::Position() {
  if (Closed(handle_)) return -1;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (!::SetFilePointerEx(H(handle_), zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

int64_t File::Size() {
  if (Closed(handle_)) return -1;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(H(handle_), &size)) return -1;
  return size.QuadPart;
}

bool File::Stamp(FileStamp& stamp) {
  if (Closed(handle_)) return false;
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  if (!::GetFileInformationByHandleEx(H(handle_), FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileSizeEx(H(handle_), &size))
    return false;
  stamp.Size = size.QuadPart;
  stamp.LastWrite = static_cast<FileTime>(basic.LastWriteTime.QuadPart);
  stamp.Change = static_cast<FileTime>(basic.ChangeTime.QuadPart);
  return true;
}

bool File::Flush() { return !Closed(handle_) && ::FlushFileBuffers(H(handle_)) != 0; }

bool File::SetTimes(const FileTime* creation, const FileTime* lastAccess, const FileTime* lastWrite) {
  if (Closed(handle_)) return false;
  FILETIME c, a, w;
  if (creation) c = win::ToFiletime(*creation);
  if (lastAccess) a = win::ToFiletime(*lastAccess);
  if (lastWrite) w = win::ToFiletime(*lastWrite);
  return ::SetFileTime(H(handle_), creation ? &c : nullptr, lastAccess ? &a : nullptr,
                       lastWrite ? &w : nullptr) != 0;
}

namespace {

bool RenameThrough(HANDLE h, const std::string& to, bool replace) {
  const int chars = ::MultiByteToWideChar(CP_ACP, 0, to.c_str(), -1, nullptr, 0);  // with the NUL
  if (chars <= 0) return false;
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(chars) * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(chars - 1) * sizeof(WCHAR);
  ::MultiByteToWideChar(CP_ACP, 0, to.c_str(), -1, info->FileName, chars);
  return ::SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

bool File::MoveTo(const std::string& from, const std::string& to, bool replace) {
  if (Closed(handle_)) return false;
  if (fault::Hit(fault::Kind::Move)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // As MoveFile: a first try that replaces nothing, the read-only check only after it.
  bool moved = RenameThrough(H(handle_), to, false);
  if (!moved && replace) {
    if (win::RefuseReadOnly(to)) return false;
    moved = RenameThrough(H(handle_), to, true);
  }
  if (!moved) return false;
  pending::Drop(from);
  return true;
}

}  // namespace qb::os

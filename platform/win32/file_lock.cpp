// FileLock: a named mutex of the session. A lock file beside the archive would be packed
// by a folder packing of that folder, and the archive itself cannot stay open while a new
// one is renamed over it. The mutex is named after the file's folder, by its volume and
// file index so that every spelling of the path (a mapped drive, a short name, another
// case) meets the same one, and after the file's name in capitals. A named mapping beside
// it holds the holder's process id.
#include <cstdio>

#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The folder part (or ".") and the name of `path`, split at its last "\", "/" or ":",
// found character by character.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  size_t nameStart = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\' || c == '/' || c == ':')
      nameStart = i + 1;
    else if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < path.size())
      ++i;
  }
  folder = path.substr(0, nameStart);
  if (folder.empty())
    folder = ".";
  else if (folder.back() == ':')
    folder += '.';
  name = path.substr(nameStart);
}

// "Local\Quenby.FileLock.<volume><folder index>.<hash of the name>"; empty when the
// folder cannot be opened.
std::string LockName(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  BY_HANDLE_FILE_INFORMATION info;
  {
    const win::ScopedHandle h(::CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid() || !::GetFileInformationByHandle(h.get(), &info)) return std::string();
  }
  if (!name.empty()) ::CharUpperBuffA(&name[0], static_cast<DWORD>(name.size()));
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char text[96];
  std::snprintf(text, sizeof text, "Local\\Quenby.FileLock.%08lX%08lX%08lX.%016llX",
                info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                static_cast<unsigned long long>(hash));
  return text;
}

std::string HolderOf(const std::string& ownerName) {
  const win::ScopedHandle map(::OpenFileMappingA(FILE_MAP_READ, FALSE, ownerName.c_str()));
  if (!map.Valid()) return std::string();
  DWORD pid = 0;
  if (const void* view = ::MapViewOfFile(map.get(), FILE_MAP_READ, 0, 0, sizeof pid)) {
    std::memcpy(&pid, view, sizeof pid);
    ::UnmapViewOfFile(view);
  }
  return pid == 0 ? std::string() : "process " + std::to_string(pid);
}

}  // namespace

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (owner_ != 0) ::CloseHandle(H(owner_));
  owner_ = 0;
  if (handle_ == -1) return;
  ::ReleaseMutex(H(handle_));
  ::CloseHandle(H(handle_));
  handle_ = -1;
}

FileLock::Outcome FileLock::Take(const std::string& path, bool wait, std::string& holder) {
  Release();
  holder.clear();
  if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return Outcome::Failed;
  const std::string name = LockName(path);
  if (name.empty()) return Outcome::Failed;
  const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return Outcome::Failed;
  // WAIT_ABANDONED: the holder ended without releasing it; the lock is ours all the same.
  const DWORD got = ::WaitForSingleObject(mutex, wait ? INFINITE : 0);
  if (got == WAIT_TIMEOUT) {
    holder = HolderOf(name + ".owner");
    ::CloseHandle(mutex);
    ::SetLastError(ERROR_LOCK_VIOLATION);
    return Outcome::Busy;
  }
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    const DWORD reason = ::GetLastError();
    ::CloseHandle(mutex);
    ::SetLastError(reason);
    return Outcome::Failed;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
  const DWORD pid = ::GetCurrentProcessId();
  const HANDLE map = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof pid,
                                          (name + ".owner").c_str());
  if (map != nullptr) {
    if (void* view = ::MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, sizeof pid)) {
      std::memcpy(view, &pid, sizeof pid);
      ::UnmapViewOfFile(view);
    }
    owner_ = reinterpret_cast<intptr_t>(map);
  }
  return Outcome::Held;
}

}  // namespace qb::os

/*
 * Finds the path of the module this code is linked into, and wraps a loaded library in Module,
 * which owns one handle and frees it on unload, reassignment or destruction.
 */
#include <utility>

#include "platform/win32/win_api.h"

namespace qb::os {

std::string AppFolderFromEnvironment() { return std::string(); }

std::string OwnModuleFileName() {
  // An address inside this module names it: Quenby.dll in the library, the program when
  // the core is linked statically into an executable.
  HMODULE self = nullptr;
  // The unchanged reference count means that self is only borrowed and needs no FreeLibrary.
  if (!::GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnModuleFileName), &self))
    return std::string();
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(self, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    // A name that was cut fills the buffer and returns its full size, so only a smaller n is
    // complete; the size goes 260, 520, 1040 until it fits.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // truncated
  }
}

Module::~Module() { Unload(); }

Module::Module(Module&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool Module::Load(const std::string& path) {
  // The old library goes first, so a failed load leaves the object empty.
  Unload();
  handle_ = reinterpret_cast<void*>(::LoadLibraryA(path.c_str()));
  return handle_ != nullptr;
}

void* Module::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool Module::IsLoaded() const { return handle_ != nullptr; }

void Module::Unload() {
  if (!handle_) return;
  // FreeLibrary may change the last error; putting it back lets a caller still read the code of an
  // earlier failure.
  const DWORD saved = ::GetLastError();
  ::FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  ::SetLastError(saved);
}

}  // namespace qb::os

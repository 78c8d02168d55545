#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

void Anchor() {}

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  return ::realpath(path, resolved) ? resolved : path;
}

// The module's file name as the system has it, in UTF-8.
std::string SystemModuleFileName() {
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(&Anchor), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ==
      0)
    return std::string();
  // The main program's map has no name (dladdr would give argv[0]): ask the kernel.
  if (map && map->l_name && *map->l_name) return RealPath(map->l_name);
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) return std::string(exe, static_cast<size_t>(n));
  return info.dli_fname ? RealPath(info.dli_fname) : std::string();
}

}  // namespace

std::string OwnModuleFileName() { return posix::FromSystem(SystemModuleFileName()); }

std::string AppFolderFromEnvironment() {
  const char* value = ::getenv("QUENBY_APPDIR");
  if (value == nullptr || *value == '\0') return std::string();
  std::string folder = value;
  if (folder[0] != '/') {
    // Resolved once, so a host that changes its current folder later keeps its folder.
    char current[PATH_MAX];
    if (::getcwd(current, sizeof current) == nullptr) return std::string();
    folder = std::string(current) + "/" + folder;
  }
  return posix::FromSystem(folder);
}

Module::~Module() { Unload(); }

Module::Module(Module&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

bool Module::Load(const std::string& path) {
  Unload();
  const std::string native = posix::NativePath(path);
  handle_ = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_) return true;
  // dlopen leaves errno unspecified: name the likely reason.
  errno = ::access(native.c_str(), F_OK) == 0 ? ENOEXEC : ENOENT;
  return false;
}

void* Module::Symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

bool Module::IsLoaded() const { return handle_ != nullptr; }

void Module::Unload() {
  if (handle_) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

}  // namespace qb::os

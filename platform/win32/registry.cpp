/*
 * Wraps one registry key handle in RegKey: Create or Open fills it, Query and Set work on it, and
 * Close, which the destructor also runs, releases it. Create and Open report failure through the
 * last error, while Query and Set return the status itself.
 */
#include <utility>

#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

HKEY RootKey(RegRoot root) { return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

HKEY K(intptr_t handle) { return reinterpret_cast<HKEY>(handle); }

}  // namespace

RegKey::~RegKey() { Close(); }

RegKey::RegKey(RegKey&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), path_(std::move(other.path_)), root_(other.root_) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  // Without this test a self-assignment would close the very key it should keep.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, 0);
    path_ = std::move(other.path_);
    root_ = other.root_;
  }
  return *this;
}

bool RegKey::Create(RegRoot root, const std::string& path, uint32_t access) {
  Close();
  // A hit ends the call as a denied access would, before the registry is touched; the previous key
  // is closed by then.
  if (fault::Hit(fault::Kind::RegWrite)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  HKEY key = nullptr;
  const LONG status = ::RegCreateKeyExA(RootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        access, nullptr, &key, nullptr);
  // Registry calls return their error code rather than set the last error, so it is copied there
  // for the caller.
  if (status != ERROR_SUCCESS) {
    ::SetLastError(static_cast<DWORD>(status));
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(key);
  root_ = root;
  path_ = path;
  return true;
}

bool RegKey::Open(RegRoot root, const std::string& path, uint32_t access) {
  Close();
  HKEY key = nullptr;
  const LONG status = ::RegOpenKeyExA(RootKey(root), path.c_str(), 0, access, &key);
  if (status != ERROR_SUCCESS) {
    ::SetLastError(static_cast<DWORD>(status));
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(key);
  root_ = root;
  path_ = path;
  return true;
}

bool RegKey::IsOpen() const { return handle_ != 0; }

void RegKey::Close() {
  if (!IsOpen()) return;
  // A key closed on the way out of a failed operation must not hide that operation's error code.
  const DWORD saved = ::GetLastError();
  ::RegCloseKey(K(handle_));
  handle_ = 0;
  path_.clear();
  ::SetLastError(saved);
}

long RegKey::Query(const std::string& name, void* buffer, uint32_t& size, uint32_t& type) const {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  DWORD t = 0, n = size;
  const LONG status =
      ::RegQueryValueExA(K(handle_), name.c_str(), nullptr, &t, static_cast<BYTE*>(buffer), &n);
  // On entry size is the buffer's capacity. With ERROR_MORE_DATA it becomes the size needed: a
  // 4-byte buffer for a 10-byte value gives 10. On other errors size and type keep the caller's
  // values.
  if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    size = n;
    type = t;
  }
  return status;
}

long RegKey::Set(const std::string& name, uint32_t type, const void* data, uint32_t size) {
  if (fault::Hit(fault::Kind::RegWrite)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return ERROR_ACCESS_DENIED;
  }
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  // For text types size has to include the terminating zero.
  return ::RegSetValueExA(K(handle_), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

}  // namespace qb::os

/*
 * Classifies a path by its attributes, compares two paths by file identity, returns the current
 * directory and converts text from the ANSI code page to UTF-8. Failures come back as Missing,
 * false or an empty string.
 */
#include "platform/win32/win_api.h"

namespace qb::os {

PathKind GetPathKind(const std::string& path) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  // Any failed look-up counts as Missing, including one refused for lack of rights.
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  // The attributes are those of a link itself, not of its target. Only folders are split by the
  // reparse flag, so a link to a file is a File.
  if (a & FILE_ATTRIBUTE_DIRECTORY)
    return (a & FILE_ATTRIBUTE_REPARSE_POINT) ? PathKind::FolderLink : PathKind::Folder;
  return (a & FILE_ATTRIBUTE_DEVICE) ? PathKind::Special : PathKind::File;
}

namespace {

struct OpenedForIdentity {
  explicit OpenedForIdentity(const std::string& path)
      : Handle(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~OpenedForIdentity() {
    if (Handle != INVALID_HANDLE_VALUE) ::CloseHandle(Handle);
  }
  OpenedForIdentity(const OpenedForIdentity&) = delete;
  OpenedForIdentity& operator=(const OpenedForIdentity&) = delete;
  HANDLE Handle;
};

bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const OpenedForIdentity file(path);
  return file.Handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file.Handle, &info) != 0;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  // File indexes are unique only within a volume, so the serial number must match too. Two hard
  // links to one file compare equal.
  return FileIdentity(a, ia) && FileIdentity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH + 1];
  const DWORD n = ::GetCurrentDirectoryA(sizeof buffer, buffer);
  if (n == 0 || n > MAX_PATH) return std::string();
  std::string dir(buffer, n);
  // The length test keeps the backslash of "C:\", which would otherwise name the drive's current
  // folder.
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string AnsiToUtf8(const std::string& text) {
  // MultiByteToWideChar treats a length of 0 as an error.
  if (text.empty()) return text;
  // The text goes through UTF-16, and each step first asks for its size. In code page 1252 the
  // byte E9 becomes one wide character and then the two bytes C3 A9.
  const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wide <= 0) return std::string();
  std::wstring w(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &w[0], wide);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], bytes, nullptr, nullptr);
  return out;
}

}  // namespace qb::os

#include "base/paths.h"

#include "base/chars.h"
#include "platform/platform.h"

namespace qb {
namespace {

// Index just past the folder part (the last separator, or ":" where it ends a drive), 0
// when there is none.
size_t FolderEnd(const std::string& path) {
  const size_t last = FindLastChar(path, os::WindowsPathRules() ? "\\/:" : "\\/");
  return last == std::string::npos ? 0 : last + 1;
}

}  // namespace

bool IsPathDelimiter(char c) { return c == '\\' || c == '/'; }

std::string ExtractFilePath(const std::string& path) { return path.substr(0, FolderEnd(path)); }

std::string ExtractFileName(const std::string& path) { return path.substr(FolderEnd(path)); }

std::string ExtractFileExt(const std::string& path) {
  const size_t dot = FindLastChar(path, ".");
  if (dot == std::string::npos || dot < FolderEnd(path)) return std::string();
  return path.substr(dot);
}

std::string IncludeTrailingDelimiter(const std::string& path) {
  if (EndsWithChar(path, '\\') || EndsWithChar(path, '/')) return path;
  return path + "\\";
}

std::string ExcludeTrailingDelimiter(std::string path) {
  while (path.size() > 1 && (EndsWithChar(path, '\\') || EndsWithChar(path, '/'))) path.pop_back();
  return path;
}

bool ForceDirectories(const std::string& dir) {
  std::string folder = dir;
  // "C:\" and "/" stay whole: they are roots, not folders with a trailing separator.
  // The byte before the separator may end a double-byte character: such a byte is never ":".
  const bool drives = os::WindowsPathRules();
  while (folder.size() > 1 && (EndsWithChar(folder, '\\') || EndsWithChar(folder, '/')) &&
         !(drives && folder[folder.size() - 2] == ':'))
    folder.pop_back();
  if (folder.empty()) return false;
  if (os::DirectoryExists(folder)) return true;
  const std::string parent = ExtractFilePath(folder);
  if (!parent.empty() && parent != folder && !ForceDirectories(parent)) return false;
  // Another process may have made it meanwhile.
  return os::CreateDir(folder) || os::DirectoryExists(folder);
}

}  // namespace qb

#include "platform/pending_temps.h"

#include <set>

#include "platform/platform.h"
#include "platform/tool.h"

namespace qb::os {
namespace {

// Recursive: the removal below deletes through DeleteFile, which drops each name.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

std::set<std::string>& Files() {
  static std::set<std::string> files;
  return files;
}

std::set<std::string>& Folders() {
  static std::set<std::string> folders;
  return folders;
}

}  // namespace

namespace pending {

std::unique_lock<std::recursive_mutex> Hold() { return std::unique_lock<std::recursive_mutex>(Lock()); }

void Add(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  Files().insert(path);
}

void Drop(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  Files().erase(path);
}

bool Holds(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  return Files().count(path) != 0;
}

}  // namespace pending

bool CreateTempDir(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  if (!CreateDir(path)) return false;
  Folders().insert(path);
  return true;
}

bool RemoveTempDir(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  if (!RemoveDir(path)) return false;
  Folders().erase(path);
  return true;
}

void RemovePendingTempFiles() {
  // Held to the end: the process ends next, and no thread may make or rename one meanwhile.
  Lock().lock();
  const std::set<std::string> files = Files();
  for (const std::string& path : files) DeleteFile(path);
  const std::set<std::string> folders = Folders();
  for (const std::string& path : folders) RemoveDir(path);
}

}  // namespace qb::os

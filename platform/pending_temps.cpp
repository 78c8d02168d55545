#include "platform/pending_temps.h"

#include <atomic>
#include <cstdio>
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

std::string MakeUnique(const std::string& folder, const std::string& prefix,
                       const std::function<bool(const std::string& name, bool& taken)>& create) {
  // Processes side by side start apart: the high-resolution counter at the first call.
  static const uint64_t first = PerfCounter() ^ TickCount();
  static std::atomic<unsigned> counter{0};
  unsigned unique = static_cast<unsigned>(first ^ (first >> 32)) + TickCount() + ++counter;
  const std::string head = folder + prefix.substr(0, 3);
  // Held from the create to the adding: an interruption sees every file made before it.
  // Added first, so the file is opened as one of ours (Win32 lets it be deleted while open).
  const auto hold = Hold();
  for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt, ++unique) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%X.tmp", unique % 0xFFFF + 1);  // 1..FFFF, never 0
    const std::string name = head + tail;
    Add(name);
    bool taken = false;
    if (create(name, taken)) return name;
    Drop(name);
    if (!taken) return std::string();
  }
  return std::string();
}

}  // namespace pending

std::string TempFileNamed(const std::function<std::string(unsigned number)>& nameFor) {
  // Threads of one process ask at once (parallel unpacking), processes side by side too.
  static std::atomic<unsigned> next{static_cast<unsigned>(PerfCounter() ^ TickCount())};
  for (int tries = 0; tries < 0x10000; ++tries) {
    const std::string name = nameFor(next++ & 0xFFFF);
    // As MakeUnique: added before it is made, under the hold.
    const auto hold = pending::Hold();
    pending::Add(name);
    File file;
    if (file.Open(name, Access::Write, Share::None, Disposition::CreateNew)) return name;
    pending::Drop(name);
    if (!FileExists(name)) return std::string();  // not a name in use: a real failure
  }
  return std::string();
}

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

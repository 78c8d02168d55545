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

// Tries `create` on `nameFor(number)` for numbers from 1 to FFFF, starting somewhere new
// each call, while it reports the name taken.
std::string FirstFree(const std::function<std::string(unsigned number)>& nameFor,
                      const std::function<bool(const std::string& name, bool& taken)>& create) {
  // Threads of one process ask at once; processes side by side start apart, from the
  // high-resolution counter.
  static std::atomic<unsigned> next{static_cast<unsigned>(PerfCounter() ^ TickCount())};
  for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt) {
    const std::string name = nameFor(next++ % 0xFFFF + 1);  // 1..FFFF, never 0
    bool taken = false;
    if (create(name, taken)) return name;
    if (!taken) return std::string();
  }
  return std::string();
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

std::string MakeUnique(const std::function<std::string(unsigned number)>& nameFor,
                       const std::function<bool(const std::string& name, bool& taken)>& create) {
  return FirstFree(nameFor, [&create](const std::string& name, bool& taken) {
    // Held from the create to the adding: an interruption sees every file made before it.
    // Added first, so the file is opened as one of ours (Win32 lets it be deleted while open).
    const auto hold = Hold();
    Add(name);
    if (create(name, taken)) return true;
    Drop(name);
    return false;
  });
}

std::string MakeUnique(const std::string& folder, const std::string& prefix,
                       const std::function<bool(const std::string& name, bool& taken)>& create) {
  const std::string head = folder + prefix.substr(0, 3);
  return MakeUnique(
      [&head](unsigned number) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "%X.tmp", number);
        return head + tail;
      },
      create);
}

}  // namespace pending

std::string TempFileNamed(const std::function<std::string(unsigned number)>& nameFor) {
  return pending::MakeUnique(nameFor, [](const std::string& name, bool& taken) {
    File file;
    if (file.Open(name, Access::Write, Share::None, Disposition::CreateNew)) return true;
    taken = FileExists(name);  // else not a name in use: a real failure
    return false;
  });
}

std::string TempDirNamed(const std::function<std::string(unsigned number)>& nameFor) {
  return FirstFree(nameFor, [](const std::string& name, bool& taken) {
    if (CreateTempDir(name)) return true;
    uint32_t attributes = 0;
    taken = GetFileAttributes(name, attributes);
    return false;
  });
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

// The temporary files this process made with TempFileName and has not yet deleted or
// renamed away: an interrupted run removes them (RemovePendingTempFiles). Kept by the
// platform bodies of TempFileName, DeleteFile and MoveFile.
#pragma once
#include <functional>
#include <mutex>
#include <string>

namespace qb::os::pending {

// Held while a file is made (TempFileName from making a file to adding it, File::Open with
// a creating disposition, CopyFile): an interruption sees every temporary file made before
// it, and none is made, or made again, after it.
std::unique_lock<std::recursive_mutex> Hold();
void Add(const std::string& path);
// After a successful delete or rename of `path`.
void Drop(const std::string& path);
bool Holds(const std::string& path);

// GetTempFileNameA's names: `folder` (ending in a separator), at most three characters of
// `prefix`, a hexadecimal number from 1 to FFFF, ".tmp". The number starts somewhere new
// each call (threads of a process ask at once) and steps on while `create` finds the
// name taken (it returns false with `taken` set). The name `create` made, added to the
// pending files, or empty when it failed otherwise or every number was taken.
std::string MakeUnique(const std::string& folder, const std::string& prefix,
                       const std::function<bool(const std::string& name, bool& taken)>& create);

}  // namespace qb::os::pending

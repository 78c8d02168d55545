// The temporary files this process made with TempFileName and has not yet deleted or
// renamed away: an interrupted run removes them (RemovePendingTempFiles). Kept by the
// platform bodies of TempFileName, DeleteFile and MoveFile.
#pragma once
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

}  // namespace qb::os::pending

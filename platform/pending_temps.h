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

// The file `create` made as `nameFor(number)`, for a number from 1 to FFFF that starts
// somewhere new each call (threads of a process ask at once) and steps on while `create`
// finds the name taken (it returns false with `taken` set); added to the pending files.
// Empty when `create` failed otherwise or every number was taken.
std::string MakeUnique(const std::function<std::string(unsigned number)>& nameFor,
                       const std::function<bool(const std::string& name, bool& taken)>& create);
// The same with GetTempFileNameA's names: `folder` (ending in a separator), at most three
// characters of `prefix`, the number in hexadecimal, ".tmp".
std::string MakeUnique(const std::string& folder, const std::string& prefix,
                       const std::function<bool(const std::string& name, bool& taken)>& create);

}  // namespace qb::os::pending

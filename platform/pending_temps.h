// The temporary files this process made with TempFileName and has not yet deleted or
// renamed away: an interrupted run removes them (RemovePendingTempFiles). Kept by the
// platform bodies of TempFileName, DeleteFile and MoveFile.
#pragma once
#include <string>

namespace qb::os::pending {

void Add(const std::string& path);
// After a successful delete or rename of `path`.
void Drop(const std::string& path);
bool Holds(const std::string& path);

}  // namespace qb::os::pending

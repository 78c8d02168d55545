// New content for an unpacked file, written under a temporary name in the target's own
// folder and put in the target's place only once it is complete, so a run that fails
// half-way never costs the file that was there before; and the step that inflates an
// item's data block into it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "archive/reader.h"
#include "platform/platform.h"

namespace qb {

// The folders a run writes new contents in before they take their targets' places: one
// of its own (a marked temporary name, services/debris.h) inside each target folder, made
// when first needed, after the staging folders of ended runs there are cleared, and
// removed when the run ends. A new name in it is quick to look up even where the
// target folder is large (under Wine each look-up of a missing name reads the whole
// folder). Shared by the threads of the run.
class StagingFolders {
 public:
  StagingFolders() = default;
  // Removes the folders; every pending file of the run must be gone by then.
  ~StagingFolders();
  StagingFolders(const StagingFolders&) = delete;
  StagingFolders& operator=(const StagingFolders&) = delete;

  // The staging folder inside `folder` (which ends in a separator), ending in one; the
  // folder itself when none can be made there.
  std::string For(const std::string& folder);

 private:
  std::mutex lock_;
  std::map<std::string, std::string> made_;  // target folder -> its staging folder
};

class PendingFile {
 public:
  // Creates the temporary file (CreateTempFile, prefix "~Zm") in `staging`'s folder for
  // the target's, or next to `target` without one; a failure is kept for Error().
  explicit PendingFile(const std::string& target, StagingFolders* staging = nullptr);
  // Removes the temporary file unless Commit succeeded.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Appends; after a failure further bytes are dropped (the caller still reads its block).
  void Write(const char* data, size_t size);
  // Sets the times the file keeps once in place, on its open handle (a rename changes
  // none of them). False when the system refuses; a file already failed gives false too.
  bool SetTimes(os::FileTime creation, os::FileTime lastAccess, os::FileTime lastWrite);
  // Closes the file and renames it to the target, replacing an existing one when
  // `replace`. A replacing rename that fails on a target file with its read-only, hidden
  // or system attribute runs `beforeRetry` (which clears them) and is tried once more. False,
  // with Error() set, when anything on the way failed.
  bool Commit(bool replace, const std::function<void()>& beforeRetry = {});
  // "Cannot save TARGET: system text" for the first failure.
  const std::string& Error() const { return error_; }

 private:
  void Fail();

  std::string target_;
  std::string temp_;
  os::File file_;
  std::string error_;
  bool committed_ = false;
};

// One data block to decompress, and what became of it.
struct InflateJob {
  std::string Target;
  int64_t ItemStart = 0;  // names the item in error messages
  int64_t DataStart = 0;
  int64_t DataLength = 0;
  StagingFolders* Staging = nullptr;  // where the pending file is made; none: next to the target
  // Once done: the complete, not yet committed file (its own failure to be written is
  // kept inside it, as in a serial run), or the error that decompressing raised.
  std::unique_ptr<PendingFile> Pending;
  std::exception_ptr Error;
  bool Done = false;  // under the workers' lock
};

// Decompresses `job`'s block from `archive` into a new pending file. Raises what
// decompressing raises (a damaged or cut-off block); stops early, raising an object of an
// internal type, when `stop` turns true.
void InflateToPending(ArchiveReader& archive, InflateJob& job, const std::atomic<bool>* stop = nullptr,
                      const ProgressCallback& progress = {});

}  // namespace qb

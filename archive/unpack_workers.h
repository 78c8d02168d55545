// The threads of a parallel unpacking run: each decompresses the data block of a file item
// into a pending file next to its target, reading the archive through a handle of its own,
// while the run reads on and later puts the file in place at the item's turn.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "archive/job_team.h"
#include "archive/reader.h"
#include "archive/unpack_target.h"

namespace qb {

struct UnpackRun;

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

// The threads that decompress jobs' blocks, each through an archive reader of its own;
// stopping ends a block under way at its next piece.
class InflateWorkers : public JobTeam<InflateJob> {
 public:
  // Starts `threads` workers (at least one) on the archive at `archivePath`. Raises
  // QbError when not even one thread can be started.
  InflateWorkers(const std::string& archivePath, unsigned threads);
};

// The file items of `run` with `threads` threads (ExtractItems of a parallel run): the walk
// reads on while workers write the files' contents aside; each item is finished at its
// turn, in archive order. A file goes in place only when every item before it has
// succeeded, and a new folder is made only then too, so an error leaves exactly what a
// serial run leaves. The items read ahead are bounded, and so are the files open aside.
void UnpackInParallel(UnpackRun& run, const TArchiveHead& head, unsigned threads);

}  // namespace qb

// The threads of a parallel unpacking run: each decompresses the data block of a file item
// into a pending file next to its target, reading the archive through a handle of its own,
// while the run reads on and later puts the file in place at the item's turn.
#pragma once
#include <string>

#include "archive/job_team.h"
#include "archive/unpack_target.h"

namespace qb {

struct UnpackRun;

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

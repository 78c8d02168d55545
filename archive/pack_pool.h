// Parallel packing: worker threads compress the files of a packing list ahead of the one
// writer, which takes them strictly in list order and lays them into the archive itself.
// A file below kChunkedDeflateMin is one job: one zlib stream of the whole file, made by the
// same code as a serial run's. A larger one is cut into chunks, each a job of its own that
// any worker takes, so the chunks of one file and the files around it all overlap; the
// block is the one the writer's chunked path makes of that file. Workers log nothing, and
// their errors reach the writer at the item they belong to.
//
// Start order: a job is due when the writer reaches it, so a large one is started ahead
// of its place in the list by about the work the other workers get through while it
// compresses. The run then ends with the list, not with one large file started late.
//
// Memory: the compressed bytes of files not yet written, finished or under way, stay
// within the cap. A worker whose next piece of output would pass it waits, unless its file
// is the one the writer needs next; a file the writer needs before any worker has started
// on it is streamed by the writer itself, and the chunks of such a file that no worker has
// started the writer compresses itself. So the run never stalls, and the peak stays
// below the cap plus one file's block. A file whose block could exceed the cap is never
// taken by a worker: the writer streams it as a serial run does, while the workers go on
// with the files after it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/datetime.h"
#include "platform/platform.h"

namespace qb {

class Deflater;
class ChunkDeflater;

// A file of the list and its size when the run was planned (0 for one that could not be
// looked at: it fails at its turn with the error a serial run gives).
struct PlannedFile {
  std::string Source;
  uint64_t Size = 0;
};
// The files `sources` with their sizes, one look at each, shared among up to `threads`.
std::vector<PlannedFile> PlanFiles(const std::vector<std::string>& sources, unsigned threads = 1);

// One file of the list, as a worker made it ready.
struct PooledFile {
  bool Streamed = false;  // too large for the cap: the writer packs it from the file itself
  TDateTime FileTime = 0;
  std::string Block;  // the compressed data block (empty for an empty file)
};

class PackPool {
 public:
  // Starts up to `threads` workers on the files `files`, given in list order, with
  // `memoryCap` bytes for blocks; `utcTimes` as OpenPackSource's. Raises QbError when not
  // even one thread can be started, or zlib cannot start.
  PackPool(const std::vector<PlannedFile>& files, unsigned threads, uint64_t memoryCap,
           bool utcTimes = false);
  // Stops the workers (a compression under way ends at its next piece of output) and
  // waits for them.
  ~PackPool();
  PackPool(const PackPool&) = delete;
  PackPool& operator=(const PackPool&) = delete;

  // Waits for file `index` and hands it over (as Streamed when no worker has started on it
  // yet); raises the error its worker met (a missing or unreadable file, one of 4 GiB or
  // more, one that changed, a zlib error), the same that packing it serially raises. Each
  // index is taken once, in increasing order.
  PooledFile Take(size_t index);
  // Tells the pool that the block taken last is written: its memory counts no more.
  void Written();
  // The most bytes of blocks the pool held at one time so far.
  uint64_t PeakMemory();

 private:
  enum class State { Waiting, Running, Ready, Failed };
  // One chunk of a file cut into chunks.
  struct Piece {
    bool Started = false;
    std::string Out;  // raw deflate data
    unsigned long Adler = 1;
  };
  struct Slot {
    std::string Source;
    uint32_t Size = 0;  // as planned; the size of a chunked file's chunks depends on it
    State Status = State::Waiting;
    PooledFile File;
    uint64_t Held = 0;  // bytes of its block counted in inUse_
    std::exception_ptr Error;
    std::vector<Piece> Pieces;          // none: the file is one job
    size_t PiecesLeft = 0;              // not yet done
    std::optional<os::FileStamp> Seen;  // the file as its finished chunks found it
  };
  struct Job {
    size_t File;
    size_t Piece;  // kWhole: the file is one job
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static constexpr size_t kFinished = static_cast<size_t>(-2);
  static constexpr size_t kWhole = static_cast<size_t>(-1);

  void Work();
  bool WaitingLocked(const Job& job) const;
  // Under the lock: the job a free worker starts now; File kNone to wait, kFinished to stop.
  Job PickLocked();
  // Under the lock: marks `job` as started.
  void StartLocked(const Job& job);
  void Compress(size_t index, Deflater& deflater);
  void CompressPiece(size_t index, size_t piece, ChunkDeflater& deflater);
  // Counts `bytes` more output of file `index`, first waiting for room; false when the
  // pool stops or the file has failed.
  bool Charge(size_t index, uint64_t bytes);
  void Finish(size_t index, State status, PooledFile file, std::exception_ptr error);
  void FinishPiece(size_t index, size_t piece, std::string out, unsigned long adler,
                   const os::FileStamp& seen, TDateTime fileTime);

  const uint64_t cap_;
  const bool utcTimes_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::vector<Job> order_;  // start order, by when each job must start to be in time
  size_t orderDone_ = 0;    // order_ before it holds no waiting job
  size_t head_ = 0;         // the file the writer takes next
  size_t end_;              // no file from here on is needed (a file before it failed)
  uint64_t inUse_ = 0;      // bytes of blocks not yet written, finished or under way
  uint64_t taken_ = 0;      // bytes of the block handed over last, until Written
  uint64_t peak_ = 0;
  std::atomic<bool> stopping_{false};              // also read by compressions under way
  std::unique_ptr<ChunkDeflater> writerDeflater_;  // for the chunks the writer compresses itself
  std::vector<std::thread> workers_;
};

}  // namespace qb

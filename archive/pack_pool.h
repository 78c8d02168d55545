// Parallel packing: worker threads compress the files of a packing list ahead of the one
// writer, which takes them strictly in list order and lays them into the archive itself.
// Every item a worker makes is one zlib stream of the whole file, made by the same code as
// a serial run's (files large enough to be compressed in chunks go to the writer); workers
// log nothing and their errors reach the writer at the item they belong to.
//
// Start order: a file is due when the writer reaches it, so a large one is started ahead
// of its place in the list by about the work the other workers get through while it
// compresses. The run then ends with the list, not with one large file started late.
//
// Memory: the compressed bytes of files not yet written, finished or under way, stay
// within the cap. A worker whose next piece of output would pass it waits, unless its file
// is the one the writer needs next; a file the writer needs before any worker has started
// on it is streamed by the writer itself. So the run never stalls, and the peak stays
// below the cap plus one file's block. A file whose block could exceed the cap is never
// taken by a worker: the writer streams it as a serial run does, while the workers go on
// with the files after it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/datetime.h"

namespace qb {

class Deflater;

// One file of the list, as a worker made it ready.
struct PooledFile {
  bool Streamed = false;  // too large for the cap: the writer packs it from the file itself
  TDateTime FileTime = 0;
  std::string Block;  // the compressed data block (empty for an empty file)
};

class PackPool {
 public:
  // Starts up to `threads` workers on the files `sources`, given in list order, with
  // `memoryCap` bytes for blocks; `utcTimes` as OpenPackSource's. Raises QbError when not
  // even one thread can be started.
  PackPool(std::vector<std::string> sources, unsigned threads, uint64_t memoryCap, bool utcTimes = false);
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
  struct Slot {
    std::string Source;
    State Status = State::Waiting;
    PooledFile File;
    uint64_t Held = 0;  // bytes of its block counted in inUse_
    std::exception_ptr Error;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static constexpr size_t kFinished = static_cast<size_t>(-2);

  void Work();
  // Under the lock: the file a free worker starts now, kNone to wait, kFinished to stop.
  size_t PickLocked();
  void Compress(size_t index, Deflater& deflater);
  // Counts `bytes` more output of file `index`, first waiting for room; false when the
  // pool stops.
  bool Charge(size_t index, uint64_t bytes);
  void Finish(size_t index, State status, PooledFile file, std::exception_ptr error);

  const uint64_t cap_;
  const bool utcTimes_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::vector<size_t> order_;  // start order, by when each file must start to be in time
  size_t orderDone_ = 0;       // order_ before it holds no waiting file
  size_t head_ = 0;            // the file the writer takes next
  size_t end_;                 // no file from here on is needed (a file before it failed)
  uint64_t inUse_ = 0;         // bytes of blocks not yet written, finished or under way
  uint64_t taken_ = 0;         // bytes of the block handed over last, until Written
  uint64_t peak_ = 0;
  std::atomic<bool> stopping_{false};  // also read by compressions under way
  std::vector<std::thread> workers_;
};

}  // namespace qb

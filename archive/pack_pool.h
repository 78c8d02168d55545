// Parallel packing: worker threads compress the files of a packing list ahead of the one
// writer, which takes them strictly in list order and lays them into the archive itself.
// Every item is still one zlib stream of the whole file, made by the same code, so the
// archive's bytes are those of a serial run whatever the number of threads; workers log
// nothing and their errors reach the writer at the item they belong to.
//
// Start order: a file is due when the writer reaches it, so a large one is started ahead
// of its place in the list by about the work the other workers get through while it
// compresses. The run then ends with the list, not with one large file started late.
//
// Memory: a worker reserves the worst-case size of a file's block before it starts on it,
// and the blocks reserved or waiting for their turn stay within the cap. Only the file the
// writer needs next may always start, even when blocks of later files fill the cap; that
// keeps the run moving, and the peak at cap + one block. A file whose block could exceed
// the cap is not taken by a worker: the writer streams it from the file as a serial run
// does, while the workers go on with the files after it.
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

// One file of the list, as a worker made it ready.
struct PooledFile {
  bool Streamed = false;  // too large for the cap: the writer packs it from the file itself
  TDateTime FileTime = 0;
  std::string Block;      // the compressed data block (empty for an empty file)
};

class PackPool {
 public:
  // Starts up to `threads` workers on the files `sources`, given in list order, with
  // `memoryCap` bytes for blocks. Raises QbError when not even one thread can be started.
  PackPool(std::vector<std::string> sources, unsigned threads, uint64_t memoryCap);
  // Stops the workers (a compression under way ends at its next piece of output) and
  // waits for them.
  ~PackPool();
  PackPool(const PackPool&) = delete;
  PackPool& operator=(const PackPool&) = delete;

  // Waits for file `index` and hands it over; raises the error its worker met (a missing
  // or unreadable file, one of 4 GiB or more, one that changed, a zlib error), the same
  // that packing it serially raises. Each index is taken once, in increasing order.
  PooledFile Take(size_t index);
  // Tells the pool that the block taken last is written: its memory counts no more.
  void Written();

 private:
  enum class State { Waiting, Running, Ready, Failed };
  struct Slot {
    std::string Source;
    uint64_t Bound = 0;  // reserved when it starts: the largest block its size can give
    State Status = State::Waiting;
    PooledFile File;
    uint64_t Held = 0;   // bytes counted for it in inUse_
    std::exception_ptr Error;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static constexpr size_t kFinished = static_cast<size_t>(-2);

  void Work();
  // Under the lock: the file a free worker starts now, kNone to wait, kFinished to stop.
  size_t PickLocked();
  void Compress(size_t index);
  void Finish(size_t index, State status, PooledFile file, std::exception_ptr error);

  const uint64_t cap_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::vector<size_t> order_;  // start order, by when each file must start to be in time
  size_t orderDone_ = 0;       // order_ before it holds no waiting file
  size_t head_ = 0;            // the file the writer takes next
  size_t end_;                 // no file from here on is needed (a file before it failed)
  uint64_t inUse_ = 0;         // bytes reserved or held by blocks not yet written
  uint64_t taken_ = 0;         // bytes of the block handed over last, until Written
  std::atomic<bool> stopping_{false};  // also read by compressions under way
  std::vector<std::thread> workers_;
};

}  // namespace qb

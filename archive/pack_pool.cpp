#include "archive/pack_pool.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "archive/archive_writer.h"
#include "archive/chunked_deflate.h"
#include "archive/deflate_stream.h"
#include "base/error.h"
#include "platform/platform.h"

namespace qb {
namespace {

// Raised inside a worker's compression when the pool stops; never leaves the worker.
struct PoolStopping {};

// The largest block zlib can make of `size` bytes (its compressBound) plus the length word.
uint64_t BlockBound(uint64_t size) {
  if (size == 0) return 0;
  return 4 + size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
}

// Files the writer packs itself: one whose block could pass the cap, and one large enough
// to be compressed in chunks on threads of its own.
bool WriterStreams(uint64_t size, uint64_t cap) {
  return BlockBound(size) > cap || size >= kChunkedDeflateMin;
}

// The size the plan counts on; a file that cannot be opened now counts nothing and fails
// at its turn with the error a serial run gives.
uint64_t PlannedSize(const std::string& path) {
  int64_t size = 0;
  return os::GetFileSize(path, size) ? static_cast<uint64_t>(std::max<int64_t>(size, 0)) : 0;
}

}  // namespace

PackPool::PackPool(std::vector<std::string> sources, unsigned threads, uint64_t memoryCap, bool utcTimes)
    : cap_(memoryCap), utcTimes_(utcTimes), end_(sources.size()) {
  slots_.resize(sources.size());
  const size_t workers = std::min<size_t>(std::max(threads, 1u), slots_.size());

  // The writer reaches file i when the work before it is done, at about before(i) / workers;
  // started at before(i) - (workers - 1) * size(i) in the same units, it is ready then.
  std::vector<std::pair<double, size_t>> due;
  uint64_t before = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    slot.Source = std::move(sources[i]);
    const uint64_t size = PlannedSize(slot.Source);
    if (WriterStreams(size, cap_)) {
      slot.Status = State::Ready;
      slot.File.Streamed = true;
    } else {
      due.emplace_back(
          static_cast<double>(before) - static_cast<double>(workers - 1) * static_cast<double>(size), i);
    }
    before += size;
  }
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : due) order_.push_back(entry.second);

  try {
    for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked still finish the work; none at all cannot.
    if (workers_.empty()) throw QbError("Cannot start a thread for packing");
  }
}

PackPool::~PackPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

size_t PackPool::PickLocked() {
  while (orderDone_ < order_.size() && slots_[order_[orderDone_]].Status != State::Waiting) ++orderDone_;
  if (orderDone_ == order_.size()) return kFinished;
  // The file the writer waits for goes first; others start while there is room.
  if (head_ < end_ && slots_[head_].Status == State::Waiting) return head_;
  if (inUse_ >= cap_) return kNone;
  for (size_t k = orderDone_; k < order_.size(); ++k) {
    const size_t i = order_[k];
    if (i < end_ && slots_[i].Status == State::Waiting) return i;
  }
  return kFinished;  // what is left lies behind a failed file
}

void PackPool::Work() {
  std::unique_ptr<Deflater> deflater;  // one per worker, reset for each file
  for (;;) {
    size_t index = kNone;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return stopping_ || (index = PickLocked()) != kNone; });
      if (stopping_ || index == kFinished) return;
      slots_[index].Status = State::Running;
    }
    try {
      if (!deflater) deflater = std::make_unique<Deflater>();
    } catch (...) {
      Finish(index, State::Failed, PooledFile(), std::current_exception());
      continue;
    }
    try {
      Compress(index, *deflater);
    } catch (const PoolStopping&) {
      return;
    }
  }
}

bool PackPool::Charge(size_t index, uint64_t bytes) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return stopping_ || index == head_ || inUse_ + bytes <= cap_; });
  if (stopping_) return false;
  inUse_ += bytes;
  peak_ = std::max(peak_, inUse_);
  slots_[index].Held += bytes;
  return true;
}

void PackPool::Compress(size_t index, Deflater& deflater) {
  // Source does not change once the pool runs: read without the lock.
  const Slot& slot = slots_[index];
  PooledFile ready;
  try {
    PackSource source = OpenPackSource(slot.Source, utcTimes_);
    ready.FileTime = source.FileTime;
    if (WriterStreams(source.Size, cap_)) {
      // Grown since the plan: the writer packs it from the file itself.
      ready.Streamed = true;
    } else {
      ready.Block.reserve(static_cast<size_t>(BlockBound(source.Size)));
      DeflateFileBlock(deflater, source.File, slot.Source, source.Size,
                       [this, index, &ready](const char* data, size_t size) {
                         if (!Charge(index, size)) throw PoolStopping();
                         ready.Block.append(data, size);
                       });
      CheckPackSourceUnchanged(source, slot.Source);
    }
  } catch (const PoolStopping&) {
    throw;
  } catch (...) {
    Finish(index, State::Failed, PooledFile(), std::current_exception());
    return;
  }
  Finish(index, State::Ready, std::move(ready), nullptr);
}

void PackPool::Finish(size_t index, State status, PooledFile file, std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    Slot& slot = slots_[index];
    slot.Status = status;
    slot.File = std::move(file);
    slot.Error = std::move(error);
    if (status == State::Failed) {
      inUse_ -= slot.Held;
      slot.Held = 0;
      // The writer ends the run at a failed file at the latest: nothing behind it is needed.
      end_ = std::min(end_, index + 1);
    }
  }
  changed_.notify_all();
}

PooledFile PackPool::Take(size_t index) {
  std::unique_lock<std::mutex> hold(lock_);
  head_ = index;
  changed_.notify_all();
  Slot& slot = slots_[index];
  if (slot.Status == State::Waiting) {
    // No worker is on it: waiting for one could wait for room that only this writer makes.
    slot.Status = State::Ready;
    slot.File.Streamed = true;
  }
  changed_.wait(hold, [&] { return slot.Status == State::Ready || slot.Status == State::Failed; });
  if (slot.Status == State::Failed) std::rethrow_exception(slot.Error);
  // The next file becomes the one the writer waits for only when this one is written, so
  // at most one block is ever counted beyond the cap.
  taken_ = slot.Held;
  slot.Held = 0;
  return std::move(slot.File);
}

void PackPool::Written() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    inUse_ -= taken_;
    taken_ = 0;
  }
  changed_.notify_all();
}

uint64_t PackPool::PeakMemory() {
  std::lock_guard<std::mutex> hold(lock_);
  return peak_;
}

}  // namespace qb

#include "archive/pack_pool.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include <zlib.h>

#include "archive/archive_writer.h"
#include "archive/chunked_deflate.h"
#include "archive/deflate_stream.h"
#include "archive/filetime.h"
#include "base/error.h"
#include "platform/platform.h"

namespace qb {
namespace {

// Raised inside a worker's compression when the pool stops; never leaves the worker.
struct PoolStopping {};

template <typename Raise>
std::exception_ptr ErrorOf(Raise raise) {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The largest block zlib can make of `size` bytes (its compressBound) plus the length word.
uint64_t BlockBound(uint64_t size) {
  if (size == 0) return 0;
  return 4 + size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
}

// Files the writer packs itself: one whose block could pass the cap (or that the format
// cannot hold, which the writer refuses).
bool WriterStreams(uint64_t size, uint64_t cap) { return BlockBound(size) > cap || size > UINT32_MAX; }

}  // namespace

std::vector<PlannedFile> PlanFiles(const std::vector<std::string>& sources, unsigned threads) {
  std::vector<PlannedFile> files(sources.size());
  auto look = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      int64_t size = 0;
      files[i] = {sources[i],
                  os::GetFileSize(sources[i], size) ? static_cast<uint64_t>(std::max<int64_t>(size, 0)) : 0};
    }
  };
  // Thousands of look-ups are a serial start the threads can share: helper k takes slice
  // k, this thread what no helper took.
  constexpr size_t kPerThread = 256;
  const size_t helpers = std::min<size_t>(std::max(threads, 1u) - 1, files.size() / kPerThread);
  const size_t slice = files.size() / (helpers + 1);
  std::vector<std::thread> started;
  try {
    while (started.size() < helpers)
      started.emplace_back(look, started.size() * slice, (started.size() + 1) * slice);
  } catch (const std::system_error&) {
    // Fewer helpers: the rest is looked up here.
  }
  look(started.size() * slice, files.size());
  for (std::thread& helper : started) helper.join();
  return files;
}

PackPool::PackPool(const std::vector<PlannedFile>& files, unsigned threads, uint64_t memoryCap, bool utcTimes)
    : cap_(memoryCap), utcTimes_(utcTimes), end_(files.size()) {
  slots_.resize(files.size());
  const size_t workers = std::min<size_t>(std::max(threads, 1u), slots_.size());

  // The writer reaches byte b of the list when the work before it is done, at about
  // b / workers; a job of n bytes started at b - (workers - 1) * n in the same units is
  // ready then.
  std::vector<std::pair<double, Job>> due;
  auto plan = [&](uint64_t at, uint64_t size, Job job) {
    due.emplace_back(static_cast<double>(at) - static_cast<double>(workers - 1) * static_cast<double>(size),
                     job);
  };
  uint64_t before = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    slot.Source = files[i].Source;
    const uint64_t size = files[i].Size;
    if (WriterStreams(size, cap_)) {
      slot.Status = State::Ready;
      slot.File.Streamed = true;
      before += size;
      continue;
    }
    slot.Size = static_cast<uint32_t>(size);
    if (size >= kChunkedDeflateMin) {
      slot.Pieces.resize(DeflateChunkCount(size));
      slot.PiecesLeft = slot.Pieces.size();
      const uint64_t chunk = DeflateChunkSizeFor(size);
      for (size_t k = 0; k < slot.Pieces.size(); ++k)
        plan(before + k * chunk, DeflateChunkLength(size, k), Job{i, k});
      // For the chunks the writer may have to compress itself.
      if (!writerDeflater_) writerDeflater_ = std::make_unique<ChunkDeflater>();
    } else {
      plan(before, size, Job{i, kWhole});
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

bool PackPool::WaitingLocked(const Job& job) const {
  const Slot& slot = slots_[job.File];
  if (job.Piece == kWhole) return slot.Status == State::Waiting;
  return (slot.Status == State::Waiting || slot.Status == State::Running) && !slot.Pieces[job.Piece].Started;
}

PackPool::Job PackPool::PickLocked() {
  while (orderDone_ < order_.size() && !WaitingLocked(order_[orderDone_])) ++orderDone_;
  if (orderDone_ == order_.size()) return Job{kFinished, 0};
  // The file the writer waits for goes first; others start while there is room.
  if (head_ < end_) {
    const Slot& slot = slots_[head_];
    if (slot.Pieces.empty() && slot.Status == State::Waiting) return Job{head_, kWhole};
    for (size_t k = 0; k < slot.Pieces.size(); ++k)
      if (WaitingLocked(Job{head_, k})) return Job{head_, k};
  }
  if (inUse_ >= cap_) return Job{kNone, 0};
  for (size_t k = orderDone_; k < order_.size(); ++k) {
    const Job& job = order_[k];
    if (job.File < end_ && WaitingLocked(job)) return job;
  }
  return Job{kFinished, 0};  // what is left lies behind a failed file
}

void PackPool::StartLocked(const Job& job) {
  Slot& slot = slots_[job.File];
  slot.Status = State::Running;
  if (job.Piece != kWhole) slot.Pieces[job.Piece].Started = true;
}

void PackPool::Work() {
  // One of each per worker, reset for each file or chunk.
  std::unique_ptr<Deflater> deflater;
  std::unique_ptr<ChunkDeflater> chunkDeflater;
  for (;;) {
    Job job{kNone, 0};
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return stopping_ || (job = PickLocked()).File != kNone; });
      if (stopping_ || job.File == kFinished) return;
      StartLocked(job);
    }
    try {
      if (job.Piece == kWhole && !deflater) deflater = std::make_unique<Deflater>();
      if (job.Piece != kWhole && !chunkDeflater) chunkDeflater = std::make_unique<ChunkDeflater>();
    } catch (...) {
      Finish(job.File, State::Failed, PooledFile(), std::current_exception());
      continue;
    }
    try {
      if (job.Piece == kWhole)
        Compress(job.File, *deflater);
      else
        CompressPiece(job.File, job.Piece, *chunkDeflater);
    } catch (const PoolStopping&) {
      return;
    }
  }
}

bool PackPool::Charge(size_t index, uint64_t bytes) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return stopping_ || index == head_ || inUse_ + bytes <= cap_; });
  if (stopping_ || slots_[index].Status == State::Failed) return false;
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
    if (WriterStreams(source.Size, cap_) || source.Size >= kChunkedDeflateMin) {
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

void PackPool::CompressPiece(size_t index, size_t piece, ChunkDeflater& deflater) {
  // Source and Size do not change once the pool runs: read without the lock.
  const Slot& slot = slots_[index];
  DeflateChunk chunk;
  os::FileStamp seen;
  TDateTime fileTime = 0;
  try {
    PackSource source = OpenPackSource(slot.Source, utcTimes_);
    // Its chunks were cut for the planned size: any other is a file that changed.
    if (source.Size != slot.Size) RaiseFileChanged(slot.Source);
    ReadDeflateChunk(source.File, slot.Source, slot.Size, piece, chunk);
    CheckPackSourceUnchanged(source, slot.Source);
    source.File.Close();
    seen = source.Opened;
    fileTime = source.FileTime;
    deflater.Run(chunk);
  } catch (...) {
    Finish(index, State::Failed, PooledFile(), std::current_exception());
    return;
  }
  if (!Charge(index, chunk.Out.size())) {
    if (stopping_) throw PoolStopping();
    return;  // the file failed meanwhile
  }
  FinishPiece(index, piece, std::move(chunk.Out), chunk.Adler, seen, fileTime);
}

void PackPool::FinishPiece(size_t index, size_t piece, std::string out, unsigned long adler,
                           const os::FileStamp& seen, TDateTime fileTime) {
  Slot& slot = slots_[index];
  bool changed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (slot.Status == State::Failed) return;
    // Its chunks must all come from the same contents.
    changed = slot.Seen && seen != *slot.Seen;
    if (!changed) {
      slot.Seen = seen;
      if (piece == 0) slot.File.FileTime = fileTime;
      slot.Pieces[piece].Out = std::move(out);
      slot.Pieces[piece].Adler = adler;
      if (--slot.PiecesLeft > 0) return;
    }
  }
  if (changed) {
    Finish(index, State::Failed, PooledFile(), ErrorOf([&] { RaiseFileChanged(slot.Source); }));
    return;
  }
  // The last chunk: the pieces' output is no one else's any more (their Started flags are
  // still read under the lock, and stay as they are).
  PooledFile ready;
  ready.FileTime = slot.File.FileTime;
  ready.Block = ChunkedBlockHead(slot.Size);
  uLong whole = 1;
  for (size_t k = 0; k < slot.Pieces.size(); ++k) {
    Piece& p = slot.Pieces[k];
    ready.Block += p.Out;
    std::string().swap(p.Out);
    whole = adler32_combine(whole, p.Adler, static_cast<z_off_t>(DeflateChunkLength(slot.Size, k)));
  }
  ready.Block += ChunkedBlockTrailer(whole);
  Finish(index, State::Ready, std::move(ready), nullptr);
}

void PackPool::Finish(size_t index, State status, PooledFile file, std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    Slot& slot = slots_[index];
    if (slot.Status == State::Failed) return;  // its first error stands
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
  // No worker is on it: waiting for one could wait for room that only this writer makes.
  if (slot.Pieces.empty() && slot.Status == State::Waiting) {
    slot.Status = State::Ready;
    slot.File.Streamed = true;
  }
  for (size_t k = 0; k < slot.Pieces.size(); ++k) {
    if (!WaitingLocked(Job{index, k})) continue;
    StartLocked(Job{index, k});
    hold.unlock();
    CompressPiece(index, k, *writerDeflater_);
    hold.lock();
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

#include "archive/unpack_workers.h"

#include <algorithm>
#include <system_error>

#include "base/error.h"

namespace qb {
namespace {

// Raised inside a worker's block when the run stops; never leaves the worker.
struct WorkersStopping {};

}  // namespace

void InflateToPending(ArchiveReader& archive, InflateJob& job, const std::atomic<bool>* stop) {
  archive.Seek(job.ItemStart);
  archive.ReadItemHead();
  archive.Seek(job.DataStart);
  job.Pending = std::make_unique<PendingFile>(job.Target, job.Staging);
  PendingFile& pending = *job.Pending;
  archive.InflateBlockTo(job.DataLength, [&pending, stop](const char* data, size_t size) {
    if (stop && *stop) throw WorkersStopping();
    pending.Write(data, size);
  });
}

InflateWorkers::InflateWorkers(std::string archivePath, unsigned threads) : path_(std::move(archivePath)) {
  try {
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked still finish the work; none at all cannot.
    if (threads_.empty()) throw QbError("Cannot start a thread for unpacking");
  }
}

InflateWorkers::~InflateWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void InflateWorkers::Submit(InflateJob* job) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(job);
  }
  changed_.notify_all();
}

bool InflateWorkers::IsDone(const InflateJob* job) {
  std::lock_guard<std::mutex> hold(lock_);
  return job->Done;
}

void InflateWorkers::Wait(const InflateJob* job) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return job->Done; });
}

void InflateWorkers::Work() {
  std::unique_ptr<ArchiveReader> archive;
  for (;;) {
    InflateJob* job = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
    }
    try {
      if (!archive) archive = std::make_unique<ArchiveReader>(path_);
      InflateToPending(*archive, *job, &stopping_);
    } catch (const WorkersStopping&) {
      return;
    } catch (...) {
      job->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      job->Done = true;
    }
    changed_.notify_all();
  }
}

}  // namespace qb

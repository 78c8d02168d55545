#include "archive/unpack_workers.h"

#include <algorithm>
#include <system_error>

#include "archive/unpack_steps.h"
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
  job.Pending = std::make_unique<PendingFile>(job.Target);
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

void UnpackInParallel(UnpackRun& run, const TArchiveHead& head, unsigned threads) {
  const size_t readAhead = 4 * static_cast<size_t>(threads);
  std::deque<std::unique_ptr<ItemPlan>> window;
  InflateWorkers workers(run.Archive.Path(), threads);  // stopped before the window goes
  auto finishFirst = [&] {
    ItemPlan& plan = *window.front();
    if (plan.NeedsData(plan.Exists)) workers.Wait(&plan.Job);
    FinishItem(run, plan, plan.IsFile && os::FileExists(plan.Job.Target));
    window.pop_front();
  };
  auto finishAll = [&] {
    while (!window.empty()) finishFirst();
  };
  auto readItem = [&](const ItemRef& item) {
    auto plan = std::make_unique<ItemPlan>(run.Pub, true);
    plan->Log("==" + std::to_string(item.Number) + "=开始fi");
    try {
      ReadItem(run, item, *plan, finishAll);
    } catch (...) {
      // The items before end first, as they would have; their own error comes first.
      const std::exception_ptr error = std::current_exception();
      finishAll();
      plan->Log.Flush();
      std::rethrow_exception(error);
    }
    if (plan->NeedsData(plan->Exists)) workers.Submit(&plan->Job);
    window.push_back(std::move(plan));
    while (!window.empty() &&
           (!window.front()->NeedsData(window.front()->Exists) || workers.IsDone(&window.front()->Job)))
      finishFirst();
    while (window.size() > readAhead) finishFirst();
  };
  try {
    WalkRunItems(run, head, readItem);
  } catch (...) {
    // An item the walk refused: the items before it end first, as above.
    const std::exception_ptr error = std::current_exception();
    finishAll();
    std::rethrow_exception(error);
  }
  finishAll();
}

}  // namespace qb

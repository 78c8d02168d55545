// Threads that take jobs in the order they were submitted and run each with a runner of
// their own (a compressor, an open archive), made on the thread when it starts its first
// job and told where to see that the team is stopping, so a long job can end early. A job has `bool Done` and
// `std::exception_ptr Error`, both under the team's lock; it stays where it is until it is done or the team
// is gone.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/error.h"

namespace qb {

template <typename Job>
class JobTeam {
 public:
  using Runner = std::function<void(Job&)>;

  // Starts `threads` threads (at least one); raises QbError(`failure`) when not even one
  // can be started. A runner that raises while the team is stopping leaves its job undone.
  JobTeam(unsigned threads, std::function<Runner(const std::atomic<bool>& stopping)> makeRunner,
          const char* failure)
      : makeRunner_(std::move(makeRunner)) {
    try {
      for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked still finish the work; none at all cannot.
      if (threads_.empty()) throw QbError(failure);
    }
  }
  ~JobTeam() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  JobTeam(const JobTeam&) = delete;
  JobTeam& operator=(const JobTeam&) = delete;

  size_t Size() const { return threads_.size(); }

  void Submit(Job* job) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back(job);
    }
    work_.notify_one();
  }
  bool IsDone(const Job* job) {
    std::lock_guard<std::mutex> hold(lock_);
    return job->Done;
  }
  void Wait(const Job* job) {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return job->Done; });
  }

 private:
  void Work() {
    Runner runner;
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> hold(lock_);
        work_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      std::exception_ptr error;
      try {
        if (!runner) runner = makeRunner_(stopping_);
        runner(*job);
      } catch (...) {
        if (stopping_) return;
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> hold(lock_);
        job->Error = error;
        job->Done = true;
      }
      done_.notify_all();
    }
  }

  const std::function<Runner(const std::atomic<bool>&)> makeRunner_;
  std::mutex lock_;
  // Apart, so that a new job wakes one thread and a finished one only those waiting for it.
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace qb

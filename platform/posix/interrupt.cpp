#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/platform.h"

namespace qb::os {

void EndOnInterrupt() {
  // Blocked in every thread (they inherit the mask) and taken by one thread of our own,
  // so the removal runs as ordinary code, not inside a signal handler. A SIGPIPE raised
  // by a write of ours stays with that thread; the write fails with EPIPE.
  static sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([] {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    RemovePendingTempFiles();
    ::_exit(128 + signal);
  }).detach();
}

}  // namespace qb::os

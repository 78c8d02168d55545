#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/platform.h"
#include "platform/tool.h"

namespace qb::os {
namespace {

int wakeFd = -1;

// Whatever thread the signal lands on (the runtime's own threads block nothing), the
// handler only passes its number on; the removal runs as ordinary code on our thread.
void OnSignal(int signal) {
  const unsigned char number = static_cast<unsigned char>(signal);
  if (::write(wakeFd, &number, 1) < 0) ::_exit(128 + signal);
}

}  // namespace

void EndOnInterrupt() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  wakeFd = fds[1];
  const int readFd = fds[0];
  std::thread([readFd] {
    unsigned char number = 0;
    while (::read(readFd, &number, 1) != 1) {
    }
    RemovePendingTempFiles();
    ::_exit(128 + number);
  }).detach();
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // A write into a closed pipe raises SIGPIPE too: the run ends the same way, while the
  // write itself fails with EPIPE.
  for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) ::sigaction(signal, &action, nullptr);
}

}  // namespace qb::os

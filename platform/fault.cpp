#include <array>
#include <atomic>

#include "platform/platform.h"

namespace qb::os::fault {
namespace {

// Atomic, so an operation that works on several threads (parallel packing) still meets
// exactly one N-th call.
constexpr int kKinds = static_cast<int>(Kind::Count);
std::array<std::atomic<int>, kKinds> armedAt{};  // 0: disarmed
std::array<std::atomic<int>, kKinds> calls{};
std::atomic<bool> fired{false};

}  // namespace

void Arm(Kind kind, int n) {
  calls[static_cast<int>(kind)] = 0;
  armedAt[static_cast<int>(kind)] = n;
  fired = false;
}

void DisarmAll() {
  for (std::atomic<int>& n : armedAt) n = 0;
  for (std::atomic<int>& n : calls) n = 0;
  fired = false;
}

int Calls(Kind kind) { return calls[static_cast<int>(kind)]; }

bool Fired() { return fired; }

bool Hit(Kind kind) {
  const int k = static_cast<int>(kind);
  const int armed = armedAt[k].load(std::memory_order_relaxed);
  if (armed == 0) return false;
  if (++calls[k] != armed) return false;
  fired = true;
  return true;
}

}  // namespace qb::os::fault

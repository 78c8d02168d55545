#include <array>

#include "platform/platform.h"

namespace qb::os::fault {
namespace {

constexpr int kKinds = static_cast<int>(Kind::Count);
std::array<int, kKinds> armedAt{};  // 0: disarmed
std::array<int, kKinds> calls{};
bool fired = false;

}  // namespace

void Arm(Kind kind, int n) {
  armedAt[static_cast<int>(kind)] = n;
  calls[static_cast<int>(kind)] = 0;
  fired = false;
}

void DisarmAll() {
  armedAt.fill(0);
  calls.fill(0);
  fired = false;
}

int Calls(Kind kind) { return calls[static_cast<int>(kind)]; }

bool Fired() { return fired; }

bool Hit(Kind kind) {
  const int k = static_cast<int>(kind);
  if (armedAt[k] == 0) return false;
  if (++calls[k] != armedAt[k]) return false;
  fired = true;
  return true;
}

}  // namespace qb::os::fault

#include "platform/testing.h"
#include "support/env_scope.h"

#include <ctime>

#include "platform/platform.h"

namespace qb::test {
namespace {

#ifdef _WIN32
// Wine takes the zone once, when the process starts.
constexpr bool kZoneFollowsTz = false;
void ReadZoneAgain() {}
#else
constexpr bool kZoneFollowsTz = true;
// The C library reads TZ again only when asked.
void ReadZoneAgain() { tzset(); }
#endif

}  // namespace

EnvScope::EnvScope(const char* name, const std::string& value) : name_(name), saved_(os::GetEnv(name)) {
  os::SetEnv(name, value);
}

EnvScope::~EnvScope() { os::SetEnv(name_, saved_); }

ZoneScope::ZoneScope(const char* zone) : active_(kZoneFollowsTz) {
  if (!active_) return;
  saved_ = os::GetEnv("TZ");
  os::SetEnv("TZ", zone);
  ReadZoneAgain();
}

ZoneScope::~ZoneScope() {
  if (!active_) return;
  os::SetEnv("TZ", saved_);
  ReadZoneAgain();
}

}  // namespace qb::test

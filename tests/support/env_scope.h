// Environment settings that last for one scope and are put back after it.
#pragma once
#include <string>

namespace qb::test {

// Sets an environment variable through the system and restores its old value.
class EnvScope {
 public:
  EnvScope(const char* name, const std::string& value);
  ~EnvScope();
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  std::string name_, saved_;
};

// Puts the process in the time zone `zone` (an IANA name) where a running process can
// change its zone: on Linux through TZ. Under Wine the zone is fixed when the process
// starts, so there Active() is false and nothing changes.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone);
  ~ZoneScope();
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
  std::string saved_;
};

}  // namespace qb::test

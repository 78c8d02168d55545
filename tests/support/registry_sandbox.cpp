/*
 * Points QUENBY_REGISTRY into the sandbox's own temporary folder, puts the saved value back at the
 * end, and builds names from the file time and a counter, so that two calls in one clock tick
 * still differ.
 */
#include "platform/testing.h"
#include "support/registry_sandbox.h"

#include "platform/platform.h"

namespace qb::test {
namespace {

std::string Unique() {
  static unsigned counter = 0;
  return std::to_string(os::NowFileTime()) + "_" + std::to_string(++counter);
}

}  // namespace

RegistrySandbox::RegistrySandbox() : saved_(os::GetEnv("QUENBY_REGISTRY")) {
  os::SetEnv("QUENBY_REGISTRY", dir_ / "registry");
}

// Runs before dir_ is destroyed, so the variable is restored while the folder still exists.
RegistrySandbox::~RegistrySandbox() { os::SetEnv("QUENBY_REGISTRY", saved_); }

std::string RegistrySandbox::FreshKey() const { return "SOFTWARE\\QuenbyTest\\" + Unique(); }

std::string RegistrySandbox::FreshAppName() const { return "QbTest" + Unique(); }

}  // namespace qb::test

// Keeps registry writes of a test away from everything else: on Linux the file-backed store
// moves to a fresh temporary file; on Windows (and Wine) the real HKEY_CURRENT_USER is used,
// so each test takes key and application names that no earlier run has used.
#pragma once
#include <string>

#include "support/tempdir.h"

namespace qb::test {

class RegistrySandbox {
 public:
  RegistrySandbox();   // points QUENBY_REGISTRY at a file of its own
  ~RegistrySandbox();  // restores the variable
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  // "SOFTWARE\QuenbyTest\<unique>" below HKEY_CURRENT_USER, not yet existing.
  std::string FreshKey() const;
  // A name "QbTest<unique>" whose application key SOFTWARE\Ralk\<name> doesn't exist yet.
  std::string FreshAppName() const;

 private:
  TempDir dir_;
  std::string saved_;
};

}  // namespace qb::test

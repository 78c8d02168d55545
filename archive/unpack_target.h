// New content for an unpacked file, written under a temporary name in the target's own
// folder and put in the target's place only once it is complete, so a run that fails
// half-way never costs the file that was there before.
#pragma once
#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace qb {

class PendingFile {
 public:
  // Creates the temporary file next to `target`; a failure is kept for Error().
  explicit PendingFile(const std::string& target);
  // Removes the temporary file unless Commit succeeded.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Appends; after a failure further bytes are dropped (the caller still reads its block).
  void Write(const char* data, size_t size);
  // Closes the file and renames it to the target, replacing an existing one when
  // `replace`. False, with Error() set, when anything on the way failed.
  bool Commit(bool replace);
  // "Cannot save TARGET: system text" for the first failure.
  const std::string& Error() const { return error_; }

 private:
  void Fail();

  std::string target_;
  std::string temp_;
  os::File file_;
  std::string error_;
  bool committed_ = false;
};

}  // namespace qb

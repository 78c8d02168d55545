// The one failure type of the library. Raised where a failure happens and caught
// only where the behaviour says so (QbFun1 and the few operations that log and go on).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qb {

class QbError : public std::runtime_error {
 public:
  explicit QbError(const std::string& message, uint32_t systemCode = 0)
      : std::runtime_error(message), systemCode_(systemCode) {}
  // The system's error code of a failure RaiseOsError reported, else 0.
  uint32_t SystemCode() const { return systemCode_; }

 private:
  uint32_t systemCode_;
};

// A conversion of text to a number that failed (the codec and the list parsers).
class ConvertError : public QbError {
 public:
  explicit ConvertError(const std::string& message) : QbError(message) {}
};

// A file or folder whose name has no form in the ANSI code page (Linux names are UTF-8):
// it cannot be packed, as its name could not travel. what() names it with its bytes
// escaped; a caller that speaks the system's encoding shows SystemName itself.
class UnnamedEntryError : public QbError {
 public:
  UnnamedEntryError(const std::string& message, const std::string& folder, const std::string& systemName)
      : QbError(message), folder_(folder), systemName_(systemName) {}
  const std::string& Folder() const { return folder_; }          // in the code page
  const std::string& SystemName() const { return systemName_; }  // as the system has it

 private:
  std::string folder_, systemName_;
};

// "<what> <path>: <system text for `code`>".
std::string OsErrorMessage(const std::string& what, const std::string& path, uint32_t code);
// Raises QbError with OsErrorMessage for the last error, and its code.
[[noreturn]] void RaiseOsError(const std::string& what, const std::string& path);

}  // namespace qb

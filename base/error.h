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

// Raises QbError with "<what> <path>: <system text for the last error>".
[[noreturn]] void RaiseOsError(const std::string& what, const std::string& path);

}  // namespace qb

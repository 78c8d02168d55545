// The one failure type of the library. Raised where a failure happens and caught
// only where the behaviour says so (QbFun1 and the few operations that log and go on).
#pragma once
#include <stdexcept>
#include <string>

namespace qb {

class QbError : public std::runtime_error {
 public:
  explicit QbError(const std::string& message) : std::runtime_error(message) {}
};

// A conversion of text to a number that failed (the codec and the list parsers).
class ConvertError : public QbError {
 public:
  explicit ConvertError(const std::string& message) : QbError(message) {}
};

// "<what> <path>: <system text for the last error>".
std::string OsErrorMessage(const std::string& what, const std::string& path);
// Raises QbError with OsErrorMessage.
[[noreturn]] void RaiseOsError(const std::string& what, const std::string& path);

}  // namespace qb

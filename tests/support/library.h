// Loads a private copy of the built library (Quenby.dll or libquenby.so) from a folder of
// the test's own, the way a host does, so that folder is the library's application path.
#pragma once
#include <string>
#include <vector>

#include "quenby.h"
#include "platform/platform.h"

namespace qb::test {

// The built library and host program next to the test executables.
std::string BuiltLibraryPath();
std::string BuiltHostPath();

class LoadedLibrary {
 public:
  // Copies the built library into `folder` and loads the copy; fails the test on error.
  explicit LoadedLibrary(const std::string& folder);
  ~LoadedLibrary();

  // Calls QbFun1 with `io` copied into a 1 MiB buffer; `io` receives the buffer's text.
  int Call(int code, const std::string& in, std::string& io);
  int Call(int code, const std::string& in = "", const std::string& io = "");
  QbFun1Proc Proc() const { return proc_; }
  const std::string& Path() const { return path_; }
  void Unload();

 private:
  std::string path_;
  qb::os::Module module_;
  QbFun1Proc proc_ = nullptr;
  std::vector<char> buffer_;
};

}  // namespace qb::test

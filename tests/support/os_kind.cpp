#include "support/os_kind.h"

#include <cctype>
#include <string>

#include "platform/platform.h"

namespace qb::test {

bool RunningOnWindows() {
  // Tests link the core statically, so the module holding it is the test program itself.
  static const bool windows = [] {
    std::string name = os::OwnModuleFileName();
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".exe";
  }();
  return windows;
}

SystemLibrary AnySystemLibrary() {
  return RunningOnWindows() ? SystemLibrary{"kernel32.dll", "GetTickCount"}
                            : SystemLibrary{"libc.so.6", "getpid"};
}

}  // namespace qb::test

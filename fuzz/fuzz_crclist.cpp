// Any text as a CRC list, checked against a folder of installed files: one that matches
// its entry, one that differs, an empty one and a subfolder.
#include <cstdlib>

#include "base/error.h"
#include "fuzz/support.h"
#include "integrity/crclist.h"
#include "platform/platform.h"

namespace {

std::string MakeInstalled() {
  const std::string folder = qb::fuzz::Sandbox() + "installed/";
  if (!qb::os::CreateDir(folder) || !qb::os::CreateDir(folder + "sub"))
    qb::RaiseOsError("Cannot make", folder);
  const std::string a = "plain text\r\nsecond line\r\n";
  qb::fuzz::WriteInput("installed/a.txt", reinterpret_cast<const uint8_t*>(a.data()), a.size());
  qb::fuzz::WriteInput("installed/empty.txt", nullptr, 0);
  qb::fuzz::WriteInput("installed/sub/b.bin", reinterpret_cast<const uint8_t*>("\0\1\2"), 3);
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string installed = MakeInstalled();
  const std::string list(reinterpret_cast<const char*>(data), size);
  // Names are taken below the folder as they stand; one that climbs out of it could name a
  // device that never ends (/dev/zero), so such lists are left out.
  if (list.find("..") != std::string::npos) return 0;
  for (const std::string& line : qb::MarkMismatches(installed, list))
    if (line.find("=!") == std::string::npos) std::abort();
  return 0;
}

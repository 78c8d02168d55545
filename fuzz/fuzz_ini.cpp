// Any text as an INI file, the kind code 0 packs the "FileList" section of: its keys and
// values read as packing reads them, then a value written and read back as the
// configuration is.
#include <cstdlib>
#include <vector>

#include "fuzz/support.h"
#include "platform/platform.h"
#include "services/zmpub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = qb::fuzz::WriteInput("input.ini", data, size);
  std::vector<std::string> values;
  qb::GetPubObj()->ReadIniSectionValues(file, "FileList", values);
  for (const std::string& value : values)
    if (value.size() > 2047) std::abort();

  if (!qb::os::IniWrite(file, "Quenby", "CheckCrc", "0 written")) std::abort();
  if (qb::os::IniRead(file, "quenby", "checkcrc", "") != "0 written") std::abort();
  return 0;
}

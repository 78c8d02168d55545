// Any bytes as an archive file: its index (GetArchiveIndex) and ReadArchivedText of the
// names the index shows, with the CRC list's name first.
#include <vector>

#include "archive/archived_text.h"
#include "base/error.h"
#include "base/strings.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = qb::fuzz::WriteInput("input.dat", data, size);
  std::string index;
  try {
    qb::GetArchiveIndex(archive, "||", index);
  } catch (const qb::QbError&) {
  }
  std::vector<std::string> names{"~Crc.Zm~"};
  for (const std::string& line : qb::SplitLines(index)) {
    if (names.size() == 8) break;
    names.push_back(line.substr(0, line.find("||")));
  }
  for (const std::string& name : names) {
    std::string text;
    try {
      qb::ReadArchivedText(archive, name, text);
    } catch (const qb::QbError&) {
    }
  }
  return 0;
}

// Any text as a packing list: every line through the list grammar; file lines split into
// flag, source and archived name, pack-information lines written as a type-7 item; the
// plan that packing reads the list into holds the same lines, up to the first that raises.
#include <cstdlib>

#include "archive/archive_writer.h"
#include "archive/pack_list.h"
#include "base/error.h"
#include "base/strings.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  qb::ArchiveWriter out(qb::fuzz::Sandbox() + "packed.dat");
  for (const std::string& line : qb::SplitLines(list)) {
    try {
      std::string trimmed;
      uint8_t type = 0;
      if (!qb::ParseListLine(line, trimmed, type)) continue;
      if (trimmed != qb::Trim(trimmed)) std::abort();
      if (type == qb::kItemFile) {
        const qb::FileLine file = qb::ParseFileLine(trimmed);
        if (file.Source.empty() || file.ArchivedName.empty()) std::abort();
      } else if (type == qb::kItemPackInfo) {
        out.WritePackInfoItem(trimmed);
      }
    } catch (const qb::QbError&) {
    }
  }

  const qb::PackPlan plan = qb::PlanPackList(list);
  size_t entry = 0;
  for (const std::string& line : qb::SplitLines(list)) {
    std::string trimmed;
    uint8_t type = 0;
    bool raised = false;
    try {
      if (!qb::ParseListLine(line, trimmed, type)) continue;
      if (type == qb::kItemFile) qb::ParseFileLine(trimmed);
    } catch (const qb::QbError&) {
      raised = true;
    }
    if (entry >= plan.Entries.size() || plan.Entries[entry].Line != trimmed ||
        !plan.Entries[entry].Error != !raised)
      std::abort();
    ++entry;
    if (raised) break;
  }
  if (entry != plan.Entries.size()) std::abort();
  return 0;
}

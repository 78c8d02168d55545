#include "tools/quenby/archive_view.h"

#include "base/datetime.h"
#include "packager/member_selection.h"
#include "base/paths.h"
#include "base/strings.h"
#include "platform/tool.h"
#include "tools/quenby/command_support.h"

namespace quenby {

bool ReadWholeName(const Args& args, const std::string& archive, const std::string& name, std::string& text) {
  std::string found;
  const int result = qb::ReadArchivedItem(archive, name, text, found);
  if (result == 0) return true;
  if (result != 1) CheckArchiveResult(result, archive);
  if (args.Has("--exact")) throw Failure(archive + ": no item named '" + name + "'");
  const std::string taken = qb::LibraryLookupName(archive, name);
  if (taken.empty()) throw Failure(archive + ": no item matches '" + name + "'");
  PrintError("warning: " + archive + ": no item is named '" + name + "'; taking '" + taken +
             "', the last whose index line contains it, as the library's lookup does (--exact refuses this)");
  return false;
}

qb::TArchiveHead OpenArchive(qb::ArchiveReader& reader, const std::string& path) {
  const bool exeForm = qb::LowerAscii(qb::ExtractFileExt(path)) == ".exe";
  const qb::TArchiveHead head = reader.ReadHead(exeForm);
  if (!qb::IdentMatches(head)) CheckArchiveResult(4, path);
  // With the header in the last 44 bytes, the first item has to start early enough to leave room
  // for it: in a 10000-byte file, at 9956 or before.
  if (exeForm && (head.FFirstItemPos == 0 ||
                  int64_t{head.FFirstItemPos} + static_cast<int64_t>(qb::kArchiveHeadSize) > reader.Size()))
    CheckArchiveResult(3, path);
  return head;
}

std::string TimeText(qb::TDateTime value) {
  if (value == 0) return "-";
  qb::os::LocalTime t;
  if (!qb::DecodeDateTime(value, t)) return "?";
  return qb::FormatFixed("yyyy-mm-dd hh:nn:ss", t);
}

}  // namespace quenby

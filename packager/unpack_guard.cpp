#include "packager/unpack_guard.h"

#include "base/chars.h"
#include "base/error.h"
#include "base/path_steps.h"
#include "base/paths.h"
#include "base/strings.h"
#include "platform/platform.h"

namespace qb {
namespace {

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return SameTextAscii(s.substr(0, prefix.size()), prefix);
}

// The text held the target inside `base`; a link already on the disk below it (a
// symbolic link or a junction, which Wine shows a Unix link to a folder as) would take
// the write elsewhere. Every step is looked at as written, "." and ".." too, since POSIX
// resolves ".." after a link on the disk, not in the text. The last step is not: a link
// in the file's own place is replaced, not written through. Empty when there is none.
std::string LinkOnTheWay(const std::string& target, const std::string& base) {
  for (size_t end = FindFirstChar(target, "\\/"); end != std::string::npos;
       end = FindFirstChar(target, "\\/", end + 1)) {
    const std::string folder = target.substr(0, end);
    uint32_t attributes = 0;
    if (PathStrictlyInside(folder, base) && os::GetFileAttributes(folder, attributes) &&
        (attributes & os::kAttrReparsePoint) != 0)
      return "leads through the link " + os::DisplayPath(folder);
  }
  return "";
}

}  // namespace

void CheckInsideRoot(const std::string& where, const std::string& archivedName, const std::string& target,
                     const std::string& rootDir, const std::string& winDir) {
  const bool windows = LowerAscii(archivedName).find("%windir%") != std::string::npos;
  const bool fromWinDir = StartsWithNoCase(archivedName, "%windir%");
  const std::string& base = fromWinDir ? winDir : rootDir;
  std::string reason;
  if (windows && winDir.empty())
    reason = "names the Windows folder (%windir%), and no folder is given to stand for it";
  else if (!fromWinDir && !StartsWithNoCase(archivedName, "%AppPath%") &&
           !SplitPathSteps(archivedName).Prefix.empty())
    reason = "is an absolute name";
  else if (!PathStrictlyInside(target, base))
    reason = "resolves to " + os::DisplayPath(target) + ", not inside " + os::DisplayPath(base);
  else if (os::WindowsPathRules())
    reason = WindowsNameHazard(target, base);
  if (reason.empty()) reason = LinkOnTheWay(target, base);
  if (!reason.empty()) throw QbError("Refused " + where + ": the name '" + archivedName + "' " + reason);
}

}  // namespace qb

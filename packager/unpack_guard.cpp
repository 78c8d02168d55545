#include "packager/unpack_guard.h"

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

}  // namespace

void CheckInsideRoot(const std::string& where, const std::string& archivedName, const std::string& target,
                     const std::string& rootDir, const std::string& winDir) {
  const bool windows = LowerAscii(archivedName).find("%windir%") != std::string::npos;
  const bool fromWinDir = StartsWithNoCase(archivedName, "%windir%");
  const std::string& base = fromWinDir ? winDir : rootDir;
  std::string reason;
  if (windows && winDir.empty())
    reason = "names the Windows folder (%windir%), and no folder is given to stand for it";
  else if (!fromWinDir && !StartsWithNoCase(archivedName, "%AppPath%") && !SplitPathSteps(archivedName).Prefix.empty())
    reason = "is an absolute name";
  else if (!PathStrictlyInside(target, base))
    reason = "resolves to " + os::DisplayPath(target) + ", not inside " + os::DisplayPath(base);
  else if (os::WindowsPathRules())
    reason = WindowsNameHazard(target, base);
  if (!reason.empty()) throw QbError("Refused " + where + ": the name '" + archivedName + "' " + reason);
}

}  // namespace qb

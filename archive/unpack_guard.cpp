#include "archive/unpack_guard.h"

#include <cctype>

#include "base/chars.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/windows_names.h"
#include "platform/platform.h"

namespace qb {
namespace {

bool DriveLike(const std::string& s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return SameTextAscii(s.substr(0, prefix.size()), prefix);
}

}  // namespace

PathSteps SplitPathSteps(const std::string& path) {
  PathSteps out;
  size_t pos = 0;
  if (path.size() >= 2 && IsPathDelimiter(path[0]) && IsPathDelimiter(path[1])) {
    out.Prefix = "\\\\";
    pos = 2;
  } else if (DriveLike(path)) {
    out.Prefix = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":";
    pos = 2;
    if (pos < path.size() && IsPathDelimiter(path[pos])) {
      out.Prefix += "\\";
      ++pos;
    }
  } else if (!path.empty() && IsPathDelimiter(path[0])) {
    out.Prefix = "\\";
    pos = 1;
  }
  // Size 3 is "C:\"; "C:" alone is not rooted, so a ".." that climbs above its start is kept.
  const bool rooted = out.Prefix == "\\" || out.Prefix == "\\\\" || out.Prefix.size() == 3;
  while (pos <= path.size()) {
    size_t end = FindFirstChar(path, "\\/", pos);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(pos, end - pos);
    if (step == "..") {
      // "C:\a\..\..\b" takes back "a", drops the second ".." at the root and leaves "b"; the
      // relative "a\..\..\b" leaves ".." and "b".
      if (!out.Steps.empty() && out.Steps.back() != "..")
        out.Steps.pop_back();
      else if (!rooted)
        out.Steps.push_back(step);
    } else if (!step.empty() && step != ".") {
      out.Steps.push_back(step);
    }
    pos = end + 1;
  }
  return out;
}

bool PathStrictlyInside(const std::string& path, const std::string& folder) {
  const PathSteps inner = SplitPathSteps(path);
  const PathSteps outer = SplitPathSteps(folder);
  if (inner.Prefix != outer.Prefix || inner.Steps.size() <= outer.Steps.size()) return false;
  for (size_t i = 0; i < outer.Steps.size(); ++i)
    if (inner.Steps[i] != outer.Steps[i]) return false;
  for (size_t i = outer.Steps.size(); i < inner.Steps.size(); ++i)
    if (inner.Steps[i] == "..") return false;
  return true;
}

std::string WindowsNameHazard(const std::string& path, const std::string& folder) {
  const PathSteps inner = SplitPathSteps(path);
  const size_t first = SplitPathSteps(folder).Steps.size();
  for (size_t i = first; i < inner.Steps.size(); ++i) {
    const std::string& step = inner.Steps[i];
    if (DriveLike(step)) return "names a drive ('" + step + "')";
    if (step.find(':') != std::string::npos) return "names a stream ('" + step + "')";
    if (IsWindowsDeviceName(step)) return "names a device ('" + step + "')";
  }
  return "";
}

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

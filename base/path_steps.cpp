/*
 * Breaks path text into a prefix and resolved names, then judges paths on those pieces.
 * PathStrictlyInside compares the two step lists from the front. WindowsNameHazard only counts the
 * folder's steps and looks at the rest, so it relies on a path already known to be inside.
 */
#include "base/path_steps.h"

#include <cctype>

#include "base/chars.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/windows_names.h"

namespace qb {
namespace {

bool DriveLike(const std::string& s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

}  // namespace

PathSteps SplitPathSteps(const std::string& path) {
  PathSteps out;
  size_t pos = 0;
  if (path.size() >= 2 && IsPathDelimiter(path[0]) && IsPathDelimiter(path[1])) {
    out.Prefix = "\\\\";
    pos = 2;
  } else if (DriveLike(path)) {
    // Upper case gives "c:\x" and "C:\x" the same prefix; steps get no such folding.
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
  const bool rooted = out.Prefix == "\\" || out.Prefix == "\\\\" || out.Prefix.size() == 3;
  while (pos <= path.size()) {
    size_t end = FindFirstChar(path, "\\/", pos);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(pos, end - pos);
    if (step == "..") {
      // "a/../../b" gives "..", "b": the first ".." takes back "a", the second finds nothing to
      // take back and stays. Under "C:\" it is dropped.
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
  // With folder "..", the path "../.." matches its one step yet climbs higher, so a ".." left here
  // refuses it.
  for (size_t i = outer.Steps.size(); i < inner.Steps.size(); ++i)
    if (inner.Steps[i] == "..") return false;
  return true;
}

std::string WindowsNameHazard(const std::string& path, const std::string& folder) {
  const PathSteps inner = SplitPathSteps(path);
  const size_t first = SplitPathSteps(folder).Steps.size();
  for (size_t i = first; i < inner.Steps.size(); ++i) {
    const std::string& step = inner.Steps[i];
    // Tested before the stream, as "C:x" holds a colon too.
    if (DriveLike(step)) return "names a drive ('" + step + "')";
    if (step.find(':') != std::string::npos) return "names a stream ('" + step + "')";
    if (IsWindowsDeviceName(step)) return "names a device ('" + step + "')";
  }
  return "";
}

}  // namespace qb

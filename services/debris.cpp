#include "services/debris.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "base/strings.h"
#include "platform/platform.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr char kPrefix[] = "~Zm";
constexpr char kSuffix[] = ".tmp";

bool IsHex(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The number and the mark of a temporary name of ours; false for any other name.
bool SplitTempName(const std::string& name, std::string& number, std::string& mark) {
  if (name.size() < 8 || !SameTextAscii(name.substr(0, 3), kPrefix) ||
      !SameTextAscii(name.substr(name.size() - 4), kSuffix))
    return false;
  const std::string middle = name.substr(3, name.size() - 7);
  const size_t dash = middle.find('-');
  number = middle.substr(0, dash);
  mark = dash == std::string::npos ? std::string() : middle.substr(dash + 1);
  return IsHex(number) && number.size() <= 4;
}

// A folder of an ended run (a staging folder, the refresh's unpacking folder) with all it
// holds. A link is removed as itself and never entered: each folder is asked for its own
// attributes first, as the directory search under Wine shows a link to a folder as the
// folder; a link that cannot be removed keeps its folder in place.
void RemoveOwnFolder(const std::string& folder) {
  std::vector<os::DirEntry> entries;
  {
    os::DirSearch search;
    os::DirEntry entry;
    for (bool found = search.First(folder + "\\*", entry); found; found = search.Next(entry))
      if (entry.Name != "." && entry.Name != "..") entries.push_back(entry);
  }
  for (const os::DirEntry& entry : entries) {
    const std::string path = folder + "\\" + entry.Name;
    uint32_t attributes = entry.Attributes;
    if (!os::GetFileAttributes(path, attributes)) continue;
    if ((attributes | entry.Attributes) & os::kAttrReparsePoint) {
      if (!os::RemoveLink(path)) os::DeleteFile(path);
    } else if (attributes & os::kAttrDirectory) {
      RemoveOwnFolder(path);
    } else {
      if (attributes & os::kAttrReadOnly) os::SetFileAttributes(path, attributes & ~os::kAttrReadOnly);
      os::DeleteFile(path);
    }
  }
  os::RemoveDir(folder);
}

}  // namespace

std::string MarkedTempName(unsigned number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFF);
  return kPrefix + std::string(digits) + "-" + os::OwnerMark() + kSuffix;
}

bool IsTempName(const std::string& name) {
  std::string number, mark;
  return SplitTempName(name, number, mark);
}

void ClearEndedTemporaries(const std::string& folder) {
  std::vector<os::DirEntry> ended;
  {
    os::DirSearch search;
    os::DirEntry entry;
    for (bool found = search.First(folder + kPrefix + "*" + kSuffix, entry); found;
         found = search.Next(entry)) {
      std::string number, mark;
      if (SplitTempName(entry.Name, number, mark) && !mark.empty() && os::OwnerEnded(mark))
        ended.push_back(entry);
    }
  }
  for (const os::DirEntry& entry : ended) {
    const std::string path = folder + entry.Name;
    if ((entry.Attributes & os::kAttrDirectory) && !(entry.Attributes & os::kAttrReparsePoint))
      RemoveOwnFolder(path);
    else if (!os::DeleteFile(path))
      os::RemoveLink(path);
  }
}

std::string TempFileIn(const std::string& folder) {
  if (!InToolMode()) return os::TempFileName(folder, kPrefix);
  static std::mutex lock;
  static std::set<std::string> cleared;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (cleared.insert(folder).second) ClearEndedTemporaries(folder);
  }
  return os::TempFileNamed([&folder](unsigned number) { return folder + MarkedTempName(number); });
}

}  // namespace qb

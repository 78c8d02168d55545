/*
 * Checks, refreshes and extends a text list of file digests kept as an item inside an archive. The
 * check, the refresh and the add each fetch the text with ReadArchivedText, split it into lines
 * and change entries in place through ForEachEntry and SplitEntry, so the remaining lines keep
 * their text and order. The check only reports, with an optional log beside the archive; the other
 * two pass the joined lines to RebuildWithCrcList. Both digest the installed files before that
 * call, so an unreadable file raises while the old archive is still untouched.
 */
#include "integrity/crclist.h"

#include <vector>

#include "archive/archived_text.h"
#include "base/error.h"
#include "base/path_steps.h"
#include "base/paths.h"
#include "base/strings.h"
#include "integrity/crc32.h"
#include "integrity/crclist_rebuild.h"
#include "services/zmpub.h"

namespace qb {
namespace {

const char kListItem[] = "~Crc.Zm~";

// Walks the list's lines and calls `entry` for each line of a "[filelist]" section; blank
// lines, comments, headers and lines outside the file list are left alone.
template <typename EntryFn>
void ForEachEntry(std::vector<std::string>& lines, EntryFn entry) {
  bool inFileList = false;
  for (std::string& line : lines) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      // Each header sets the flag anew: several file lists are all visited, and any other header
      // ends the current one.
      inFileList = LowerAscii(trimmed) == "[filelist]";
      continue;
    }
    // The callback gets the untrimmed line by reference, so an assignment lands in the caller's
    // vector, and blanks around the text stay part of name and digest.
    if (inFileList) entry(line);
  }
}

// Name before the first "="; the digest after it (for a line without "=", everything after
// its first character, and no name).
void SplitEntry(const std::string& line, std::string& name, std::string& digest) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) {
    name.clear();
    // substr(1) needs a non-empty line, which ForEachEntry ensures by skipping blank ones.
    digest = line.substr(1);
  } else {
    name = line.substr(0, eq);
    digest = line.substr(eq + 1);
  }
}

// "~" + the archive's name with its extension replaced by ".log".
std::string MismatchLogName(const std::string& arcName) {
  // The extension includes its dot, so "app.exe" loses four characters and gives "~app.log".
  const std::string ext = ExtractFileExt(arcName);
  return "~" + arcName.substr(0, arcName.size() - ext.size()) + ".log";
}

// Replaces earlier content and raises on failure, so a log that cannot be written leaves the check
// as an exception, not as a return value.
void SaveText(const std::string& fileName, const std::string& text) {
  os::File file;
  if (!file.Open(fileName, os::Access::Write, os::Share::None, os::Disposition::CreateAlways))
    RaiseOsError("Cannot create file", fileName);
  if (!file.Write(text.data(), text.size())) RaiseOsError("Cannot write file", fileName);
}

}  // namespace

std::vector<std::string> MarkMismatches(const std::string& fileDir, const std::string& listText) {
  std::vector<std::string> lines = SplitLines(listText);
  ForEachEntry(lines, [&](std::string& line) {
    std::string name, digest;
    SplitEntry(line, name, digest);
    const std::string path = fileDir + name;
    if (!os::FileExists(path)) {
      line = name + "=!" + digest;
      return;
    }
    const std::string current = GetFileCrcHex(path);
    // Digests compare as text, so letter case counts. If "a.dll=1A2B3C4D" now gives 55667788, the
    // line becomes "a.dll=!1A2B3C4D,55667788"; for a missing file it is "a.dll=!1A2B3C4D", with no
    // second value.
    if (current != digest) line = name + "=!" + digest + "," + current;
  });
  std::vector<std::string> marked;
  for (const std::string& line : lines)
    if (line.find("=!") != std::string::npos) marked.push_back(line);
  return marked;
}

int iCheckCrcFile(const std::string& fileDir, const std::string& arcName, bool forceLog) {
  std::vector<std::string> marked;
  return iCheckCrcFile(fileDir, arcName, forceLog, marked);
}

int iCheckCrcFile(const std::string& fileDir, const std::string& arcName, bool forceLog,
                  std::vector<std::string>& marked) {
  marked.clear();
  PubLog("**iCheckCrcFile");
  std::string text;
  if (ReadArchivedText(fileDir + arcName, kListItem, text) != 0) {
    PubLog("iCheckCrcFile-不能解析:" + arcName);
    return -1;
  }
  // An empty text counts as no list, so a result of 0 means that a list was checked and nothing
  // was marked.
  if (text.empty()) return -1;

  marked = MarkMismatches(fileDir, text);

  const int result = static_cast<int>(marked.size());
  if (result > 0 && (GetPubObj()->LogEnabled() || forceLog)) {
    const std::string logFile = fileDir + MismatchLogName(arcName);
    // A failed delete is only logged; SaveText still tries to overwrite the file and raises if it
    // cannot.
    if (os::FileExists(logFile) && !os::DeleteFile(logFile)) PubLog("iCheckCrcFile-DeleFile Error" + logFile);
    SaveText(logFile, JoinLines(marked));
  }
  PubLog("  --iCheckCrcFile");
  return result;
}

int iRefreshCrcFile(const std::string& arcFile) {
  PubLog("**iRefreshCrcFile");
  if (!os::FileExists(arcFile)) return -1;
  const std::string fileDir = ExtractFilePath(arcFile);
  std::string text;
  if (ReadArchivedText(arcFile, kListItem, text) != 0) {
    PubLog("不能解析:" + arcFile);
    return -1;
  }

  std::vector<std::string> lines = SplitLines(text);
  ForEachEntry(lines, [&](std::string& line) {
    std::string name, digest;
    SplitEntry(line, name, digest);
    const std::string path = fileDir + name;
    if (!os::FileExists(path)) {
      // The entry becomes a comment, which ForEachEntry skips from then on: later checks ignore
      // the file even if it returns, and iAddCrcFiles adds a fresh line for it instead of reviving
      // this one.
      line = ";" + line;
      return;
    }
    // An installed file that can't be read has no digest to record: an empty or partial
    // one would stand in the list as if it were the file's.
    uint32_t crc = 0;
    if (!TryGetFileCrc32(path, crc)) RaiseOsError("Cannot read the listed file", path);
    line = name + "=" + CrcHex(crc);
  });

  const int result = RebuildWithCrcList(arcFile, kListItem, JoinLines(lines));
  if (result != 0) PubLog("Save Error " + arcFile);
  PubLog("  --iRefreshCrcFile");
  return result;
}

namespace {

// The steps of `path` from the root of its volume: a relative path starts from the
// current folder.
PathSteps AbsoluteSteps(const std::string& path) {
  PathSteps steps = SplitPathSteps(path);
  if (!steps.Prefix.empty()) return steps;
  const std::string current = os::CurrentDirectory();
  if (current.empty()) RaiseOsError("Cannot read the current folder for", path);
  return SplitPathSteps(IncludeTrailingDelimiter(current) + path);
}

}  // namespace

std::string CrcListName(const std::string& arcFile, const std::string& file) {
  const PathSteps folder = AbsoluteSteps(ExtractFilePath(arcFile).empty() ? "." : ExtractFilePath(arcFile));
  const PathSteps steps = AbsoluteSteps(file);
  // The file needs more steps than the folder, so the folder itself is refused. Volume prefixes
  // compare without ASCII case, folder steps exactly. For an archive in C:\app, C:\app\data\x.txt
  // shares the step "app" and is named "data\x.txt".
  bool inside = SameTextAscii(folder.Prefix, steps.Prefix) && steps.Steps.size() > folder.Steps.size();
  for (size_t i = 0; inside && i < folder.Steps.size(); ++i) inside = folder.Steps[i] == steps.Steps[i];
  if (!inside)
    throw QbError("Not below the folder of the archive " + os::DisplayPath(arcFile) + ": " +
                  os::DisplayPath(file));
  std::string name;
  for (size_t i = folder.Steps.size(); i < steps.Steps.size(); ++i)
    name += (name.empty() ? "" : "\\") + steps.Steps[i];
  return name;
}

int iAddCrcFiles(const std::string& arcFile, const std::vector<std::string>& files) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& file : files) {
    if (!os::FileExists(file)) throw QbError("No such file to list: " + os::DisplayPath(file));
    uint32_t crc = 0;
    if (!TryGetFileCrc32(file, crc)) RaiseOsError("Cannot read the file to list", file);
    entries.emplace_back(CrcListName(arcFile, file), CrcHex(crc));
  }
  std::string text;
  if (ReadArchivedText(arcFile, kListItem, text) != 0)
    throw QbError("Not an archive: " + os::DisplayPath(arcFile));

  std::vector<std::string> lines = SplitLines(text);
  std::vector<bool> placed(entries.size(), false);
  ForEachEntry(lines, [&](std::string& line) {
    std::string name, digest;
    SplitEntry(line, name, digest);
    for (size_t i = 0; i < entries.size(); ++i)
      if (!name.empty() && SameTextAscii(name, entries[i].first)) {
        // No break here: when `files` names one entry twice, both copies are marked placed and the
        // later one's text stands.
        line = entries[i].first + "=" + entries[i].second;
        placed[i] = true;
      }
  });
  // New entries end the first file list: before the header that follows it, if any.
  size_t insert = lines.size();
  bool seen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string trimmed = Trim(lines[i]);
    if (trimmed.empty() || trimmed[0] != '[') continue;
    if (seen) {
      insert = i;
      break;
    }
    seen = LowerAscii(trimmed) == "[filelist]";
  }
  std::vector<std::string> added;
  if (!seen) added.push_back("[FileList]");
  for (size_t i = 0; i < entries.size(); ++i)
    if (!placed[i]) {
      added.push_back(entries[i].first + "=" + entries[i].second);
      placed[i] = true;
      // Later duplicates of a new entry are marked placed, so that a file given twice is listed
      // once.
      for (size_t j = i + 1; j < entries.size(); ++j)
        if (SameTextAscii(entries[j].first, entries[i].first)) placed[j] = true;
    }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), added.begin(), added.end());
  return RebuildWithCrcList(arcFile, kListItem, JoinLines(lines));
}

}  // namespace qb

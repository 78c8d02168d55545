#include "archive/pack_list.h"

#include "archive/format.h"
#include "base/chars.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"

namespace qb {

bool ParseListLine(const std::string& line, std::string& trimmed, uint8_t& type) {
  trimmed = Trim(line);
  if (trimmed.empty()) return false;
  const size_t blank = trimmed.find(' ');
  const std::string word = blank == std::string::npos ? std::string() : trimmed.substr(0, blank);
  if (word == "//") return false;
  int32_t value = 0;
  if (!TryStrToInt(word, value))
    throw QbError("Packing list line without an item type (\"" + word + "\" is not an integer): " + trimmed);
  type = static_cast<uint8_t>(value);
  return true;
}

FileLine ParseFileLine(const std::string& trimmed) {
  FileLine out;
  const size_t typeEnd = trimmed.find(' ');
  const std::string rest = typeEnd == std::string::npos ? std::string() : trimmed.substr(typeEnd + 1);
  std::string paths = rest;
  const size_t flagEnd = rest.find(' ');
  if (flagEnd != std::string::npos) {
    out.Flag = rest.substr(0, flagEnd);
    // Blanks in the paths survive: "1 10 C:\my dir\a.txt^b.txt^" gives flag "10", source "C:\my
    // dir\a.txt" and name "b.txt".
    paths = rest.substr(flagEnd + 1);
  }
  const size_t sourceEnd = FindFirstChar(paths, "^");
  if (sourceEnd == std::string::npos || sourceEnd == 0)
    throw QbError("Packing list line names no source file (\"SOURCE^NAME^\" expected): " + trimmed);
  out.Source = paths.substr(0, sourceEnd);
  const size_t nameEnd = FindFirstChar(paths, "^", sourceEnd + 1);
  // A name without its closing "^" is dropped: "C:\a.txt^b" ends up as "%AppPath%a.txt".
  if (nameEnd != std::string::npos) out.ArchivedName = paths.substr(sourceEnd + 1, nameEnd - sourceEnd - 1);
  if (out.ArchivedName.empty()) out.ArchivedName = "%AppPath%" + ExtractFileName(out.Source);
  return out;
}

std::vector<std::string> PackPlan::Sources() const {
  std::vector<std::string> sources;
  // The writer numbers pooled files by counting file entries in this same order; a failed entry
  // raises before it is counted, so it must be left out here too.
  for (const PackEntry& entry : Entries)
    if (entry.Type == kItemFile && !entry.Error) sources.push_back(entry.File.Source);
  return sources;
}

PackPlan PlanPackList(const std::string& listText) {
  PackPlan plan;
  const std::vector<std::string> lines = SplitLines(listText);
  plan.LineCount = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    PackEntry entry;
    entry.LineNumber = i + 1;
    try {
      if (!ParseListLine(lines[i], entry.Line, entry.Type)) continue;
      if (entry.Type == kItemFile) entry.File = ParseFileLine(entry.Line);
    } catch (const QbError&) {
      entry.Error = std::current_exception();
      plan.Entries.push_back(std::move(entry));
      break;
    }
    plan.Entries.push_back(std::move(entry));
  }
  return plan;
}

}  // namespace qb

/*
 * Finds, before an archive is written, what would make a packing list fail or its names clash on
 * Windows. CheckPackList stops at the first bad line by raising QbError, and returns the file
 * lines when there is none. WindowsNameProblems gathers its messages instead and leaves the
 * decision to the caller.
 */
#include "packager/pack_checks.h"

#include <map>

#include "archive/format.h"
#include "archive/pack_list.h"
#include "base/chars.h"
#include "base/error.h"
#include "base/strings.h"
#include "base/windows_names.h"
#include "platform/platform.h"

namespace qb {
namespace {

std::string Prefixed(const std::string& where, const std::string& text) {
  return where.empty() ? text : where + ": " + text;
}

}  // namespace

std::vector<ListFile> CheckPackList(const std::string& listText,
                                    const std::function<std::string(size_t)>& where) {
  std::vector<ListFile> files;
  const PackPlan plan = PlanPackList(listText);
  for (const PackEntry& entry : plan.Entries) {
    // Each call throws, so the code after a failed check never runs for a bad line.
    const auto fail = [&](const std::string& text) { throw QbError(where(entry.LineNumber) + ": " + text); };
    if (entry.Error) {
      try {
        // Rethrowing gives access to the stored exception's text, which is raised again with the
        // line's place in front. One that is not a QbError passes through as it is.
        std::rethrow_exception(entry.Error);
      } catch (const QbError& e) {
        fail(e.what());
      }
    }
    // Comes after the error test, so a faulty line of another type is reported too.
    if (entry.Type != kItemFile) continue;
    const FileLine& file = entry.File;
    if (file.ArchivedName.size() > kMaxArchivedName)
      fail("the archived name is " + std::to_string(file.ArchivedName.size()) +
           " characters long, more than the " + std::to_string(kMaxArchivedName) +
           " an archived name holds: " + file.ArchivedName);
    const os::FileKind kind = os::KindOf(file.Source);
    if (kind != os::FileKind::Regular)
      fail(std::string(kind == os::FileKind::Missing  ? "no such file: "
                       : kind == os::FileKind::Folder ? "is a folder: "
                                                      : "not a regular file: ") +
           os::DisplayPath(file.Source));
    files.push_back({entry.LineNumber, file.Source, file.ArchivedName});
  }
  return files;
}

std::vector<std::string> WindowsNameProblems(const std::vector<NameToWrite>& names) {
  std::vector<std::string> problems;
  std::map<std::string, size_t> first;  // name in small letters -> the first name of that form
  for (size_t i = 0; i < names.size(); ++i) {
    const NameToWrite& name = names[i];
    if (name.New) {
      // The <= lets an empty step after a last separator be tested: "a\" gives "a" at 0 and "" at
      // 2, then start is 3 and the loop ends.
      for (size_t start = 0; start <= name.IndexName.size();) {
        size_t end = FindFirstChar(name.IndexName, "\\/", start);
        if (end == std::string::npos) end = name.IndexName.size();
        const std::string step = name.IndexName.substr(start, end - start);
        const std::string fault = WindowsNameFault(step);
        if (!fault.empty()) {
          problems.push_back(Prefixed(
              name.Where, "Windows cannot hold the name '" + name.IndexName +
                              "': " + (step == name.IndexName ? "it" : "'" + step + "'") + " " + fault));
          // Limits a name to one message of this kind; the case comparison below still runs.
          break;
        }
        start = end + 1;
      }
    }
    // emplace keeps the index already stored, so after "A.txt" both "a.txt" and "a.TXT" are
    // compared with "A.txt".
    const auto seen = first.emplace(LowerAscii(name.IndexName), i);
    if (seen.second) continue;
    const NameToWrite& earlier = names[seen.first->second];
    if (earlier.IndexName == name.IndexName || (!earlier.New && !name.New)) continue;
    problems.push_back(Prefixed(name.Where, "the name '" + name.IndexName + "' differs only in case from '" +
                                                earlier.IndexName + "'" +
                                                (earlier.Where.empty() ? "" : " (" + earlier.Where + ")") +
                                                ": unpacked on Windows, the later replaces the earlier"));
  }
  return problems;
}

}  // namespace qb

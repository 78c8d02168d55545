/*
 * Matches names given by people against the index names of archive items, and reads one item by
 * its name. MemberSelection normalises its patterns once; Selects or SelectAmong then tests them
 * with GlobMatch and marks matched_, so Unmatched has a meaning only after one of them has run.
 * ReadArchivedItem takes no patterns: it walks the items, notes where the best hit lies and reads
 * its text after the walk. LibraryLookupName searches the textual index instead.
 */
#include "packager/member_selection.h"

#include "archive/archived_text.h"
#include "archive/reader.h"
#include "base/chars.h"
#include "base/strings.h"

namespace qb {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string MemberName(const std::string& given) { return ReplaceAll(given, "/", "\\"); }

bool GlobMatch(const std::string& pattern, const std::string& name, bool ignoreCase) {
  // Greedy walk with one backtrack point, the last "*" seen, character by character: the
  // second byte of a double-byte character is no character of its own.
  const auto same = [&](size_t p, size_t n) {
    const size_t length = CharLength(pattern, p);
    if (length != CharLength(name, n)) return false;
    if (length == 1 && ignoreCase) return Lower(pattern[p]) == Lower(name[n]);
    return pattern.compare(p, length, name, n, length) == 0;
  };
  // star is the pattern position of the last "*", resume the name position where the text after it
  // is tried. For "*.txt" on "a.b.txt" the "." at 1 matches, "b" fails against "t", and resume
  // moves on to 3, where ".txt" fits to the end.
  size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(p, n))) {
      p += pattern[p] == '?' ? 1 : CharLength(pattern, p);
      n += CharLength(name, n);
    } else if (star != std::string::npos) {
      p = star + 1;
      resume += CharLength(name, resume);
      n = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

MemberSelection::MemberSelection(const std::vector<std::string>& patterns) : given_(patterns) {
  for (const std::string& pattern : patterns) {
    // Without its trailing separators "sub/" becomes "sub", which matches the folder's name and,
    // with "\*" added, what lies below it. A lone "\" stays.
    std::string name = MemberName(pattern);
    while (name.size() > 1 && EndsWithChar(name, '\\')) name.pop_back();
    patterns_.push_back(name);
  }
  matched_.assign(patterns_.size(), false);
}

bool MemberSelection::Selects(const std::string& indexName) {
  if (patterns_.empty()) return true;
  bool any = false;
  for (size_t i = 0; i < patterns_.size(); ++i) {
    // The loop goes on after a hit, since each matching pattern must be marked for Unmatched.
    if (GlobMatch(patterns_[i], indexName) || GlobMatch(patterns_[i] + "\\*", indexName)) {
      matched_[i] = true;
      any = true;
    }
  }
  return any;
}

std::vector<bool> MemberSelection::SelectAmong(const std::vector<std::string>& indexNames) {
  std::vector<bool> selected(indexNames.size(), patterns_.empty());
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const auto matches = [&](const std::string& name, bool ignoreCase) {
      return GlobMatch(patterns_[i], name, ignoreCase) || GlobMatch(patterns_[i] + "\\*", name, ignoreCase);
    };
    // The whole list is tried with case first, since one such match anywhere turns off case
    // folding for this pattern, wildcards and folder contents included.
    bool exact = false;
    for (const std::string& name : indexNames) exact = exact || matches(name, false);
    for (size_t n = 0; n < indexNames.size(); ++n) {
      if (!matches(indexNames[n], !exact)) continue;
      selected[n] = true;
      matched_[i] = true;
    }
  }
  return selected;
}

std::vector<std::string> MemberSelection::Unmatched() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < given_.size(); ++i)
    if (!matched_[i]) out.push_back(given_[i]);
  return out;
}

int ReadArchivedItem(const std::string& archiveName, const std::string& indexName, std::string& text,
                     std::string& found) {
  if (!os::FileExists(archiveName)) return -1;
  ArchiveReader reader(archiveName);
  const TArchiveHead head = reader.ReadHead(false);
  if (!IdentMatches(head)) return 4;
  struct Hit {
    int64_t ItemPos = -1, DataPos = 0, DataLength = 0;
    std::string Name;
  } exact, folded;
  const std::string key = LowerAscii(indexName);
  WalkItems(reader, head, [&](const ItemRef& item) {
    if (item.Head.FItemType != kItemFile) return;
    const std::string name = IndexItemName(reader.ReadFileItemInfo(item.Head.FSubSize));
    // Later items overwrite earlier ones, so the last of each kind stays.
    Hit* hit = name == indexName ? &exact : LowerAscii(name) == key ? &folded : nullptr;
    if (hit == nullptr) return;
    hit->ItemPos = item.Position;
    // Reading the item information has left the reader at the data block, so this must follow it;
    // the rest of the item is the block's length.
    hit->DataPos = reader.Position();
    hit->DataLength = item.End() - hit->DataPos;
    hit->Name = name;
  });
  const Hit& hit = exact.ItemPos >= 0 ? exact : folded;
  if (hit.ItemPos < 0) return 1;
  text = ReadItemText(reader, hit.Name, hit.ItemPos, hit.DataPos, hit.DataLength);
  found = hit.Name;
  return 0;
}

std::string LibraryLookupName(const std::string& archiveName, const std::string& itemName) {
  std::string index;
  if (itemName.empty() || GetArchiveIndex(archiveName, "||", index) != 0) return "";
  const std::vector<std::string> lines = SplitLines(index);
  // The name may stand anywhere in the line: "a.txt" is found in "data.txt" as well.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (FindText(*line, itemName) != std::string::npos) return line->substr(0, FindText(*line, "||"));
  return "";
}

}  // namespace qb

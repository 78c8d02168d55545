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

bool GlobMatch(const std::string& pattern, const std::string& name) {
  // Greedy walk with one backtrack point, the last "*" seen, character by character: the
  // second byte of a double-byte character is no character of its own.
  const auto same = [&](size_t p, size_t n) {
    const size_t length = CharLength(pattern, p);
    if (length != CharLength(name, n)) return false;
    return length == 1 ? Lower(pattern[p]) == Lower(name[n]) : pattern.compare(p, length, name, n, length) == 0;
  };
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
    if (GlobMatch(patterns_[i], indexName) || GlobMatch(patterns_[i] + "\\*", indexName)) {
      matched_[i] = true;
      any = true;
    }
  }
  return any;
}

std::vector<std::string> MemberSelection::Unmatched() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < given_.size(); ++i)
    if (!matched_[i]) out.push_back(given_[i]);
  return out;
}

int ReadArchivedItem(const std::string& archiveName, const std::string& indexName, std::string& text) {
  if (!os::FileExists(archiveName)) return -1;
  ArchiveReader reader(archiveName);
  const TArchiveHead head = reader.ReadHead(false);
  if (!IdentMatches(head)) return 4;
  int64_t itemPos = -1, dataPos = 0, dataLength = 0;
  WalkItems(reader, head, [&](const ItemRef& item) {
    if (item.Head.FItemType != kItemFile) return;
    if (IndexItemName(reader.ReadFileItemInfo(item.Head.FSubSize)) != indexName) return;
    itemPos = item.Position;
    dataPos = reader.Position();
    dataLength = item.End() - dataPos;
  });
  if (itemPos < 0) return 1;
  text = ReadItemText(reader, indexName, itemPos, dataPos, dataLength);
  return 0;
}

}  // namespace qb

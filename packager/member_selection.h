// Items picked out of an archive by the names people give on a command line, for the
// tool's list, unpack, cat, get and delete.
#pragma once
#include <string>
#include <vector>

namespace qb {

// A name as given, with "/" read as "\", the separator of archived names.
std::string MemberName(const std::string& given);

// Wildcards: "*" any run of characters ("\" included), "?" any one; ASCII letters match
// without regard to case, as Windows compares names.
bool GlobMatch(const std::string& pattern, const std::string& name);

// Patterns given for the items' index names (the archived name without "%AppPath%").
// A pattern selects the items it matches, and every item below a folder it matches, so
// "sub" selects "sub\s2.txt". No patterns select every item.
class MemberSelection {
 public:
  explicit MemberSelection(const std::vector<std::string>& patterns);
  bool SelectsAll() const { return patterns_.empty(); }
  // Also notes which patterns matched.
  bool Selects(const std::string& indexName);
  // The patterns (as given) that matched no item so far.
  std::vector<std::string> Unmatched() const;

 private:
  std::vector<std::string> given_, patterns_;
  std::vector<bool> matched_;
};

// 0 with `text` set to the whole content of the last file item whose index name equals
// `indexName`; 1 when no item has that name (`text` untouched); 4 no archive; -1 no such
// file. Raises QbError for a damaged archive.
int ReadArchivedItem(const std::string& archiveName, const std::string& indexName, std::string& text);

}  // namespace qb

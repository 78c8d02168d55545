// Items picked out of an archive by the names people give on a command line, for the
// tool's list, unpack, cat, get and delete.
#pragma once
#include <string>
#include <vector>

namespace qb {

// A name as given, with "/" read as "\", the separator of archived names.
std::string MemberName(const std::string& given);

// Wildcards: "*" any run of characters ("\" included), "?" any one; ASCII letters match
// without regard to case, as Windows compares names, unless `ignoreCase` is false.
bool GlobMatch(const std::string& pattern, const std::string& name, bool ignoreCase = true);

// Patterns given for the items' index names (the archived name without "%AppPath%").
// A pattern selects the items it matches, and every item below a folder it matches, so
// "sub" selects "sub\s2.txt". No patterns select every item.
class MemberSelection {
 public:
  explicit MemberSelection(const std::vector<std::string>& patterns);
  bool SelectsAll() const { return patterns_.empty(); }
  // Also notes which patterns matched.
  bool Selects(const std::string& indexName);
  // Which of `indexNames` the patterns select when the names are known at once, as an
  // edit knows them: a pattern that matches some names with their case as written selects
  // only those, so of "index.html" and "Index.html" the name "index.html" selects one;
  // only a pattern that matches none that way selects without regard to case.
  std::vector<bool> SelectAmong(const std::vector<std::string>& indexNames);
  // The patterns (as given) that matched no item so far.
  std::vector<std::string> Unmatched() const;

 private:
  std::vector<std::string> given_, patterns_;
  std::vector<bool> matched_;
};

// 0 with `text` set to the whole content of the file item whose whole index name is
// `indexName`: the last item of exactly that name, else (as Windows compares names) the
// last whose name differs from it only in case; `found` is set to that item's name. 1 when
// no item has such a name (`text` untouched); 4 no archive; -1 no such file. Raises
// QbError for a damaged archive.
int ReadArchivedItem(const std::string& archiveName, const std::string& indexName, std::string& text,
                     std::string& found);

// The index name of the item that the library's lookups (ReadArchivedText, codes 15, 16
// and 21) take for `itemName`: the last whose index line holds it. Empty when none does,
// or when `archiveName` is no archive.
std::string LibraryLookupName(const std::string& archiveName, const std::string& itemName);

}  // namespace qb

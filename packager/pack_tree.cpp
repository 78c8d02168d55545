#include "packager/pack_tree.h"

#include <algorithm>

#include "packager/member_selection.h"
#include "packager/pack_checks.h"
#include "base/chars.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "platform/platform.h"
#include "services/debris.h"
#include "platform/tool.h"

namespace qb {
namespace {

// The characters of UTF-8 text, ASCII letters in lower case; a byte that starts no
// well-formed sequence stands for itself.
std::u32string Characters(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = lead;
    size_t length = 1;
    if (n > 1) {
      char32_t value = lead & (0x7F >> n);
      size_t k = 1;
      for (; k < n && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80; ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      if (k == n) code = value, length = n;
    }
    out += code >= U'A' && code <= U'Z' ? code + (U'a' - U'A') : code;
    i += length;
  }
  return out;
}

// GlobMatch over UTF-8 text: "*" any run of characters, "?" any one, ASCII case ignored.
bool SystemGlobMatch(const std::string& pattern, const std::string& name) {
  const std::u32string p = Characters(pattern), n = Characters(name);
  size_t i = 0, j = 0, star = std::u32string::npos, resume = 0;
  while (j < n.size()) {
    if (i < p.size() && p[i] == U'*') {
      star = i++;
      resume = j;
    } else if (i < p.size() && (p[i] == U'?' || p[i] == n[j])) {
      ++i;
      ++j;
    } else if (star != std::u32string::npos) {
      i = star + 1;
      j = ++resume;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == U'*') ++i;
  return i == p.size();
}

class TreeWalk {
 public:
  TreeWalk(const std::string& root, const std::string& target, const TreeOptions& tree)
      : root_(IncludeTrailingDelimiter(root)),
        target_(target),
        tree_(tree),
        targetExists_(os::FileExists(target)) {}

  void Folder(const std::string& relative) {
    const std::string folder = root_ + relative;
    std::vector<std::string> subfolders;
    os::DirSearch search;
    os::DirEntry entry;
    for (bool found = search.First(folder + "*", entry); found; found = search.Next(entry)) {
      if (entry.Name == "." || entry.Name == "..") continue;
      const std::string name = relative + entry.Name;
      const std::string path = root_ + name;
      if (IsTempName(entry.Name)) {
        Skip(path, "a temporary file or folder of a quenby run");
        continue;
      }
      if (Excluded(entry.Name, name)) continue;
      // Before anything else: a "\" in a Linux name would be read as a separator.
      CheckName(entry.Name, os::DisplayPath(folder) + entry.Name);
      const os::FileKind kind = entry.Kind;
      if ((entry.Attributes & os::kAttrReparsePoint) && kind == os::FileKind::Folder) {
        Skip(path, "a link to a folder");
        continue;
      }
      switch (kind) {
        case os::FileKind::Folder:
          subfolders.push_back(name + "\\");
          break;
        case os::FileKind::Regular:
          if (entry.Name == "Thumbs.db" || (targetExists_ && os::SameFile(path, target_))) break;
          if (name.size() + 9 > kMaxArchivedName)
            throw QbError("Cannot pack " + os::DisplayPath(path) +
                          ": its archived name would be longer than 256 characters");
          Files.push_back({path, "%AppPath%" + name});
          break;
        case os::FileKind::Special:
          Skip(path, "not a regular file");
          break;
        case os::FileKind::Missing:
          Skip(path, "a link to nothing, or gone while the folder was read");
          break;
      }
    }
    // A folder left unread, or a name the search could not give, would be missing from
    // the archive unnoticed.
    if (search.ReadError() != 0)
      throw QbError("Cannot read the folder " + os::DisplayPath(folder) + ": " +
                    os::ErrorText(search.ReadError()));
    for (const os::DirSearch::UnnamedEntry& unnamed : search.Unnamed())
      if (!SystemExcluded(unnamed.SystemName, relative))
        throw UnnamedEntryError("Cannot pack " + os::DisplayPath(folder) + unnamed.Shown +
                                    ": its name has no form in code page " +
                                    std::to_string(os::AnsiCodePage()),
                                folder, unnamed.SystemName);
    search.Close();
    for (const std::string& sub : subfolders) Folder(sub);
  }

  std::vector<TreeFile> Files;

 private:
  bool Excluded(const std::string& name, const std::string& relative) const {
    for (const std::string& pattern : tree_.Exclude) {
      const std::string p = MemberName(pattern);
      if (GlobMatch(p, FindFirstChar(p, "\\") == std::string::npos ? name : relative)) return true;
    }
    return false;
  }

  // A name with no form in the code page, against the patterns as the system spells them;
  // `relative` (its folder below the root) is text of the code page.
  bool SystemExcluded(const std::string& name, const std::string& relative) const {
    std::string folder;
    if (!os::AnsiToUtf8(relative, folder)) return false;
    for (std::string pattern : tree_.SystemExclude) {
      std::replace(pattern.begin(), pattern.end(), '/',
                   '\\');  // in UTF-8 no byte of a longer character is ASCII
      if (SystemGlobMatch(pattern, pattern.find('\\') == std::string::npos ? name : folder + name))
        return true;
    }
    return false;
  }

  void Skip(const std::string& path, const std::string& reason) const {
    if (tree_.OnSkip) tree_.OnSkip(path, reason);
  }

  // Linux names may hold what an archived name cannot: a "\" would become a folder, and
  // "^" or a line break would break the packing list. `shown` is the path for the message.
  static void CheckName(const std::string& name, const std::string& shown) {
    bool control = false;
    for (const char c : name) control = control || static_cast<unsigned char>(c) < 32;
    if (control || FindFirstChar(name, "\\^") != std::string::npos)
      throw QbError("Cannot pack " + shown + ": its name holds \"\\\", \"^\" or a control character");
  }

  std::string root_, target_;
  const TreeOptions& tree_;
  bool targetExists_;
};

}  // namespace

std::vector<TreeFile> ListTree(const std::string& root, const std::string& start, const std::string& target,
                               const TreeOptions& tree) {
  std::string first = start.empty() ? std::string() : IncludeTrailingDelimiter(MemberName(start));
  while (first.rfind(".\\", 0) == 0) first.erase(0, 2);
  if (FindText("\\" + first, "\\..\\") != std::string::npos || FindFirstChar(root, "^") != std::string::npos)
    throw QbError("Cannot pack " + start + " below " + root +
                  ": the folder must lie inside it, its path without \"^\"");
  const std::string folder = IncludeTrailingDelimiter(root) + first;
  if (os::KindOf(folder) != os::FileKind::Folder)
    throw QbError("No such folder to pack: " + os::DisplayPath(folder));
  TreeWalk walk(root, target, tree);
  walk.Folder(first);
  return walk.Files;
}

std::string TreeListText(const std::vector<TreeFile>& files) {
  std::string text;
  for (const TreeFile& file : files)
    text += std::string("1 ") + kFolderPackFlag + " " + file.Source + "^" + file.ArchivedName + "^\r\n";
  return text;
}

}  // namespace qb

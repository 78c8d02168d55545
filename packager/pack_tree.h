// Packing a whole folder tree, for the tool: every regular file below a folder, named
// "%AppPath%" + its path relative to the packing root, so unpacking recreates the tree.
// The library's own folder packing (ZipDirectory, code 6) stays one level deep.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qb {

// The flag folder packing gives every file: replace an existing one, register components.
constexpr char kFolderPackFlag[] = "1011000000000011";

struct TreeFile {
  std::string Source;        // the file's path
  std::string ArchivedName;  // "%AppPath%" + the path relative to the root, "\" between folders
};

struct TreeOptions {
  // Wildcard patterns (GlobMatch, "/" read as "\"): one without a separator is matched
  // against each file's and folder's own name, one with a separator against the path
  // relative to the root. A folder that matches is not entered.
  std::vector<std::string> Exclude;
  // The same patterns spelt as the system spells names (UTF-8 on Linux), for the names that
  // have no form in the code page (Exclude cannot hold them, nor such a pattern).
  std::vector<std::string> SystemExclude;
  // Told of each entry left out that is neither excluded nor the target: links to folders,
  // devices, pipes, sockets, dangling links, and the temporary files and folders of our
  // runs (IsTempName), such as a killed unpack's staging folder.
  std::function<void(const std::string& path, const std::string& reason)> OnSkip;
};

// The regular files below `root` + `start` (`start` is "" for the root itself, or a folder
// relative to it), in the folder listing's order, a folder's files before its subfolders.
// `target` (the archive being written) is never among them, nor "Thumbs.db", which folder
// packing leaves out too. Raises QbError for a missing start folder, for a folder that
// cannot be opened or read (naming it and the system's reason), and for a name the archive
// cannot hold: longer than 256 characters, or holding "\", "^" or a control character;
// UnnamedEntryError for a name with no form in the code page that no pattern excludes.
std::vector<TreeFile> ListTree(const std::string& root, const std::string& start, const std::string& target,
                               const TreeOptions& tree);

// A packing list of `files` with the folder packing's flag "1011000000000011".
std::string TreeListText(const std::vector<TreeFile>& files);

}  // namespace qb

#include "tools/quenby/cmd_tree.h"

#include "archive/archived_text.h"
#include "base/paths.h"
#include "packager/pack_checks.h"
#include "platform/platform.h"
#include "tools/quenby/command_support.h"

namespace quenby {

qb::TreeOptions TreeOptionsOf(const Args& args) {
  qb::TreeOptions tree;
  tree.Exclude = args.Values("--exclude");
  tree.SystemExclude = SystemExcludes();
  tree.OnSkip = [](const std::string& path, const std::string& reason) {
    PrintError("warning: " + qb::os::DisplayPath(path) + ": skipped, " + reason);
  };
  return tree;
}

int PackTree(const Args& args, const std::string& archive, const qb::PackOptions& options) {
  const std::string& dir = args[1];
  std::string root = dir, start;
  if (args.Has("--directory")) {
    root = args.Value("--directory");
    RequireFolder(root);
    start = dir;
  }
  RequireFolder(qb::IncludeTrailingDelimiter(root) + start);
  const std::vector<qb::TreeFile> files = qb::ListTree(root, start, archive, TreeOptionsOf(args));
  std::vector<qb::NameToWrite> names;
  for (const qb::TreeFile& file : files)
    names.push_back({qb::IndexItemName(file.ArchivedName), qb::os::DisplayPath(file.Source)});
  ReportNameProblems(args, qb::WindowsNameProblems(names), archive);
  return qb::iZipFileS(qb::TreeListText(files), archive, options);
}

}  // namespace quenby

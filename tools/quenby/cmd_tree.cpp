#include "tools/quenby/cmd_tree.h"

#include "base/paths.h"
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
  return qb::ZipTree(root, start, archive, TreeOptionsOf(args), options);
}

}  // namespace quenby

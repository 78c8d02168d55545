// pack -r: the whole tree below a folder, for pack in cmd_pack.cpp.
#pragma once
#include <string>

#include "archive/pack.h"
#include "packager/pack_tree.h"
#include "tools/quenby/args.h"

namespace quenby {

// The options of the tree walk (--exclude), its warnings printed as they come.
qb::TreeOptions TreeOptionsOf(const Args& args);

// Packs the tree DIR (args[1]) below the root -C DIR (default: DIR itself, so names are
// relative to DIR) into `archive`; the library's result.
int PackTree(const Args& args, const std::string& archive, const qb::PackOptions& options);

}  // namespace quenby

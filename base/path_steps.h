// Where a path points, judged on its text alone ("\" and "/" both separators, "." and ".."
// resolved), never on the disk: the lexical test behind safe extraction and the CRC list.
#pragma once
#include <string>
#include <vector>

namespace qb {

struct PathSteps {
  // "" relative, "\" rooted, "C:" drive-relative, "C:\" a drive's root, "\\" UNC.
  std::string Prefix;
  // The names after the prefix with "." dropped and ".." taken back. A relative path
  // keeps a ".." that climbs above its start; a rooted one stays at its root.
  std::vector<std::string> Steps;
};

PathSteps SplitPathSteps(const std::string& path);

// True when `path` names something strictly below `folder` (the folder itself is not
// inside), its steps compared as written.
bool PathStrictlyInside(const std::string& path, const std::string& folder);

// Why `path`, though inside `folder`, would not name a plain file there on Windows: a step
// below the folder that names a drive ("X:..."), a stream ("name:stream") or a device
// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case, with any extension and
// trailing dots or blanks). Empty when there is none.
std::string WindowsNameHazard(const std::string& path, const std::string& folder);

}  // namespace qb

// The lexical path test behind safe extraction: where a path points, judged on its text
// alone ("\" and "/" both separators, "." and ".." resolved), never on the disk.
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

// Safe extraction of one item: raises QbError ("Refused " + `where` + ...) unless `target`,
// the resolved form of `archivedName`, lies strictly inside the folder the name starts
// from: `winDir` for a name that begins with "%windir%", else `rootDir`. A name that holds
// "%windir%" while `winDir` is empty and a drive or UNC name are refused too, and where
// the system reads names as Windows does (os::WindowsPathRules), a target that
// WindowsNameHazard finds fault with: on Linux such names are plain files.
void CheckInsideRoot(const std::string& where, const std::string& archivedName, const std::string& target,
                     const std::string& rootDir, const std::string& winDir);

}  // namespace qb

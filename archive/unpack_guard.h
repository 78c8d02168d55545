// The path tests behind safe extraction: where a path points, judged on its text ("\"
// and "/" both separators, "." and ".." resolved), and, for one item's target, whether a
// link already on the disk would take it elsewhere.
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
// inside). A step after the folder's own that looks like a drive ("X:...") counts as
// outside too: the archive tried to name another volume.
bool PathStrictlyInside(const std::string& path, const std::string& folder);

// Why `path`, though inside `folder`, would not name a plain file there on Windows: a step
// below the folder that is a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// in any case, with any extension and trailing dots or blanks) or that names a stream
// ("name:stream"). Empty when there is none. Judged on every system, so an archive found
// safe on Linux is safe on Windows too.
std::string WindowsNameHazard(const std::string& path, const std::string& folder);

// Safe extraction of one item: raises QbError ("Refused " + `where` + ...) unless `target`,
// the resolved form of `archivedName`, lies strictly inside the folder the name starts
// from: `winDir` for a name that begins with "%windir%", else `rootDir`. A name that holds
// "%windir%" while `winDir` is empty, a drive or UNC name, and a target that
// WindowsNameHazard finds fault with are refused too, and so is a target whose way from
// that folder leads through a link on the disk (a symbolic link or a junction; one in
// the target's own place is replaced by the file, not followed). The disk can still
// change between this check and the write.
void CheckInsideRoot(const std::string& where, const std::string& archivedName, const std::string& target,
                     const std::string& rootDir, const std::string& winDir);

}  // namespace qb

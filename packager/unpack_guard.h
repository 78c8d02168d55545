// Safe extraction: the tool's refusal of an archived name that would land outside the
// folder it starts from, on the lexical test of base/path_steps.h, or that a link already
// on the disk would take elsewhere.
#pragma once
#include <string>

namespace qb {

// Safe extraction of one item: raises QbError ("Refused " + `where` + ...) unless `target`,
// the resolved form of `archivedName`, lies strictly inside the folder the name starts
// from: `winDir` for a name that begins with "%windir%", else `rootDir`. A name that holds
// "%windir%" while `winDir` is empty and a drive or UNC name are refused too; where the
// system reads names as Windows does (os::WindowsPathRules), so is a target that
// WindowsNameHazard finds fault with (on Linux such names are plain files); and so is a
// target whose way from that folder leads through a link on the disk (a symbolic link or
// a junction; one in the target's own place is replaced by the file, not followed). The
// disk can still change between this check and the write.
void CheckInsideRoot(const std::string& where, const std::string& archivedName, const std::string& target,
                     const std::string& rootDir, const std::string& winDir);

}  // namespace qb

// Names of our temporary files and folders, and the clearing of what ended runs left.
//
// A temporary name of ours is "~Zm" + a hexadecimal number + ".tmp", GetTempFileNameA's
// form. A marked one adds "-" + the owner mark of the run that made it (os::OwnerMark)
// before ".tmp", so that a later run can tell a live owner's entry, which it leaves alone,
// from one a killed run left, which it removes. The tool's temporary archives and every
// unpacking run's staging folders are marked; the library's GetTempFile keeps the form
// the system gives the host.
#pragma once
#include <string>

namespace qb {

// "~Zm" + `number` (four hexadecimal digits) + "-" + this run's mark + ".tmp".
std::string MarkedTempName(unsigned number);
// True for a temporary name of ours of either form, letters in either case.
bool IsTempName(const std::string& name);

// Removes the entries of `folder` (ending in a separator) whose marked name says that
// their run has ended: a file, or a folder with everything in it (a link in it is
// removed as itself, never followed). An entry of a live run, of another machine, or
// without a mark stays. Failures are passed over: what cannot go now goes another time.
void ClearEndedTemporaries(const std::string& folder);

// A new empty file for a temporary archive in `folder` (ending in a separator), which
// reserves the name as TempFileName does: a marked name for the tool (SetToolMode), whose
// first use of a folder also clears what ended runs left there; the system's form
// (TempFileName) for the host. Empty on failure.
std::string TempFileIn(const std::string& folder);

}  // namespace qb

// Symbolic links and named pipes in the file system, made the way the test's system can.
// Natively with the system calls. Under Wine by running the Unix tools on the Unix path:
// Wine's CreateSymbolicLinkA reports success and makes nothing. On Windows itself with
// CreateSymbolicLinkA (which needs the right to make links).
#pragma once
#include <string>

namespace qb::test {

// A symbolic link at `link` holding `target` as written (relative to the link's folder,
// or absolute). False when this system cannot make one here.
bool MakeLink(const std::string& target, const std::string& link, bool toFolder);
// Removes a link or FIFO that MakeLink or MakeFifo made (Wine cannot remove every one).
void DropLink(const std::string& path);
// A FIFO at `path`; false where there is none (Windows itself).
bool MakeFifo(const std::string& path);

}  // namespace qb::test

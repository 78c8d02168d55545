// The refresh's rebuild of an archive around a new CRC list, without unpacking anything.
#pragma once
#include <string>

namespace qb {

// Writes a new archive in a temporary file that carries every item of `arcFile` over
// byte for byte, except the list item (the last file item whose index name contains
// `listName`), whose content becomes `listText` and whose time the time of the call; an
// archive without one gets it at the end as "%AppPath%" + `listName`. Then the new archive
// takes `arcFile`'s place in one step. 0 when it stands there, non-zero when it could not
// be put there (the old archive then stays whole). Raises QbError for read and write errors.
int RebuildWithCrcList(const std::string& arcFile, const std::string& listName, const std::string& listText);

}  // namespace qb

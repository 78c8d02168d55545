// The integrity gate: until it has let one call through, every call but code 100 first
// checks the installed files against the archive's CRC list.
#pragma once
#include <cstdint>

namespace qb {

// True when the call may go on; otherwise `refusal` holds -5006 (no archive) or -5007
// (files of the CRC list missing or changed) and nothing has changed.
bool RunIntegrityGate(int32_t& refusal);

}  // namespace qb

/*
 * Decides whether calls may run and remembers a yes in CrcGateState, so later calls return at the
 * first test.
 */
#include "entry/gate.h"

#include <string>

#include "archive/datafile.h"
#include "entry/dispatch.h"
#include "integrity/crclist.h"
#include "quenby.h"
#include "services/zmpub.h"

namespace qb {

bool RunIntegrityGate(int32_t& refusal) {
  int32_t& state = CrcGateState();
  if (state >= 0) return true;
  int32_t next = 1;
  if (PubReadConfig(GetPubObj()->AppName(), "CheckCrc", "1", false) == "1") {
    const std::string appPath = PubGetAppPath();
    if (!os::FileExists(appPath + DataFileName())) {
      refusal = QB_NO_ARCHIVE;
      return false;
    }
    if (iCheckCrcFile(appPath, DataFileName(), false) > 0) {
      refusal = QB_CRC_MISMATCH;
      return false;
    }
    next = 2;
  }
  // Reached only when the call may go on, so a refusal leaves -1 and the next call checks again.
  state = next;
  PubLog("FQuenby=" + std::to_string(next));
  return true;
}

}  // namespace qb

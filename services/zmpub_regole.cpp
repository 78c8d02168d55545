// Component self-registration: load the file, call its standard entry, record the outcome
// per user under the application key.
#include "base/paths.h"
#include "services/zmpub.h"

namespace qb {
namespace {

// DllRegisterServer and DllUnregisterServer take no arguments; without arguments the
// stdcall and cdecl forms are the same call, so one pointer type serves every system.
using SelfRegisterEntry = int32_t (*)();

// The entry's status, or false when the file doesn't load or lacks the entry.
bool CallSelfRegistration(const std::string& fileName, const char* entryName, int32_t& status) {
  os::Module module;
  if (!module.Load(fileName)) return false;
  void* entry = module.Symbol(entryName);
  if (entry == nullptr) return false;
  status = reinterpret_cast<SelfRegisterEntry>(entry)();
  return true;
}

}  // namespace

bool TZmPubObj::RegOleFile(const std::string& fileName, uint8_t oleAction) {
  const std::string record = ExtractFileName(fileName);
  if (oleAction == 1 && ReadAppRegString(record, "0", true) == "1") {
    Log(" RegOleFileExit OleAction=1 " + fileName);
    return true;
  }
  int32_t status = -1;
  const char* entryName = oleAction == 0 ? "DllUnregisterServer" : "DllRegisterServer";
  // The library is unloaded again before the record is touched, so a failing registry
  // write can't leave it loaded.
  if (!CallSelfRegistration(fileName, entryName, status) || status < 0) return false;
  Log(" RegOleFile Success OleAction=" + std::to_string(oleAction) + " " + fileName);
  WriteAppRegString(record, oleAction == 2 ? "1" : std::to_string(oleAction));
  return true;
}

}  // namespace qb

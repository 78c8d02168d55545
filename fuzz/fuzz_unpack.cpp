// Any bytes as an archive, unpacked as code 5 does into a throw-away folder, once read from
// the start (".dat") and once from the end (".exe"). Safe extraction keeps every name
// inside the folder; components are not registered, since the input would choose the code.
#include "archive/unpack.h"
#include "base/error.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = qb::fuzz::Sandbox() + "root/";
  qb::UnpackOptions options;
  options.KeepInsideRoot = true;
  options.WinDir = root + "windows";
  options.Register = false;
  options.OnSaveError = [](const std::string&) {};
  for (const char* name : {"input.dat", "input.exe"}) {
    qb::fuzz::EmptyFolder(root);
    const std::string archive = qb::fuzz::WriteInput(name, data, size);
    try {
      qb::FunGetFiles(archive, root, options);
    } catch (const qb::QbError&) {
    }
  }
  return 0;
}

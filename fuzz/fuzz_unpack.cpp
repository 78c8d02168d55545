// Any bytes as an archive, unpacked as code 5 does into a throw-away folder: read from the
// start (".dat"), from the end (".exe"), and from the start by three threads (the tool's
// --jobs). Safe extraction keeps every name inside the folder; components are not
// registered, since the input would choose the code.
#include "archive/unpack.h"
#include "packager/unpack_options.h"
#include "base/error.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = qb::fuzz::Sandbox() + "root/";
  qb::UnpackOptions options;
  options.KeepInsideRoot = true;
  options.WinDir = root + "windows";
  options.Register = false;
  options.OnSaveError = [](const std::string&) {};
  options.ParallelItemBytes = 0;  // the threads for every input
  const struct {
    const char* name;
    unsigned threads;
  } runs[] = {{"input.dat", 1}, {"input.exe", 1}, {"input.dat", 3}};
  for (const auto& run : runs) {
    qb::fuzz::EmptyFolder(root);
    const std::string archive = qb::fuzz::WriteInput(run.name, data, size);
    options.Threads = run.threads;
    try {
      qb::FunGetFiles(archive, root, options);
    } catch (const qb::QbError&) {
    }
  }
  return 0;
}

#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/archive_fixtures.h"
#include "support/os_kind.h"

namespace qb::test {
namespace {

// A fresh empty file in the temporary folder; deleted when the object goes.
class CaptureFile {
 public:
  CaptureFile() : path_(os::TempFileName(os::TempPath(), "qbo")) {
    if (path_.empty()) ADD_FAILURE() << "no temporary file for the output: " << os::LastErrorText();
  }
  ~CaptureFile() { os::DeleteFile(path_); }
  const std::string& Path() const { return path_; }
  std::string Content() const { return ReadFileBytes(path_); }

 private:
  std::string path_;
};

}  // namespace

std::string BuiltBinDir() {
  if (!RunningOnWindows()) return QB_BIN_DIR "/";
  // Under Wine the build folder has a drive-letter name that only the running program
  // knows: the test programs are built next to the tools.
  const std::string self = os::OwnModuleFileName();
  return self.substr(0, self.find_last_of("\\/") + 1);
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const std::string& input) {
  const CaptureFile in, out, err;
  WriteFileBytes(in.Path(), input);
  // Wine now and then fails to start a program that is there (a CI run saw it once in
  // many hundred starts). The program has not run then, so it is started again.
  constexpr int kTries = 3;
  os::Process process;
  for (int tries = 1; !process.Start(program, args, {workDir, in.Path(), out.Path(), err.Path()}); ++tries) {
    const std::string why = os::LastErrorText();
    if (tries == kTries) {
      ADD_FAILURE() << "cannot start " << program << ": " << why;
      return {};
    }
    std::printf("[ retry    ] start of %s failed: %s\n", program.c_str(), why.c_str());
  }
  ProcessResult result;
  result.ExitCode = process.Wait();
  result.Out = out.Content();
  result.Err = err.Content();
  return result;
}

}  // namespace qb::test

#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"
#include "support/archive_fixtures.h"
#include "support/os_kind.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace qb::test {
namespace {

std::string Quote(const std::string& arg) {
  if (RunningOnWindows()) return "\"" + arg + "\"";
  std::string out = "'";
  for (const char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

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
  std::string command = Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " < " + Quote(in.Path()) + " > " + Quote(out.Path()) + " 2> " + Quote(err.Path());
  if (!workDir.empty()) command = (RunningOnWindows() ? "cd /d " : "cd ") + Quote(workDir) + " && " + command;
  // cmd /c drops the first and the last quote of a line holding more than two.
  if (RunningOnWindows()) command = "\"" + command + "\"";

  std::fflush(nullptr);
  const int status = std::system(command.c_str());
  ProcessResult result;
#ifdef _WIN32
  result.ExitCode = status;
#else
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.Out = out.Content();
  result.Err = err.Content();
  return result;
}

}  // namespace qb::test

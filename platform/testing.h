// What only tests ask of the system: child processes to run or stop part-way, the process's
// counters for leak and memory checks, and setting the environment. The library never
// includes this; the bodies are in win32/ and posix/ beside the rest of platform.h's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qb::os {

// ---------------------------------------------------------------- environment

bool SetEnv(const std::string& name, const std::string& value);

// ---------------------------------------------------------------- processes

// A program run as a child process: to the end, or stopped part-way. A child that still
// runs when its owner goes is ended and waited for, so none outlives the test.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // What a child gets in place of this process's current folder and standard handles.
  // An empty folder keeps this process's own; the three files are named together or not at
  // all. The input must exist; the outputs are made empty.
  struct Setup {
    std::string WorkDir;
    std::string InputFile;
    std::string OutputFile;
    std::string ErrorFile;
  };

  // Starts `program` with `args`, each passed as one argument, with this process's
  // environment.
  bool Start(const std::string& program, const std::vector<std::string>& args, const Setup& setup);
  bool Start(const std::string& program, const std::vector<std::string>& args) {
    return Start(program, args, Setup{});
  }
  bool IsStarted() const;
  // Ends the child at once (SIGKILL, TerminateProcess), wherever it stands.
  bool Kill();
  // Waits for the child to end and gives its exit code (128 + the signal for a child a
  // signal ended); -1 when no child was started or it cannot be waited for.
  int Wait();

 private:
  intptr_t handle_ = 0;  // POSIX process id, Win32 process handle
};

// ---------------------------------------------------------------- process counters

// Handles open in this process (GetProcessHandleCount, or where that gives none, as under
// Wine, the handle slots in use); POSIX counts its open descriptors.
uint32_t ProcessHandleCount();
// Memory private to this process in bytes (its commit charge, PagefileUsage); POSIX its
// resident anonymous memory (RssAnon).
uint64_t PrivateBytes();
// The largest resident size this process has had, in bytes (PeakWorkingSetSize); POSIX
// VmHWM.
uint64_t PeakResidentBytes();

}  // namespace qb::os

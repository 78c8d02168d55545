#include "platform/win32/win_api.h"

#include <psapi.h>

namespace qb::os {
namespace {

// One argument as the C runtime's parser reads it back: quoted when it holds blanks or
// quotes, with the backslashes before a quote doubled.
std::string QuoteArgument(const std::string& arg) {
  // An empty argument falls through and becomes "", since bare it would vanish from the command
  // line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more escapes the quote: one backslash and a quote
    // become three backslashes and a quote. Before other characters backslashes are literal and
    // stay as counted.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows, so a trailing run is doubled too, or it would escape that quote.
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

PROCESS_MEMORY_COUNTERS MemoryCounters() {
  PROCESS_MEMORY_COUNTERS counters;
  // Zeroed first, so a failed query reads as 0.
  std::memset(&counters, 0, sizeof counters);
  counters.cb = sizeof counters;
  ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

// The handles of this process counted slot by slot, for a system that keeps no count of
// them (Wine). New handles take the lowest free slot, so the ones in use lie close together:
// the count stops at the first 64 free slots in a row. (The system's handle table would
// give the count too, but reading it while processes come and go brings Wine's server down.)
uint32_t HandlesBySlot() {
  constexpr uintptr_t kSlot = 4;
  constexpr int kFreeRun = 64;
  uint32_t count = 0;
  DWORD flags = 0;
  for (uintptr_t value = kSlot, free = 0; free < kFreeRun; value += kSlot) {
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      free = 0;
    } else {
      ++free;
    }
  }
  return count;
}

// A file as one of a child's standard handles: inheritable, and shared for deletion, since
// any child started meanwhile inherits it too and its owner must still be able to remove it.
HANDLE ChildHandle(const std::string& file, bool input) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return ::CreateFileA(file.c_str(), input ? GENERIC_READ : GENERIC_WRITE, kShare, &inherit,
                       input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Process::~Process() {
  if (handle_ != 0) {
    // Kill only requests the end; Wait blocks until it has happened and closes the handle.
    Kill();
    Wait();
  }
}

bool Process::Start(const std::string& program, const std::vector<std::string>& args, const Setup& setup) {
  if (handle_ != 0) {
    ::SetLastError(ERROR_BUSY);
    return false;
  }
  std::string commandLine = QuoteArgument(program);
  for (const std::string& arg : args) commandLine += " " + QuoteArgument(arg);
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  const bool redirect = !setup.InputFile.empty();
  if (redirect != !setup.OutputFile.empty() || redirect != !setup.ErrorFile.empty()) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const win::ScopedHandle input(redirect ? ChildHandle(setup.InputFile, true) : nullptr);
  const win::ScopedHandle output(redirect ? ChildHandle(setup.OutputFile, false) : nullptr);
  const win::ScopedHandle error(redirect ? ChildHandle(setup.ErrorFile, false) : nullptr);
  if (redirect) {
    if (!input.Valid() || !output.Valid() || !error.Valid()) return false;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = error.get();
  }
  PROCESS_INFORMATION info;
  std::memset(&info, 0, sizeof info);
  if (!::CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, redirect ? TRUE : FALSE, 0,
                        nullptr, setup.WorkDir.empty() ? nullptr : setup.WorkDir.c_str(), &startup, &info))
    return false;
  ::CloseHandle(info.hThread);
  handle_ = reinterpret_cast<intptr_t>(info.hProcess);
  return true;
}

bool Process::IsStarted() const { return handle_ != 0; }

bool Process::Kill() {
  if (handle_ == 0) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // A child ended this way makes Wait return 137.
  return ::TerminateProcess(reinterpret_cast<HANDLE>(handle_), 128 + 9) != 0;
}

int Process::Wait() {
  if (handle_ == 0) return -1;
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  DWORD code = 0;
  const bool ended =
      ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  handle_ = 0;
  return ended ? static_cast<int>(code) : -1;
}

uint32_t ProcessHandleCount() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  // Every process holds some handles; none means the system keeps no count (Wine).
  return count != 0 ? count : HandlesBySlot();
}

// The commit charge: the process's private memory.
uint64_t PrivateBytes() { return MemoryCounters().PagefileUsage; }

uint64_t PeakResidentBytes() { return MemoryCounters().PeakWorkingSetSize; }

}  // namespace qb::os

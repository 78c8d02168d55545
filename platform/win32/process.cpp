#include "platform/win32/win_api.h"

#include <psapi.h>

namespace qb::os {
namespace {

// One argument as the C runtime's parser reads it back: quoted when it holds blanks or
// quotes, with the backslashes before a quote doubled.
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

PROCESS_MEMORY_COUNTERS MemoryCounters() {
  PROCESS_MEMORY_COUNTERS counters;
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

}  // namespace

Process::~Process() {
  if (handle_ != 0) {
    Kill();
    Wait();
  }
}

bool Process::Start(const std::string& program, const std::vector<std::string>& args) {
  if (handle_ != 0) {
    ::SetLastError(ERROR_BUSY);
    return false;
  }
  std::string commandLine = QuoteArgument(program);
  for (const std::string& arg : args) commandLine += " " + QuoteArgument(arg);
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  std::memset(&info, 0, sizeof info);
  if (!::CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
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

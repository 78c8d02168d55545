/*
 * Starts, kills and waits for a child process, and reports the current process's own handle and
 * memory figures. Start builds one command line and stores the child's handle in handle_; a
 * nonzero handle_ means a child is still owned. Wait gives up that handle, so it must come before
 * the same object can start another child. The figures at the end don't depend on a Process
 * object.
 */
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

// One entry of the system's extended handle table (SystemExtendedHandleInformation).
struct HandleEntry {
  void* Object;
  ULONG_PTR ProcessId;
  ULONG_PTR Handle;
  ULONG Access;
  USHORT BackTraceIndex;
  USHORT TypeIndex;
  ULONG Attributes;
  ULONG Reserved;
};

// This process's entries in the system's handle table; 0 when the table can't be read.
uint32_t HandlesInSystemTable() {
  using QueryFn = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  constexpr ULONG kExtendedHandleInformation = 64;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(ntdll ? ::GetProcAddress(ntdll, "NtQuerySystemInformation") : nullptr));
  if (query == nullptr) return 0;
  std::vector<ULONG_PTR> table(1 << 14);
  for (;;) {
    ULONG needed = 0;
    const ULONG bytes = static_cast<ULONG>(table.size() * sizeof(ULONG_PTR));
    const LONG status = query(kExtendedHandleInformation, table.data(), bytes, &needed);
    // The table can change between calls, so the buffer is doubled and the query retried, from
    // 2^14 elements up to 2^26; a mismatch at that size returns 0.
    if (status == kInfoLengthMismatch && table.size() < (1u << 26)) {
      table.resize(table.size() * 2);
      continue;
    }
    if (status != 0) return 0;
    break;
  }
  const ULONG_PTR count = table[0];
  // The count and one reserved word come before the entries, hence the offset of 2.
  const auto* entries = reinterpret_cast<const HandleEntry*>(table.data() + 2);
  const ULONG_PTR self = ::GetCurrentProcessId();
  uint32_t own = 0;
  for (ULONG_PTR i = 0; i < count; ++i)
    if (entries[i].ProcessId == self) ++own;
  return own;
}

}  // namespace

Process::~Process() {
  if (handle_ != 0) {
    // Kill only requests the end; Wait blocks until it has happened and closes the handle.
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
  // A child ended this way makes Wait return 137.
  return ::TerminateProcess(reinterpret_cast<HANDLE>(handle_), 128 + 9) != 0;
}

int Process::Wait() {
  if (handle_ == 0) return -1;
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  DWORD code = 0;
  const bool ended = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  handle_ = 0;
  // The code is an unsigned 32-bit value, so 0xC0000005 comes back as -1073741819.
  return ended ? static_cast<int>(code) : -1;
}

uint32_t ProcessHandleCount() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  // Every process holds some handles; none means the system keeps no count (Wine).
  return count != 0 ? count : HandlesInSystemTable();
}

// The commit charge: the process's private memory.
uint64_t PrivateBytes() { return MemoryCounters().PagefileUsage; }

uint64_t PeakResidentBytes() { return MemoryCounters().PeakWorkingSetSize; }

}  // namespace qb::os

// The host's texts under a vectored exception handler. The two copy loops are written in
// assembly, so they touch no stack and no register a caller keeps: a fault in them is
// undone by making the loop return at once with a failure value, and the C++ caller then
// raises HostMemoryFault like any other error, so every destructor runs. Faults anywhere
// else are left to the host's own handlers.
#include <cstdio>

#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

constexpr size_t kFaultLength = ~size_t{0};
constexpr uintptr_t kLoopBytes = 64;  // each loop below is shorter

// The length of a zero-terminated text; kFaultLength when it faults.
extern "C" __attribute__((naked, noinline)) size_t QbHostLength(const char*) {
#if defined(__i386__)
  asm("movl 4(%esp), %ecx\n\t"
      "xorl %eax, %eax\n"
      "1:\n\t"
      "cmpb $0, (%ecx,%eax)\n\t"
      "je 2f\n\t"
      "incl %eax\n\t"
      "jmp 1b\n"
      "2:\n\t"
      "ret\n\t");
#else
  asm("xorl %eax, %eax\n"
      "1:\n\t"
      "cmpb $0, (%rcx,%rax)\n\t"
      "je 2f\n\t"
      "incq %rax\n\t"
      "jmp 1b\n"
      "2:\n\t"
      "ret\n\t");
#endif
}

// Copies `size` bytes; 0, or -1 when it faults.
extern "C" __attribute__((naked, noinline)) int QbHostCopy(char*, const char*, size_t) {
#if defined(__i386__)
  asm("movl 4(%esp), %edx\n\t"
      "movl 8(%esp), %ecx\n"
      "1:\n\t"
      "cmpl $0, 12(%esp)\n\t"
      "je 2f\n\t"
      "movb (%ecx), %al\n\t"
      "movb %al, (%edx)\n\t"
      "incl %ecx\n\t"
      "incl %edx\n\t"
      "decl 12(%esp)\n\t"
      "jmp 1b\n"
      "2:\n\t"
      "xorl %eax, %eax\n\t"
      "ret\n\t");
#else
  asm("xorl %eax, %eax\n"
      "1:\n\t"
      "cmpq %r8, %rax\n\t"
      "je 2f\n\t"
      "movb (%rdx,%rax), %r9b\n\t"
      "movb %r9b, (%rcx,%rax)\n\t"
      "incq %rax\n\t"
      "jmp 1b\n"
      "2:\n\t"
      "xorl %eax, %eax\n\t"
      "ret\n\t");
#endif
}

// Volatile: the compiler sees no reader of these between arming and the copy, only the
// handler that a fault runs.
volatile DWORD g_guardedThread = 0;
volatile ULONG_PTR g_faultAddress = 0;

bool InLoop(uintptr_t pc) {
  return pc - reinterpret_cast<uintptr_t>(&QbHostLength) < kLoopBytes ||
         pc - reinterpret_cast<uintptr_t>(&QbHostCopy) < kLoopBytes;
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  CONTEXT& context = *pointers->ContextRecord;
#if defined(__i386__)
  const uintptr_t pc = context.Eip;
#else
  const uintptr_t pc = context.Rip;
#endif
  const bool fault = record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
                     record.ExceptionCode == STATUS_GUARD_PAGE_VIOLATION ||
                     record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR;
  if (!fault || g_guardedThread != ::GetCurrentThreadId() || !InLoop(pc)) return EXCEPTION_CONTINUE_SEARCH;
  g_faultAddress = record.NumberParameters >= 2 ? record.ExceptionInformation[1] : 0;
  // Return from the loop to its caller with all bits set in the result register.
#if defined(__i386__)
  context.Eip = *reinterpret_cast<DWORD*>(context.Esp);
  context.Esp += sizeof(DWORD);
  context.Eax = ~DWORD{0};
#else
  context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
  context.Rsp += sizeof(DWORD64);
  context.Rax = ~DWORD64{0};
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The handler is there only while one copy runs, so nothing of it outlives the library.
class Guard {
 public:
  Guard() : handler_(::AddVectoredExceptionHandler(1, OnException)) {
    g_guardedThread = ::GetCurrentThreadId();
  }
  ~Guard() {
    g_guardedThread = 0;
    if (handler_ != nullptr) ::RemoveVectoredExceptionHandler(handler_);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  void* handler_;
};

[[noreturn]] void RaiseFault(const char* what, bool write) {
  char address[32];
  std::snprintf(address, sizeof address, "0x%08llX", static_cast<unsigned long long>(g_faultAddress));
  throw HostMemoryFault(std::string("Access violation: the host's ") + what + " cannot be " +
                        (write ? "written" : "read") + " at address " + address);
}

}  // namespace

std::string ReadHostText(const char* text, const char* what) {
  if (text == nullptr) return "";
  size_t length = 0;
  {
    Guard guard;
    length = QbHostLength(text);
  }
  if (length == kFaultLength) RaiseFault(what, false);
  std::string out(length, '\0');
  int copied = 0;
  {
    Guard guard;
    copied = QbHostCopy(&out[0], text, length);
  }
  if (copied != 0) RaiseFault(what, false);
  return out;
}

void WriteHostText(char* buffer, const std::string& text, const char* what) {
  const size_t length = std::char_traits<char>::length(text.c_str());
  int copied = 0;
  {
    Guard guard;
    copied = QbHostCopy(buffer, text.c_str(), length + 1);
  }
  if (copied != 0) RaiseFault(what, true);
}

}  // namespace qb::os

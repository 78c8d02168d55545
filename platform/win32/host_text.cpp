// The host's texts under a vectored exception handler. A fault in the copy loops below is
// turned into a C++ exception thrown from the faulting instruction: the handler makes the
// thread resume in ThrowHostFault as if the loop had called it there, so the exception
// unwinds through the loop and its callers like any other. This file is built with
// -fnon-call-exceptions, which gives the loops the unwind tables that path needs; faults
// anywhere else are left to the host's own handlers.
#include <cstdio>

#include "platform/win32/win_api.h"

namespace qb::os {
namespace {

// Volatile: the compiler sees no reader of these between arming and the copy, only the
// handler that the fault runs.
struct Fault {
  volatile DWORD Thread = 0;  // the thread whose copy is guarded now; 0 for none
  const char* volatile What = "";
  volatile bool Write = false;
  volatile ULONG_PTR Address = 0;
};
Fault g_fault;

[[noreturn]] __attribute__((noinline, force_align_arg_pointer)) void ThrowHostFault() {
  char address[32];
  std::snprintf(address, sizeof address, "0x%08lX", static_cast<unsigned long>(g_fault.Address));
  throw HostMemoryFault(std::string("Access violation: the host's ") + g_fault.What + " cannot be " +
                        (g_fault.Write ? "written" : "read") + " at address " + address);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  const bool fault = record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
                     record.ExceptionCode == STATUS_GUARD_PAGE_VIOLATION ||
                     record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR;
  if (!fault || g_fault.Thread != ::GetCurrentThreadId()) return EXCEPTION_CONTINUE_SEARCH;
  g_fault.Thread = 0;
  g_fault.Address = record.NumberParameters >= 2 ? record.ExceptionInformation[1] : 0;
#if defined(__i386__)
  // A return address one past the faulting instruction: the unwinder looks one byte back
  // and so finds the state of the loop at the fault.
  CONTEXT& context = *pointers->ContextRecord;
  context.Esp -= sizeof(DWORD);
  *reinterpret_cast<DWORD*>(context.Esp) = context.Eip + 1;
  context.Eip = reinterpret_cast<DWORD>(&ThrowHostFault);
  return EXCEPTION_CONTINUE_EXECUTION;
#else
  return EXCEPTION_CONTINUE_SEARCH;  // the shipped DLL is 32-bit; the 64-bit build is unguarded
#endif
}

// The handler is there only while one copy runs, so nothing of it outlives the library.
class Guard {
 public:
  Guard(const char* what, bool write) : handler_(::AddVectoredExceptionHandler(1, OnException)) {
    g_fault.What = what;
    g_fault.Write = write;
    g_fault.Thread = ::GetCurrentThreadId();
  }
  ~Guard() {
    g_fault.Thread = 0;
    if (handler_ != nullptr) ::RemoveVectoredExceptionHandler(handler_);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  void* handler_;
};

// Plain loops of our own: a fault must happen in code with unwind tables, never in the C
// library's strlen or memcpy.
__attribute__((noinline)) size_t HostLength(const volatile char* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

__attribute__((noinline)) void HostCopy(volatile char* to, const volatile char* from, size_t size) {
  for (size_t i = 0; i < size; ++i) to[i] = from[i];
}

}  // namespace

std::string ReadHostText(const char* text, const char* what) {
  if (text == nullptr) return "";
  size_t length = 0;
  {
    Guard guard(what, false);
    length = HostLength(text);
  }
  std::string out(length, '\0');
  Guard guard(what, false);
  HostCopy(&out[0], text, length);
  return out;
}

void WriteHostText(char* buffer, const std::string& text, const char* what) {
  const size_t length = HostLength(text.c_str());
  Guard guard(what, true);
  HostCopy(buffer, text.c_str(), length + 1);
}

}  // namespace qb::os

// A component that reports what happens to it: loading, unloading and each call of its
// self-registration entries append "load", "unload", "register" or "unregister" and a line
// end to the file named by QB_COMPONENT_LOG; the entries answer with a negative status
// while QB_COMPONENT_FAIL is "1".
//
// The environment is read through the system, not the C runtime's copy, because the
// tests set the variables after the process has started.
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#define QB_COMPONENT_API extern "C" __declspec(dllexport) int32_t __stdcall
#else
#include <cstdlib>
#define QB_COMPONENT_API extern "C" __attribute__((visibility("default"))) int32_t
#endif

namespace {

std::string Env(const char* name) {
#ifdef _WIN32
  char buf[1024];
  const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
#else
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
#endif
}

void Append(const char* what) {
  const std::string log = Env("QB_COMPONENT_LOG");
  if (log.empty()) return;
  if (FILE* f = std::fopen(log.c_str(), "ab")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

int32_t Report(const char* what) {
  Append(what);
  return Env("QB_COMPONENT_FAIL") == "1" ? -2147467259 /* E_FAIL */ : 0;
}

// Constructed when the library is loaded and destroyed when it is unloaded.
struct LifeReport {
  LifeReport() { Append("load"); }
  ~LifeReport() { Append("unload"); }
} lifeReport;

}  // namespace

QB_COMPONENT_API DllRegisterServer() { return Report("register"); }
QB_COMPONENT_API DllUnregisterServer() { return Report("unregister"); }

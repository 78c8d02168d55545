// A small host program: loads the library by path the way the real host does, finds
// QbFun1 and makes the calls named on the command line in order, in one process, so the
// state the library keeps between calls can be exercised. Prints "<result> <text>" per call.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "quenby.h"
#include "tools/qbhost/escape.h"
#include "tools/qbhost/io_size.h"

namespace {

constexpr char kUsage[] = "usage: qbhost [--ordinal] [-e] LIBRARY CODE IN IO [CODE IN IO ...]";

struct Call {
  int32_t Code = 0;
  std::string In, Io;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "qbhost: %s; %s\n", message.c_str(), kUsage);
  return 2;
}

int HostError(const std::string& message) {
  std::fprintf(stderr, "qbhost: %s\n", message.c_str());
  return 1;
}

bool ParseCode(const std::string& text, int32_t& code) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  code = static_cast<int32_t>(value);
  return true;
}

// The loaded library; unloading it runs the library's own unload step.
class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
#ifdef _WIN32
    if (handle_) FreeLibrary(handle_);
#else
    if (handle_) dlclose(handle_);
#endif
  }

  bool Load(const std::string& path, std::string& error) {
#ifdef _WIN32
    handle_ = LoadLibraryA(path.c_str());
    if (!handle_) error = SystemText(GetLastError());
#else
    // dlopen searches the library path for a bare name; a host loads the file it names.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error = dlerror();
#endif
    return handle_ != nullptr;
  }

  // The file the system loaded: Windows may find a bare name in the program's folder.
  std::string FilePath(const std::string& asGiven) const {
#ifdef _WIN32
    char name[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(handle_, name, sizeof name);
    return n > 0 && n < sizeof name ? std::string(name, n) : asGiven;
#else
    return asGiven;  // loaded by this path, as Load shows
#endif
  }

  QbFun1Proc Find(bool byOrdinal, std::string& error) const {
#ifdef _WIN32
    const FARPROC proc = GetProcAddress(handle_, byOrdinal ? MAKEINTRESOURCEA(1) : "QbFun1");
    if (!proc) error = SystemText(GetLastError());
    return reinterpret_cast<QbFun1Proc>(reinterpret_cast<void*>(proc));
#else
    (void)byOrdinal;
    dlerror();
    void* symbol = dlsym(handle_, "QbFun1");
    if (!symbol) {
      const char* text = dlerror();
      error = text ? text : "the symbol is null";
    }
    return reinterpret_cast<QbFun1Proc>(symbol);
#endif
  }

 private:
#ifdef _WIN32
  static std::string SystemText(DWORD code) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' ' || s.back() == '.')) s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
  }
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
};

}  // namespace

int main(int argc, char** argv) {
  bool escaped = false, byOrdinal = false;
  int next = 1;
  for (; next < argc && argv[next][0] == '-'; ++next) {
    const std::string option = argv[next];
    if (option == "-e") {
      escaped = true;
    } else if (option == "--ordinal") {
#ifndef _WIN32
      return UsageError("--ordinal needs a Windows library: shared objects have no export ordinals");
#endif
      byOrdinal = true;
    } else if (option == "-h" || option == "--help") {
      std::printf("%s\n", kUsage);
      return 0;
    } else {
      return UsageError("unknown option " + option);
    }
  }
  if (next >= argc) return UsageError("no library named");
  const std::string libraryPath = argv[next++];
  const int rest = argc - next;
  if (rest == 0 || rest % 3 != 0)
    return UsageError("each call takes three arguments, CODE IN IO; got " + std::to_string(rest) +
                      " after the library");

  std::vector<Call> calls;
  for (int i = next; i < argc; i += 3) {
    Call call;
    const std::string number = std::to_string(calls.size() + 1);
    if (!ParseCode(argv[i], call.Code))
      return UsageError("CODE of call " + number + " is not a 32-bit integer: " + argv[i]);
    call.In = argv[i + 1];
    call.Io = argv[i + 2];
    std::string error;
    if (escaped && !qbhost::Unescape(argv[i + 1], call.In, error))
      return UsageError("IN of call " + number + ": " + error);
    if (escaped && !qbhost::Unescape(argv[i + 2], call.Io, error))
      return UsageError("IO of call " + number + ": " + error);
    calls.push_back(call);
  }

#ifdef _WIN32
  // The same bytes on both systems: no CR before each line feed.
  _setmode(_fileno(stdout), _O_BINARY);
#endif

  Library library;
  std::string error;
  if (!library.Load(libraryPath, error)) return HostError("cannot load " + libraryPath + ": " + error);
  const QbFun1Proc qbFun1 = library.Find(byOrdinal, error);
  if (!qbFun1)
    return HostError(std::string("no export ") + (byOrdinal ? "with ordinal 1" : "QbFun1") + " in " +
                     libraryPath + ": " + error);

  qbhost::IoSizer sizer(library.FilePath(libraryPath));
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const uint64_t size = sizer.SizeFor(call.Code, call.In, call.Io);
    // Untouched zero pages cost nothing: an index's bound can be far above its answer.
    std::unique_ptr<char, decltype(&std::free)> buffer(
        size <= SIZE_MAX ? static_cast<char*>(std::calloc(static_cast<size_t>(size), 1)) : nullptr,
        &std::free);
    if (!buffer)
      return HostError("no memory for the " + std::to_string(size) + " bytes of IoText of call " +
                       std::to_string(i + 1));
    std::copy(call.Io.begin(), call.Io.end(), buffer.get());
    const int32_t result = qbFun1(call.Code, call.In.c_str(), buffer.get());
    const std::string text(buffer.get(), strnlen(buffer.get(), static_cast<size_t>(size)));
    sizer.Answered(call.Code, call.Io, result, text);
    std::printf("%d %s\n", static_cast<int>(result), qbhost::Escape(text).c_str());
    // A later call may not come back (a crash, a box nobody closes): what came is out.
    std::fflush(stdout);
  }
  return 0;
}

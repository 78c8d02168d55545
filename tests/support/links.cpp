#include "platform/testing.h"
#include "support/links.h"

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qb::test {

#ifdef _WIN32
namespace {

// Wine's own export; absent on Windows.
std::string UnixPath(const std::string& path) {
  using Convert = char*(__cdecl*)(const wchar_t*);
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return "";
  std::wstring wide(path.begin(), path.end());
  char* unix = convert(wide.c_str());
  if (unix == nullptr) return "";
  std::string out = unix;
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return out;
}

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Runs a Unix command under Wine in `folder` (a Windows path). Wine neither waits for a
// Unix program nor passes its exit code on, so the command leaves a mark when it is done.
void RunUnix(const std::string& folder, const std::string& command) {
  static int commands = 0;
  const std::string markName =
      "qb-unix-done-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++commands);
  const std::string mark = folder + markName;
  os::Process shell;
  if (!shell.Start("Z:\\bin\\sh",
                   {"-c", "cd '" + UnixPath(folder) + "' && " + command + "; : > " + markName}))
    return;
  shell.Wait();
  for (int i = 0; i < 500 && !os::FileExists(mark); ++i) ::Sleep(10);
  ::DeleteFileA(mark.c_str());
}

}  // namespace

bool MakeLink(const std::string& target, const std::string& link, bool toFolder) {
  const std::string folder = link.substr(0, link.find_last_of("\\/") + 1);
  const std::string unixFolder = UnixPath(folder);
  if (unixFolder.empty()) {
    const DWORD flags = (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // unprivileged create
    return ::CreateSymbolicLinkA(link.c_str(), Backslashed(target).c_str(), flags) != 0;
  }
  std::string unixTarget = target;
  for (char& c : unixTarget)
    if (c == '\\') c = '/';
  if (unixTarget.size() > 2 && unixTarget[1] == ':') unixTarget = UnixPath(target);
  RunUnix(folder, "ln -s '" + unixTarget + "' '" + link.substr(folder.size()) + "'");
  return true;  // Wine shows no dangling link, so there may be nothing to look at
}

void DropLink(const std::string& path) {
  const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  const std::string unixFolder = UnixPath(folder);
  if (unixFolder.empty()) {
    if (!::DeleteFileA(path.c_str())) ::RemoveDirectoryA(path.c_str());
    return;
  }
  RunUnix(folder, "rm -f '" + path.substr(folder.size()) + "'");
}

bool MakeFifo(const std::string& path) {
  const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  const std::string unixFolder = UnixPath(folder);
  if (unixFolder.empty()) return false;
  RunUnix(folder, "mkfifo '" + path.substr(folder.size()) + "'");
  os::DirSearch search;  // Wine's GetFileAttributesA does not see a FIFO; its search does
  os::DirEntry entry;
  return search.First(path, entry);
}

#else

bool MakeLink(const std::string& target, const std::string& link, bool) {
  std::string native = target;
  for (char& c : native)
    if (c == '\\') c = '/';
  return ::symlink(native.c_str(), link.c_str()) == 0;
}

void DropLink(const std::string& path) { ::unlink(path.c_str()); }

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

#endif

}  // namespace qb::test

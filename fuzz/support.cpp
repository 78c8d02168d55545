/*
 * Creates a temporary folder on the first call to Sandbox, makes it the application folder of the
 * service object, and turns fuzz inputs into files there or into strings. The folder and the
 * service object are shared by the whole process, so one run's files stay until they are
 * overwritten or EmptyFolder is called. A file or folder that cannot be made raises.
 */
#include "fuzz/support.h"

#include <cstdlib>

#include "base/error.h"
#include "platform/platform.h"
#include "services/zmpub.h"

namespace qb::fuzz {
namespace {

void WriteFile(const std::string& path, const void* data, size_t size) {
  os::File file;
  if (!file.Open(path, os::Access::Write, os::Share::None, os::Disposition::CreateAlways) ||
      !file.Write(data, size))
    RaiseOsError("Cannot write fuzz input", path);
}

std::string MakeSandbox() {
  // A unique name from the system, turned from a file into a folder.
  const std::string name = os::TempFileName(os::TempPath(), "qbf");
  if (name.empty() || !os::DeleteFile(name) || !os::CreateDir(name)) RaiseOsError("Cannot make", name);
  const std::string folder = name + "/";
  const std::string config = "[Comm]\r\nJsTime=0\r\n[Quenby]\r\nCheckCrc=0\r\n";
  // Written by full path, since WriteInput would call Sandbox again while its static is still
  // being initialised.
  WriteFile(folder + "Syscfg.ini", config.data(), config.size());
  SetAppFolder(folder);
  GetPubObj(nullptr, false)->SetAppName("Quenby");
  // The folder goes first, as removing it uses the service object. An abort skips exit handlers,
  // so a failed check leaves its files on the disk.
  std::atexit([] {
    GetPubObj()->ZmFunRemoveDir(Sandbox(), "*.*", true);
    FreePubObj();
  });
  return folder;
}

}  // namespace

const std::string& Sandbox() {
  // Never destroyed: the exit handler that removes the folder runs after static objects go.
  static const std::string* folder = new std::string(MakeSandbox());
  return *folder;
}

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Sandbox() + name;
  WriteFile(path, data, size);
  return path;
}

void EmptyFolder(const std::string& folder) {
  GetPubObj()->ZmFunRemoveDir(folder, "*.*", true);
  if (!os::CreateDir(folder)) RaiseOsError("Cannot make", folder);
}

void SplitInput(const uint8_t* data, size_t size, std::string& head, std::string& rest) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t zero = all.find('\0');
  // The bytes "ab", zero, "cd" give "ab" and "cd"; later zeros stay in the rest.
  head = zero == std::string::npos ? std::string() : all.substr(0, zero);
  rest = zero == std::string::npos ? all : all.substr(zero + 1);
}

}  // namespace qb::fuzz

/*
 * Copies the built library into the caller's folder, loads that copy and passes calls to its
 * QbFun1 through one reused buffer. A failed copy, load or symbol lookup is reported to gtest and
 * leaves proc_ null; the object still exists then, and Call answers -999999.
 */
#include "support/library.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "support/os_kind.h"

namespace qb::test {

std::string BuiltLibraryPath() {
  return std::string(QB_BIN_DIR) + (RunningOnWindows() ? "/Quenby.dll" : "/libquenby.so");
}

std::string BuiltHostPath() {
  return std::string(QB_BIN_DIR) + (RunningOnWindows() ? "/qbhost.exe" : "/qbhost");
}

LoadedLibrary::LoadedLibrary(const std::string& folder) : buffer_(1 << 20) {
  path_ = qb::IncludeTrailingDelimiter(folder) + qb::ExtractFileName(BuiltLibraryPath());
  if (!qb::os::CopyFile(BuiltLibraryPath(), path_, false)) {
    ADD_FAILURE() << "cannot copy " << BuiltLibraryPath() << " to " << path_ << ": "
                  << qb::os::LastErrorText();
    return;
  }
  if (!module_.Load(path_)) {
    ADD_FAILURE() << "cannot load " << path_ << ": " << qb::os::LastErrorText();
    return;
  }
  proc_ = reinterpret_cast<QbFun1Proc>(module_.Symbol("QbFun1"));
  if (proc_ == nullptr) ADD_FAILURE() << "QbFun1 not exported by " << path_;
}

LoadedLibrary::~LoadedLibrary() { Unload(); }

void LoadedLibrary::Unload() {
  // Cleared first, so that a Call after Unload gets -999999 instead of jumping into unloaded code.
  proc_ = nullptr;
  module_.Unload();
}

int LoadedLibrary::Call(int code, const std::string& in, std::string& io) {
  if (proc_ == nullptr) return -999999;
  std::fill(buffer_.begin(), buffer_.end(), '\0');
  // Takes at most 1048575 bytes, so the last byte of the buffer stays zero and ends the text.
  std::memcpy(buffer_.data(), io.data(), std::min(io.size(), buffer_.size() - 1));
  const int result = proc_(code, in.c_str(), buffer_.data());
  io.assign(buffer_.data());
  return result;
}

int LoadedLibrary::Call(int code, const std::string& in, const std::string& io) {
  // The copy is not const, which picks the other overload; the returned text is dropped.
  std::string copy = io;
  return Call(code, in, copy);
}

}  // namespace qb::test

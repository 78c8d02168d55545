// Which system the tests run on, for cases that only one system can show.
#pragma once

namespace qb::test {

// True in a Windows build (native Windows or Wine).
bool RunningOnWindows();

// A library that every process of this system can load, and one of its exports.
struct SystemLibrary {
  const char* File;
  const char* Symbol;
};
SystemLibrary AnySystemLibrary();

}  // namespace qb::test

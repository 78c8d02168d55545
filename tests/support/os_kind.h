// Which system the tests run on, for cases that only one system can show.
#pragma once

namespace qb::test {

// True in a Windows build (native Windows or Wine).
bool RunningOnWindows();

}  // namespace qb::test

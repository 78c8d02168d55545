// No growth over 10 000 calls: QbFun1, called the way a host calls it through the loaded
// library, with successes and every kind of failure mixed (missing files, damaged archives,
// conversion errors), keeps its handle count and its private memory flat from the first
// thousand calls to the last. Natively the build's LeakSanitizer checks, when the process
// ends, that nothing it allocated was lost.
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/os_kind.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

constexpr int kCalls = 10000;
constexpr int kWarmUp = 1000;
// Private memory may move by a few pages as the heap settles; a leak of one small string per
// call would pass this by far.
constexpr uint64_t kPrivateSlack = 256 * 1024;

std::string ListLine(const std::string& source, const std::string& name) {
  return "1 1011000000000011 " + source + "^%AppPath%" + name + "^\r\n";
}

TEST(Leaks, TenThousandMixedCallsKeepHandlesAndMemoryFlat) {
  TempDir app, src, root, out;
  app.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n[Quenby]\r\nCheckCrc=0\r\n");
  src.Write("a.txt", "E001=Paper jam\r\nE002=Cover open\r\n");
  src.Write("b.bin", SampleBytes(20000, 5));
  src.Write("~Crc.Zm~", "[FileList]\r\nmissing.txt=123456\r\n");
  const std::string list = ListLine(src / "a.txt", "ScanErr.txt") + ListLine(src / "b.bin", "b.bin") +
                           ListLine(src / "~Crc.Zm~", "~Crc.Zm~");
  LoadedLibrary lib(app.Path());
  ASSERT_NE(lib.Proc(), nullptr);
  ASSERT_EQ(lib.Call(3, list, app / "ZmData1.dat"), 0);
  const std::string good = ReadFileBytes(app / "ZmData1.dat");
  WriteFileBytes(out / "cut.dat", good.substr(0, good.size() - 7));
  // The middle lies in b.bin's data whatever the length of the pack information before it,
  // which holds the archive's (random) path.
  const size_t middle = good.size() / 2;
  WriteFileBytes(out / "flipped.dat",
                 good.substr(0, middle) + std::string(40, '\x55') + good.substr(middle + 40));
  const std::string missing = out / "missing.dat";

  struct Call {
    const char* what;
    std::function<int()> run;
    int expected;
  };
  std::string io;
  const std::vector<Call> calls = {
      {"string digest", [&] { return lib.Call(11, "abc"); }, 0},
      {"digest of a missing file", [&] { return lib.Call(10, missing); }, 0},
      {"index", [&] { return lib.Call(23, app / "ZmData1.dat", "||"); }, 0},
      {"archived text", [&] { return lib.Call(21, app / "ZmData1.dat", "ScanErr.txt"); }, 0},
      {"setting", [&] { return lib.Call(15, "ScanErr.txt", "E002"); }, 0},
      {"unpack", [&] { return lib.Call(5, root.Path(), app / "ZmData1.dat"); }, 0},
      {"unpack a cut archive", [&] { return lib.Call(5, root.Path(), out / "cut.dat"); }, -1},
      {"unpack a damaged archive", [&] { return lib.Call(5, root.Path(), out / "flipped.dat"); }, -1},
      {"unpack a missing archive", [&] { return lib.Call(1, root.Path(), missing); }, -1},
      {"index of a missing archive", [&] { return lib.Call(23, missing, "||"); }, 0},
      {"check with a missing file", [&] { return lib.Call(2, app.Path(), "ZmData1.dat"); }, 1},
      {"pack", [&] { return lib.Call(3, ListLine(src / "a.txt", "a.txt"), out / "packed.dat"); }, 0},
      {"pack a missing file", [&] { return lib.Call(3, ListLine(missing, "m.txt"), out / "packed.dat"); },
       -1},
      {"pack a bad list line", [&] { return lib.Call(3, "x y z^", out / "packed.dat"); }, -1},
      {"scramble and fetch", [&] { return lib.Call(30, "text", "-1") + lib.Call(30, "", "-2"); }, 0},
      {"unscramble a bad form", [&] { return lib.Call(31, "12 4x 41", ""); }, -1},
      {"unscramble bad hex", [&] { return lib.Call(31, "GG00", "-16"); }, -1},
      {"unknown code", [&] { return lib.Call(7); }, -1},
  };

  uint32_t handlesAtWarmUp = 0;
  uint64_t privateAtWarmUp = 0;
  // Natively the failures' warnings go to standard error: 10 000 calls would flood it.
  if (!RunningOnWindows()) ::testing::internal::CaptureStderr();
  for (int i = 0; i < kCalls; ++i) {
    const Call& call = calls[static_cast<size_t>(i) % calls.size()];
    const int result = call.run();
    if (result != call.expected) {
      ADD_FAILURE() << "call " << i << ", " << call.what << ": " << result << " instead of " << call.expected;
      break;
    }
    if (i + 1 == kWarmUp) {
      handlesAtWarmUp = os::ProcessHandleCount();
      privateAtWarmUp = os::PrivateBytes();
    }
  }
  const uint32_t handles = os::ProcessHandleCount();
  const uint64_t privateBytes = os::PrivateBytes();
  if (!RunningOnWindows()) ::testing::internal::GetCapturedStderr();

  std::printf(
      "[ counters ] after %d calls: %u handles, %llu private bytes; after %d: %u handles, %llu private "
      "bytes\n",
      kWarmUp, handlesAtWarmUp, static_cast<unsigned long long>(privateAtWarmUp), kCalls, handles,
      static_cast<unsigned long long>(privateBytes));
  EXPECT_EQ(handles, handlesAtWarmUp) << "handles grew";
  // AddressSanitizer holds freed memory back for a while, so natively LeakSanitizer judges.
  if (RunningOnWindows()) {
    EXPECT_LE(privateBytes, privateAtWarmUp + kPrivateSlack) << "private memory grew";
  }
}

}  // namespace
}  // namespace qb

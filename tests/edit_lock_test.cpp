// Edits of one archive by two runs at once: the tool run as its own processes, and a lock
// held by another process while the tool waits for it or, with --no-wait, gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/testing.h"
#include "platform/tool.h"
#include "support/json.h"
#include "support/process.h"
#include "support/os_kind.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

std::string QuenbyPath() { return BuiltBinDir() + (RunningOnWindows() ? "quenby.exe" : "quenby"); }

// The archived names `list` shows, one line each, in archive order.
std::vector<std::string> Names(const std::string& archive) {
  const ProcessResult run = RunProgram(QuenbyPath(), {"list", archive, "--json"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  JsonValue listed;
  std::string error;
  EXPECT_TRUE(ParseJson(run.Out, listed, error)) << error;
  std::vector<std::string> names;
  for (const JsonValue& item : listed.Items) names.push_back(item["name"].String);
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void WaitFor(const std::string& path) {
  for (int i = 0; i < 600 && !os::FileExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(os::FileExists(path)) << path;
}

// Not a test of its own: the process that holds the lock for the tests below, when one of
// them starts this program with QB_TEST_HOLD_LOCK set to "ARCHIVE|READY|RELEASE".
TEST(EditLock, HolderProcess) {
  const std::string request = os::GetEnv("QB_TEST_HOLD_LOCK");
  if (request.empty()) GTEST_SKIP() << "run by the lock tests as their holder";
  const size_t bar1 = request.find('|'), bar2 = request.rfind('|');
  os::FileLock lock;
  std::string holder;
  ASSERT_EQ(lock.Take(request.substr(0, bar1), false, holder), os::FileLock::Outcome::Held)
      << os::LastErrorText();
  os::File ready;
  ASSERT_TRUE(ready.Open(request.substr(bar1 + 1, bar2 - bar1 - 1), os::Access::Write, os::Share::ReadWrite,
                         os::Disposition::CreateAlways));
  ready.Close();
  WaitFor(request.substr(bar2 + 1));
}

class EditLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("n.txt", "new");
    dir.Write("big.bin", std::string(3 << 20, 'x') + "end");
    archive = dir / "b.dat";
    const ProcessResult made = RunProgram(QuenbyPath(), {"add", archive, dir / "big.bin"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
  }

  // Starts this program as the holder of the lock on the archive and waits until it holds it.
  void HoldLock(os::Process& holder) {
    ASSERT_TRUE(os::SetEnv("QB_TEST_HOLD_LOCK", archive + "|" + dir / "ready" + "|" + dir / "release"));
    const bool started = holder.Start(os::OwnModuleFileName(), {"--gtest_filter=EditLock.HolderProcess"});
    os::SetEnv("QB_TEST_HOLD_LOCK", "");
    ASSERT_TRUE(started);
    WaitFor(dir / "ready");
  }

  TempDir dir;
  std::string archive;
};

// The race: an add and a delete started together both report success, so both
// must be in the archive, whichever ran first.
TEST_F(EditLockTest, TwoEditsAtOnceBothCount) {
  const int rounds = RunningOnWindows() ? 4 : 10;
  for (int round = 0; round < rounds; ++round) {
    os::Process add, del;
    ASSERT_TRUE(add.Start(QuenbyPath(), {"add", archive, dir / "n.txt", "--as", "n.txt"}));
    ASSERT_TRUE(del.Start(QuenbyPath(), {"delete", archive, "big.bin"}));
    EXPECT_EQ(add.Wait(), 0);
    EXPECT_EQ(del.Wait(), 0);
    const std::vector<std::string> names = Names(archive);
    EXPECT_TRUE(Has(names, "n.txt")) << "round " << round << ": the add was lost";
    EXPECT_FALSE(Has(names, "big.bin")) << "round " << round << ": the delete was lost";
    // Back to the start for the next round.
    ASSERT_EQ(RunProgram(QuenbyPath(), {"delete", archive, "n.txt"}).ExitCode, 0);
    ASSERT_EQ(RunProgram(QuenbyPath(), {"add", archive, dir / "big.bin", "--as", "big.bin"}).ExitCode, 0);
  }
}

// Every command that rewrites an archive: with --no-wait it gives up at once, naming the
// holder, and leaves the archive as it was; without, it waits and then does its work.
TEST_F(EditLockTest, HeldLockIsWaitedForOrRefusedWithNoWait) {
  ASSERT_TRUE(os::CreateDir(dir / "tree"));
  dir.Write("tree/t.txt", "tree");
  dir.Write("list.lst", "1 1000000000000000 " + dir / "n.txt" + "^%AppPath%n.txt^\r\n");
  const std::vector<std::vector<std::string>> edits = {
      {"add", archive, dir / "n.txt"},
      {"delete", archive, "big.bin"},
      {"update", archive, dir / "tree"},
      {"crclist", archive, dir / "n.txt"},
      {"refresh", archive},
      {"pack", archive, "--list", dir / "list.lst", "-q"},
  };
  const std::string before = dir.Read("b.dat");
  os::Process holder;
  HoldLock(holder);
  for (std::vector<std::string> edit : edits) {
    edit.push_back("--no-wait");
    const ProcessResult run = RunProgram(QuenbyPath(), edit);
    EXPECT_EQ(run.ExitCode, 3) << edit[0] << "\n" << run.Err;
    EXPECT_NE(run.Err.find("is being changed by process "), std::string::npos) << edit[0] << "\n" << run.Err;
    EXPECT_TRUE(dir.Read("b.dat") == before) << edit[0] << " changed the archive";
  }

  os::Process waiting;
  ASSERT_TRUE(waiting.Start(QuenbyPath(), {"delete", archive, "big.bin"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(RunningOnWindows() ? 3000 : 1000));
  EXPECT_TRUE(dir.Read("b.dat") == before) << "the edit went ahead while the lock was held";
  dir.Write("release", "");
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(waiting.Wait(), 0);
  EXPECT_FALSE(Has(Names(archive), "big.bin"));
}

}  // namespace
}  // namespace qb

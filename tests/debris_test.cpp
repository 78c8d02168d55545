// What killed runs leave behind: temporary names that carry their owner's mark, owners
// told live or ended (a real second process among them), and the clearing that removes
// only what ended runs left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "base/paths.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "services/debris.h"
#include "support/archive_fixtures.h"
#include "support/env_scope.h"
#include "support/links.h"
#include "support/os_kind.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

// This process's mark with its host, id or start digest changed.
std::string MarkWith(const std::string& host, const std::string& pid, const std::string& start) {
  const std::string mine = os::OwnerMark();
  const size_t dash = mine.find('-');
  return (host.empty() ? mine.substr(0, 4) : host) + (pid.empty() ? mine.substr(4, dash - 4) : pid) + "-" +
         (start.empty() ? mine.substr(dash + 1) : start);
}

std::string OtherHost() { return os::OwnerMark().substr(0, 4) == "0000" ? "0001" : "0000"; }
std::string OtherStart() {
  return os::OwnerMark().substr(os::OwnerMark().size() - 8) == "00000000" ? "00000001" : "00000000";
}
// No system hands out this id: above Linux's pid_max, and odd where Windows' ids are
// multiples of four.
const char kFreePid[] = "7ffffff1";

bool Exists(const std::string& path) {
  uint32_t attributes = 0;
  return os::GetFileAttributes(path, attributes);
}

void WaitFor(const std::string& path) {
  for (int i = 0; i < 600 && !Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Exists(path)) << path;
}

TEST(OwnerMark, TellsALiveOwnerFromAnEndedOne) {
  EXPECT_FALSE(os::OwnerEnded(os::OwnerMark())) << os::OwnerMark();
  struct Case {
    std::string Mark;
    bool Ended;
  };
  for (const Case& c :
       {Case{MarkWith("", kFreePid, ""), true}, Case{MarkWith("", "", OtherStart()), true},
        Case{MarkWith(OtherHost(), kFreePid, ""), false},  // another machine's: left alone
        Case{"", false}, Case{"zzzz1-12345678", false}, Case{MarkWith("", kFreePid, "") + "0", false},
        Case{MarkWith("", kFreePid, "1234567"), false}, Case{"c22c-12345678", false}})
    EXPECT_EQ(os::OwnerEnded(c.Mark), c.Ended) << c.Mark;
}

TEST(TempNames, OursInEitherFormAndNothingElse) {
  const std::string marked = MarkedTempName(0x1A2B);
  EXPECT_EQ(marked, "~Zm1A2B-" + os::OwnerMark() + ".tmp");
  for (const char* name : {"~Zm1A2B.tmp", "~zm1a2b.TMP", "~Zm1.tmp", "~ZmFFFF-c22c3c4a-52283543.tmp"})
    EXPECT_TRUE(IsTempName(name)) << name;
  EXPECT_TRUE(IsTempName(marked));
  for (const char* name : {"~Zm12345.tmp", "~ZmData1.log", "~ZmData1.tmp", "~Zm.tmp", "Zm1A2B.tmp",
                           "~Zm1A2B.tmp.txt", "~Crc.Zm~", "a.tmp"})
    EXPECT_FALSE(IsTempName(name)) << name;
}

TEST(ClearEndedTemporaries, RemovesWhatEndedRunsLeftAndNothingElse) {
  TempDir dir;
  ASSERT_TRUE(os::CreateDir(dir / "outside"));
  dir.Write("outside/keep.txt", "not ours");
  const std::string dead = "~Zm0001-" + MarkWith("", kFreePid, "") + ".tmp";
  const std::string reused = "~Zm0002-" + MarkWith("", "", OtherStart()) + ".tmp";
  const std::string staging = "~Zm0003-" + MarkWith("", kFreePid, "") + ".tmp";
  const std::vector<std::string> kept = {"~Zm0004-" + os::OwnerMark() + ".tmp",
                                         "~Zm0005-" + MarkWith(OtherHost(), kFreePid, "") + ".tmp",
                                         "~Zm1A2B.tmp", "~ZmData1.log", "notes.txt"};
  dir.Write(dead, "partial");
  dir.Write(reused, "partial");
  ASSERT_TRUE(os::CreateDir(dir / staging));
  dir.Write(staging + "/~Zm0A0B.tmp", "partial");
  dir.Write(staging + "/~Zm0A0C.tmp", "partial");
  // An ended run's folder goes with all it holds, a link in it as itself: what the link
  // names stays.
  const std::string odd = "~Zm0006-" + MarkWith("", kFreePid, "") + ".tmp";
  ASSERT_TRUE(os::CreateDir(dir / odd));
  ASSERT_TRUE(os::CreateDir(dir / (odd + "/sub")));
  dir.Write(odd + "/~Zm0C0D.tmp", "partial");
  dir.Write(odd + "/sub/unpacked.ini", "a file the refresh unpacked");
  const bool linked = MakeLink(dir / "outside", dir / (odd + "/out"), true);
  for (const std::string& name : kept) dir.Write(name, "keep");

  ClearEndedTemporaries(dir.Path());
  EXPECT_FALSE(Exists(dir / dead));
  EXPECT_FALSE(Exists(dir / reused)) << "an id taken by a later process is an ended run's";
  EXPECT_FALSE(Exists(dir / staging));
  EXPECT_FALSE(Exists(dir / (odd + "/sub")));
  EXPECT_FALSE(Exists(dir / (odd + "/~Zm0C0D.tmp")));
  EXPECT_TRUE(Exists(dir / "outside/keep.txt"));
  for (const std::string& name : kept) EXPECT_TRUE(Exists(dir / name)) << name;
  EXPECT_EQ(dir.Read("outside/keep.txt"), "not ours");
  if (linked && Exists(dir / (odd + "/out"))) DropLink(dir / (odd + "/out"));
  if (!linked) std::cout << "note: no link could be made here; the link case was not run\n";
}

// Not a test of its own: started by the test below with QB_TEST_MARKED="FOLDER|RELEASE",
// it makes a marked file of its own in FOLDER and lives until RELEASE appears.
TEST(ClearEndedTemporaries, OwnerProcess) {
  const std::string request = os::GetEnv("QB_TEST_MARKED");
  if (request.empty()) GTEST_SKIP() << "run by the test below as the owner";
  const size_t bar = request.find('|');
  const std::string name =
      os::TempFileNamed([&](unsigned n) { return request.substr(0, bar) + MarkedTempName(n); });
  ASSERT_FALSE(name.empty()) << os::LastErrorText();
  WaitFor(request.substr(bar + 1));
  // Ends without deleting it, as a killed run would leave it.
  std::_Exit(0);
}

TEST(ClearEndedTemporaries, KeepsALiveProcesssFilesAndTakesThemOnceItHasEnded) {
  TempDir dir;
  ASSERT_TRUE(os::CreateDir(dir / "tmp"));
  const std::string folder = IncludeTrailingDelimiter(dir / "tmp");
  ASSERT_TRUE(os::SetEnv("QB_TEST_MARKED", folder + "|" + dir / "release"));
  os::Process owner;
  const bool started =
      owner.Start(os::OwnModuleFileName(), {"--gtest_filter=ClearEndedTemporaries.OwnerProcess"});
  os::SetEnv("QB_TEST_MARKED", "");
  ASSERT_TRUE(started);
  std::string made;
  for (int i = 0; i < 600 && made.empty(); ++i) {
    os::DirSearch search;
    os::DirEntry entry;
    if (search.First(folder + "~Zm*.tmp", entry))
      made = entry.Name;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(made.empty()) << "the owner made no file";
  ClearEndedTemporaries(folder);
  EXPECT_TRUE(Exists(folder + made)) << "a live run's file was removed";
  dir.Write("release", "");
  EXPECT_EQ(owner.Wait(), 0);
  EXPECT_TRUE(Exists(folder + made));
  ClearEndedTemporaries(folder);
  EXPECT_FALSE(Exists(folder + made)) << "an ended run's file stayed";
}

// The tool killed outright while it writes a new archive (SIGKILL, TerminateProcess):
// its temporary archive stays in the temporary folder until the next edit clears it.
TEST(ClearEndedTemporaries, KilledEditsTemporaryArchiveGoesWithTheNextEdit) {
  TempDir dir;
  ASSERT_TRUE(os::CreateDir(dir / "tmp"));
  const std::string tmp = IncludeTrailingDelimiter(dir / "tmp");
  dir.Write("big.bin", SampleBytes(48 << 20));
  dir.Write("n.txt", "new");
  const std::string quenby = BuiltBinDir() + (RunningOnWindows() ? "quenby.exe" : "quenby");
  // The temporary folder of the tool's runs: TMPDIR, or on Windows TMP and TEMP.
  EnvScope tmpdir("TMPDIR", dir / "tmp"), tmpVar("TMP", dir / "tmp"), tempVar("TEMP", dir / "tmp");
  const auto temporaries = [&] {
    std::vector<std::string> names;
    os::DirSearch search;
    os::DirEntry entry;
    for (bool found = search.First(tmp + "~Zm*.tmp", entry); found; found = search.Next(entry))
      names.push_back(entry.Name);
    return names;
  };
  os::Process edit;
  ASSERT_TRUE(edit.Start(quenby, {"add", dir / "a.dat", dir / "big.bin"}));
  for (int i = 0; i < 3000 && temporaries().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  edit.Kill();
  const int killed = edit.Wait();
  const std::vector<std::string> left = temporaries();
  if (killed == 0 || left.empty()) {
    std::cout << "note: the edit ended before it was killed; nothing to clear\n";
  } else {
    const ProcessResult next = RunProgram(quenby, {"add", dir / "a.dat", dir / "n.txt"});
    EXPECT_EQ(next.ExitCode, 0) << next.Err;
    for (const std::string& name : left) EXPECT_FALSE(Exists(tmp + name)) << name << " stayed";
  }
}
}  // namespace
}  // namespace qb

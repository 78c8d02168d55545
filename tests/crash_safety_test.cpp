// A packing process killed at any moment while it rebuilds an existing archive: qbhost
// packs a folder over the archive through the library (code 6) and is killed after a
// random delay, again and again. Every time the archive path must hold the old archive
// byte for byte or the complete new one, never a torn file.
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "archive/archived_text.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/os_kind.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 4;
constexpr size_t kFileSize = 256 * 1024;

// The items of a complete archive as (archived name, content), read by the tests' own
// reader, which fails the test on an archive that isn't whole.
std::map<std::string, std::string> ArchiveItems(const std::string& bytes) {
  std::map<std::string, std::string> items;
  for (const RawItem& item : DecodeArchive(bytes))
    if (item.Type == 1) items[GetField(item.Description, 16, 256)] = item.Data;
  return items;
}

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n[Quenby]\r\nCheckCrc=0\r\n");
    library_ = app_ / ExtractName(BuiltLibraryPath());
    ASSERT_TRUE(os::CopyFile(BuiltLibraryPath(), library_, false)) << os::LastErrorText();
    host_ = BuiltBinDir() + (RunningOnWindows() ? "qbhost.exe" : "qbhost");
    archive_ = out_ / "ZmData1.dat";
    // The old archive, from other contents of the same files.
    for (int i = 0; i < kFiles; ++i) source_.Write(Name(i), "old content " + std::to_string(i));
    ASSERT_EQ(Pack(), 0);
    oldBytes_ = ReadFileBytes(archive_);
    for (int i = 0; i < kFiles; ++i) {
      const std::string content = SampleBytes(kFileSize, 100 + i);
      source_.Write(Name(i), content);
      newItems_["%AppPath%" + Name(i)] = content;
    }
  }

  static std::string ExtractName(const std::string& path) {
    return path.substr(path.find_last_of("\\/") + 1);
  }
  static std::string Name(int i) { return "file" + std::to_string(i) + ".bin"; }

  bool Start(os::Process& process) { return process.Start(host_, {library_, "6", source_.Path(), archive_}); }
  int Pack() {
    os::Process process;
    if (!Start(process)) return -1000;
    return process.Wait();
  }

  // Kills a packing run `points` times at random moments over one run's length and a
  // little beyond, and checks the archive after each kill. The runs' temporary folder is
  // `tempFolder`, where killed runs leave their partial archives.
  void KillAtRandomPoints(int points, const std::string& tempFolder) {
    const std::string saved = os::GetEnv("TMPDIR"), savedTmp = os::GetEnv("TMP"),
                      savedTemp = os::GetEnv("TEMP");
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) os::SetEnv(name, tempFolder);
    KillAtRandomPoints(points);
    os::SetEnv("TMPDIR", saved);
    os::SetEnv("TMP", savedTmp);
    os::SetEnv("TEMP", savedTemp);
  }

  void KillAtRandomPoints(int points) {
    WriteFileBytes(archive_, oldBytes_);
    const Clock::time_point begin = Clock::now();
    ASSERT_EQ(Pack(), 0);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin);
    ASSERT_EQ(ArchiveItems(ReadFileBytes(archive_)), newItems_);

    std::mt19937 random(20240607);
    std::uniform_int_distribution<int64_t> delay(0, runTime.count() * 6 / 5);
    int old = 0, replaced = 0;
    for (int point = 0; point < points; ++point) {
      WriteFileBytes(archive_, oldBytes_);
      const auto wait = std::chrono::microseconds(delay(random));
      SCOPED_TRACE("kill point " + std::to_string(point) + " after " + std::to_string(wait.count()) + " us");
      os::Process process;
      ASSERT_TRUE(Start(process)) << os::LastErrorText();
      std::this_thread::sleep_for(wait);
      process.Kill();
      process.Wait();

      const std::string bytes = ReadFileBytes(archive_);
      if (bytes == oldBytes_) {
        ++old;
        continue;
      }
      ++replaced;
      EXPECT_EQ(ArchiveItems(bytes), newItems_) << "a torn archive stands at " << archive_;
      // The library's own reader agrees, and so does the command-line tool.
      std::string text;
      EXPECT_EQ(ReadArchivedText(archive_, Name(kFiles - 1), text), 0);
      EXPECT_EQ(text, newItems_["%AppPath%" + Name(kFiles - 1)]);
      const ProcessResult test = RunProgram(BuiltBinDir() + (RunningOnWindows() ? "quenby.exe" : "quenby"),
                                            {"test", archive_, "--quiet"});
      EXPECT_EQ(test.ExitCode, 0) << test.Out << test.Err;
    }
    std::printf(
        "[ killed   ] %d kill points over a run of %lld ms: %d left the old archive, %d the new one\n",
        points, static_cast<long long>(runTime.count() / 1000), old, replaced);
    RecordProperty("kill_points", points);
  }

  TempDir app_, source_, out_, temp_;
  std::string library_, host_, archive_, oldBytes_;
  std::map<std::string, std::string> newItems_;
};

TEST_F(CrashSafety, KilledPackingLeavesTheOldArchiveOrTheNewOne) { KillAtRandomPoints(50, temp_.Path()); }

// With the temporary folder on another file system the new archive can't be renamed into
// place: it is copied beside the target first, and that copy is renamed over it.
TEST_F(CrashSafety, KilledPackingAcrossFileSystemsLeavesTheOldArchiveOrTheNewOne) {
  const std::string otherVolume = "/dev/shm/";
  if (RunningOnWindows() || !os::DirectoryExists(otherVolume)) GTEST_SKIP() << "no second file system here";
  const std::string temp = os::TempFileName(otherVolume, "qbc");
  ASSERT_TRUE(!temp.empty() && os::DeleteFile(temp) && os::CreateDir(temp)) << os::LastErrorText();
  KillAtRandomPoints(20, temp);
  EXPECT_TRUE(RemoveTree(temp));
  // A killed copy may stay beside the target, never in its place.
  for (const std::string& name : FolderEntries(out_.Path())) {
    if (name != "ZmData1.dat") {
      EXPECT_EQ(name.rfind("~Zm", 0), 0u) << name;
    }
  }
}

}  // namespace
}  // namespace qb

// Parallel unpacking: the files, contents, times, registrations, log and reports of a run
// on several threads are those of a serial run, also when the run ends in an error; and
// the tool's --jobs gives the same archives and trees as one thread.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive/unpack.h"
#include "packager/unpack_options.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/strings.h"
#include "integrity/crc32_fold.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/os_kind.h"
#include "support/process.h"
#include "support/registry_sandbox.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

struct Item {
  std::string Flag;
  std::string Name;
  std::string Content;
  uint8_t Type = 1;
};

constexpr double kArchivedTime = 44259.25;  // 2021-03-04 06:00:00
constexpr os::FileTime kOldTime = 130000000000000000ull;

std::string Archive(const std::vector<Item>& items) {
  std::string bytes =
      MakeHead(static_cast<int32_t>(items.size()), 1) + MakeItem(7, MakeBlock(std::string(859, '\0')), "");
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    bytes += item.Type == 1
                 ? MakeItem(1, MakeBlock(FileInfoBytes(item.Flag, item.Name, kArchivedTime + i / 86400.0)),
                            MakeBlock(item.Content))
                 : MakeItem(item.Type, MakeBlock("other"), "");
  }
  return bytes;
}

// Every entry below `dir`: folders as "name/", files with their content and last-write time
// (in 2-second steps).
void Snapshot(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& out) {
  os::DirSearch search;
  os::DirEntry entry;
  for (bool found = search.First(dir + "*", entry); found; found = search.Next(entry)) {
    if (entry.Name == "." || entry.Name == "..") continue;
    const std::string path = dir + entry.Name;
    if (entry.Attributes & os::kAttrDirectory) {
      out[prefix + entry.Name + "/"] = "";
      Snapshot(path + (RunningOnWindows() ? "\\" : "/"), prefix + entry.Name + "/", out);
    } else {
      // Short contents as they are; longer ones by size and digest, to keep reports short.
      const std::string content = ReadFileBytes(path);
      const std::string shown = content.size() <= 64
                                    ? content
                                    : std::to_string(content.size()) + " bytes, CRC " +
                                          std::to_string(Crc32Update(0, content.data(), content.size()));
      out[prefix + entry.Name] = shown + " @" + std::to_string(entry.LastWrite / 20000000);
    }
  }
}

class ParallelUnpackTest : public ::testing::Test {
 public:
  struct Run {
    std::string Error;
    std::map<std::string, std::string> Tree;
    std::vector<std::string> Log;
    std::vector<std::string> Reports;  // OnItem, in order
    std::string Calls;                 // the component's record of its registrations
  };

 protected:
  void SetUp() override {
    app.Write("Quenby1", "");  // the archive log's switch
    component = ReadFileBytes(std::string(QB_BIN_DIR) + "/components/okcomp.dll");
    ASSERT_FALSE(component.empty());
    os::SetEnv("QB_COMPONENT_LOG", calls / "calls.txt");
  }
  void TearDown() override { os::SetEnv("QB_COMPONENT_LOG", ""); }

  // Unpacks `archive` on `threads` threads into a fresh root that already holds
  // keep.txt and replace.txt (read-only); the report of item `failingReport` (0 the first)
  // raises, as a report whose output fails does.
  Run Unpack(const std::string& archive, unsigned threads, bool keepInside = false, int failingReport = -1) {
    Run run;
    TempDir root;
    WriteFileBytes(root / "keep.txt", "kept before");
    WriteFileBytes(root / "replace.txt", "replaced before");
    for (const char* name : {"keep.txt", "replace.txt"}) {
      os::File file;
      EXPECT_TRUE(
          file.Open(root / name, os::Access::ReadWrite, os::Share::None, os::Disposition::OpenExisting));
      EXPECT_TRUE(file.SetTimes(&kOldTime, &kOldTime, &kOldTime));
    }
    os::SetFileAttributes(root / "replace.txt", os::kAttrReadOnly);
    WriteFileBytes(app / "a.dat", archive);
    os::DeleteFile(calls / "calls.txt");
    {
      PubSetup pub(app.Path(), tmp.Path());
      UnpackOptions options;
      options.Threads = threads;
      options.ParallelItemBytes = 0;  // small items on threads too
      options.KeepInsideRoot = keepInside;
      options.OnItem = [&run, failingReport](const UnpackedItem& item) {
        run.Reports.push_back(item.Target.substr(item.Target.rfind('\\') + 1) +
                              (item.Written ? " written" : " kept") + (item.Registered ? " registered" : ""));
        if (static_cast<int>(run.Reports.size()) == failingReport + 1) throw QbError("report failed");
      };
      std::string rootDir = root.Path();
      rootDir.back() = '\\';
      try {
        EXPECT_EQ(FunGetFiles(app / "a.dat", rootDir, options), 0);
      } catch (const QbError& e) {
        run.Error = e.what();
      }
      const std::string log = app / "~Quenby1.txt";
      run.Log = ReadLog(log, rootDir);
      // Messages show the root as the system writes paths.
      run.Error = Unrooted(ReplaceAll(run.Error, os::DisplayPath(rootDir), rootDir), rootDir);
      os::DeleteFile(log);
    }
    // The root's own path differs from run to run; its entries may not.
    os::SetFileAttributes(root / "replace.txt", 0);
    Snapshot(root.Path(), "", run.Tree);
    run.Calls = os::FileExists(calls / "calls.txt") ? calls.Read("calls.txt") : "";
    return run;
  }

  // Each run has a root of its own: its path is taken out of what is compared.
  static std::string Unrooted(const std::string& text, const std::string& rootDir) {
    return ReplaceAll(text, rootDir, "<root>\\");
  }

  // The archive log's texts without their time stamps.
  static std::vector<std::string> ReadLog(const std::string& path, const std::string& rootDir) {
    std::vector<std::string> texts;
    if (!os::FileExists(path)) return texts;
    for (const std::string& line : SplitLines(ReadFileBytes(path))) {
      const size_t first = line.find(' ');
      const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
      texts.push_back(Unrooted(second == std::string::npos ? line : line.substr(second + 1), rootDir));
    }
    return texts;
  }

  std::vector<Item> Items() const {
    std::vector<Item> items;
    for (int i = 0; i < 40; ++i) {
      const size_t size = i % 9 == 4 ? 0 : static_cast<size_t>(i * 997 % 7000);
      items.push_back({"1", "%AppPath%\\f" + std::to_string(i) + ".bin", SampleBytes(size, 50u + i)});
      if (i == 10) items.push_back({"1", "%AppPath%\\a\\in_a.txt", "in a new folder"});
      if (i == 12) items.push_back({"0", "%AppPath%\\a\\b\\deeper.txt", "two new folders"});
      if (i == 20) items.push_back({"1", "%AppPath%\\big.bin", SampleBytes(3 * kIoChunkSize + 5, 9)});
      if (i == 25) items.push_back({"", "", "", 7});
    }
    items.push_back({"1", "%AppPath%\\dup.txt", "first"});
    items.push_back({"1", "%AppPath%\\dup.txt", "second replaces"});
    items.push_back({"0", "%AppPath%\\dup.txt", "third is kept out"});
    items.push_back({"0", "%AppPath%\\keep.txt", "never written"});
    items.push_back({"1", "%AppPath%\\replace.txt", "replaced now"});
    items.push_back({"11", "%AppPath%\\okcomp.dll", component});
    items.push_back({"11", "%AppPath%\\a\\okcomp.ocx", component});
    items.push_back({"1", "%AppPath%\\last.txt", "last"});
    return items;
  }

  TempDir app, tmp, calls;
  RegistrySandbox sandbox;
  std::string component;
};

void ExpectSameRun(const ParallelUnpackTest::Run& serial, const ParallelUnpackTest::Run& parallel,
                   const std::string& what) {
  EXPECT_EQ(parallel.Error, serial.Error) << what;
  EXPECT_EQ(parallel.Tree, serial.Tree) << what;
  EXPECT_EQ(parallel.Log, serial.Log) << what;
  EXPECT_EQ(parallel.Reports, serial.Reports) << what;
  EXPECT_EQ(parallel.Calls, serial.Calls) << what;
}

TEST_F(ParallelUnpackTest, FilesTimesRegistrationsAndLogAreThoseOfTheSerialRun) {
  const std::string archive = Archive(Items());
  const Run serial = Unpack(archive, 1);
  ASSERT_EQ(serial.Error, "");
  EXPECT_EQ(serial.Tree.at("dup.txt").substr(0, 15), "second replaces");
  EXPECT_EQ(serial.Tree.at("keep.txt").substr(0, 11), "kept before");
  EXPECT_EQ(serial.Tree.at("replace.txt").substr(0, 12), "replaced now");
  EXPECT_EQ(serial.Calls, "load\nregister\nunload\nload\nregister\nunload\n");
  for (unsigned threads : {2u, 8u})
    ExpectSameRun(serial, Unpack(archive, threads), std::to_string(threads) + " threads");
}

TEST_F(ParallelUnpackTest, AnErrorLeavesWhatTheSerialRunLeaves) {
  const std::vector<Item> items = Items();
  const std::string good = Archive(items);
  // The data block of f30 damaged in its middle; the archive cut inside big.bin's data;
  // an item that would climb out of the root, refused by safe extraction.
  auto content = [&items](const std::string& name) {
    for (const Item& item : items)
      if (item.Name == "%AppPath%\\" + name) return item.Content;
    ADD_FAILURE() << name;
    return std::string();
  };
  std::string damaged = good;
  const size_t f30 = damaged.find(MakeBlock(content("f30.bin")));
  ASSERT_NE(f30, std::string::npos);
  for (size_t k = 20; k < 40; ++k) damaged[f30 + k] = static_cast<char>(damaged[f30 + k] ^ 0x5A);
  const std::string cut = good.substr(0, good.find(MakeBlock(content("big.bin"))) + 5000);
  std::vector<Item> climbing = items;
  climbing.insert(climbing.begin() + 30, {"1", "%AppPath%\\..\\out.txt", "outside"});
  climbing.push_back({"1", "%AppPath%\\after.txt", "never"});
  struct Case {
    const char* What;
    std::string Archive;
    bool KeepInside;
  };
  for (const Case& c : {Case{"damaged data", damaged, false}, Case{"cut off", cut, false},
                        Case{"refused name", Archive(climbing), true}}) {
    const Run serial = Unpack(c.Archive, 1, c.KeepInside);
    EXPECT_NE(serial.Error, "") << c.What;
    EXPECT_EQ(serial.Tree.count("last.txt"), 0u) << c.What;
    EXPECT_EQ(serial.Tree.at("replace.txt").substr(0, 15), "replaced before") << c.What;
    for (unsigned threads : {2u, 8u})
      ExpectSameRun(serial, Unpack(c.Archive, threads, c.KeepInside),
                    std::string(c.What) + ", " + std::to_string(threads) + " threads");
  }
}

// A run ends at an item that raises while it finishes, as a serial run does: that item is
// not finished (committed, registered, reported) again, nor those read ahead of it.
TEST_F(ParallelUnpackTest, AnItemThatRaisesWhileFinishingIsFinishedOnce) {
  const std::string archive = Archive(Items());
  for (int failing : {5, 44}) {
    const Run serial = Unpack(archive, 1, false, failing);
    EXPECT_EQ(serial.Error, "report failed");
    EXPECT_EQ(serial.Reports.size(), static_cast<size_t>(failing) + 1);
    for (unsigned threads : {2u, 8u})
      ExpectSameRun(serial, Unpack(archive, threads, false, failing),
                    "report " + std::to_string(failing) + ", " + std::to_string(threads) + " threads");
  }
}

// ---------------------------------------------------------------- the tool

std::string QuenbyPath() { return BuiltBinDir() + (RunningOnWindows() ? "quenby.exe" : "quenby"); }

// A folder argument without its final separator: a "\" before the closing quote would
// escape it on Windows.
std::string FolderArg(const TempDir& dir) { return dir.Path().substr(0, dir.Path().size() - 1); }

TEST(QuenbyJobs, PackAndUnpackGiveTheSameArchiveAndFilesOnAnyNumberOfThreads) {
  TempDir src, out;
  for (int i = 0; i < 30; ++i)
    WriteFileBytes(src / ("s" + std::to_string(i) + ".bin"),
                   SampleBytes(static_cast<size_t>(i) * 2100, 3u + i));
  std::string reference;
  for (const char* jobs : {"1", "6"}) {
    const std::string archive = out / (std::string("j") + jobs + ".dat");
    const ProcessResult pack =
        RunProgram(QuenbyPath(), {"pack", archive, FolderArg(src), "-q", "--jobs", jobs});
    ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
    const std::string bytes = ReadFileBytes(archive);
    const std::string masked = bytes.substr(0, 28) + bytes.substr(44 + GetLe32(bytes, 44));
    if (reference.empty()) reference = masked;
    EXPECT_TRUE(masked == reference) << "--jobs " << jobs;

    TempDir root;
    const ProcessResult unpack =
        RunProgram(QuenbyPath(), {"unpack", archive, "-C", FolderArg(root), "-q", "-j", jobs});
    ASSERT_EQ(unpack.ExitCode, 0) << unpack.Err;
    for (int i = 0; i < 30; ++i) {
      const std::string name = "s" + std::to_string(i) + ".bin";
      EXPECT_TRUE(ReadFileBytes(root / name) == ReadFileBytes(src / name)) << name << ", --jobs " << jobs;
    }
  }
  const ProcessResult bad = RunProgram(QuenbyPath(), {"unpack", out / "j1.dat", "--jobs", "none"});
  EXPECT_EQ(bad.ExitCode, 2);
  EXPECT_NE(bad.Err.find("--jobs"), std::string::npos) << bad.Err;
}

}  // namespace
}  // namespace qb

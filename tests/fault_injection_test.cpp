// Failing systems: every operation that writes runs again and again with the N-th system
// call of one kind failing (open, read, write, rename, create folder, registry write),
// N = 1, 2, ... until a run meets no fault. Each run must report the failure as the
// operation does (a raised error, a result code or a warning), leave no handle, temporary
// file or folder behind, and lose nothing: an archive is the old one byte for byte or the
// complete new one, and an installed file is the old one or the whole new one.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "packager/archive_edit.h"
#include "archive/pack.h"
#include "archive/unpack.h"
#include "packager/unpack_options.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "integrity/crc32.h"
#include "integrity/crclist.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/os_kind.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;
using os::fault::Kind;

const Kind kKinds[] = {Kind::Open, Kind::Read, Kind::Write, Kind::Move, Kind::CreateDir, Kind::RegWrite};
const char* const kKindNames[] = {"open", "read", "write", "move", "create folder", "registry write"};
constexpr int kMaxRuns = 5000;  // per kind: far more calls than any of these operations makes
// Runs of one fault that must all leave a handle open to count as a leak: more than the
// handles the runtime makes once per process (four under Wine: a condition variable's two
// semaphores, an event and a file, up to three runs in a row).
constexpr int kLeakRuns = 5;

struct Outcome {
  bool Raised = false;
  std::string Message;  // of the raised error
  int Result = 0;
  std::string Warnings;  // what reached standard error (the POSIX warning box)
};

// Every file below `folder`, as relative paths with "/", sorted.
std::vector<std::string> TreeFiles(const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> files;
  for (const std::string& name : FolderEntries(folder)) {
    uint32_t attributes = 0;
    os::GetFileAttributes(folder + name, attributes);
    if (attributes & os::kAttrDirectory) {
      for (const std::string& sub : TreeFiles(NativePath(folder + name + "/"), prefix + name + "/"))
        files.push_back(sub);
    } else {
      files.push_back(prefix + name);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The items of a complete archive as (archived name, content), read by the tests' own
// reader; fails the test on an archive that isn't whole.
std::map<std::string, std::string> ArchiveItems(const std::string& bytes) {
  std::map<std::string, std::string> items;
  for (const RawItem& item : DecodeArchive(bytes))
    if (item.Type == 1) items[GetField(item.Description, 16, 256)] = item.Data;
  return items;
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    pub_ = std::make_unique<PubSetup>(app_.Path(), temp_.Path(), true);
    // Both log switches: every log line is one more open and write that may fail, and a
    // line that can't be written must never disturb the operation.
    WriteFileBytes(app_ / "Quenby", "");
    WriteFileBytes(app_ / "Quenby1", "");
    GetPubObj()->StartLog("", "", false);
  }
  void TearDown() override {
    os::fault::DisarmAll();
    pub_.reset();
  }

  // One run of `run` after `reset` with the N-th call of `kind` failing; `growth` is how
  // many more handles the process holds afterwards.
  static Outcome RunWithFault(Kind kind, int n, const std::function<void()>& reset,
                              const std::function<int()>& run, bool& fired, int64_t& growth) {
    reset();
    const uint32_t handles = os::ProcessHandleCount();
    Outcome outcome;
    // Windows shows warnings in a box, not on standard error. gtest's capture file there
    // would land in the temporary folder the test checks, where Wine now and then still
    // holds it open once the capture has ended.
    const bool capture = !RunningOnWindows();
    if (capture) ::testing::internal::CaptureStderr();
    os::fault::Arm(kind, n);
    try {
      outcome.Result = run();
    } catch (const QbError& e) {
      outcome.Raised = true;
      outcome.Message = e.what();
    }
    fired = os::fault::Fired();
    os::fault::DisarmAll();
    if (capture) outcome.Warnings = ::testing::internal::GetCapturedStderr();
    growth = int64_t{os::ProcessHandleCount()} - handles;
    return outcome;
  }

  // Runs `run` after `reset` with the N-th call of each kind failing until a run meets no
  // fault; `check` judges every run (`fired`: a fault struck in it). Checks on its own that
  // no handle stays open and the temporary folder stays empty. Prints the faults injected.
  void InjectFaults(const std::string& operation, const std::function<void()>& reset,
                    const std::function<int()>& run,
                    const std::function<void(const Outcome&, bool fired)>& check) {
    std::string summary;
    int total = 0;
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      int faults = 0;
      for (int n = 1; n <= kMaxRuns; ++n) {
        SCOPED_TRACE(operation + ": " + kKindNames[k] + " call " + std::to_string(n) + " fails");
        bool fired = false;
        int64_t growth = 0;
        Outcome outcome = RunWithFault(kKinds[k], n, reset, run, fired, growth);
        // The system and the runtime make a few handles once per process, when first needed
        // (for a first error text, a first warning box, a lock first waited for); Wine
        // counts them. On threads they come at times the threads decide, so several runs in
        // a row may each show a new one; a leak shows in every run with the same fault.
        for (int again = 1; growth > 0 && again < kLeakRuns; ++again)
          outcome = RunWithFault(kKinds[k], n, reset, run, fired, growth);
        EXPECT_EQ(growth, 0) << "handles left open";
        EXPECT_EQ(TreeFiles(temp_.Path()), std::vector<std::string>()) << "left in the temporary folder";
        if (outcome.Raised) {
          EXPECT_FALSE(outcome.Message.empty());
        }
        check(outcome, fired);
        if (::testing::Test::HasFatalFailure()) return;
        if (!fired) break;
        ++faults;
        ASSERT_LT(n, kMaxRuns) << "the faults never end";
      }
      summary += std::string(summary.empty() ? "" : ", ") + kKindNames[k] + " " + std::to_string(faults);
      total += faults;
    }
    std::printf("[ faults   ] %s: %d injected (%s)\n", operation.c_str(), total, summary.c_str());
    RecordProperty("faults_injected", total);
  }

  // Made before the temporary folder is switched to temp_, so they stand outside it.
  TempDir app_, temp_, sources_, out_, root_;
  std::unique_ptr<PubSetup> pub_;
};

// ---------------------------------------------------------------- packing (codes 3 and 6)

struct PackScene {
  std::string target;
  std::string oldBytes;
  std::map<std::string, std::string> newItems;  // archived name -> content
};

// Judges a packing run: the target holds the old archive byte for byte or the whole new
// one, and a run that reports success has put the new one there.
void CheckPacking(const PackScene& scene, const std::string& targetFolder, const Outcome& outcome,
                  bool fired) {
  const std::string bytes = ReadFileBytes(scene.target);
  const bool success = !outcome.Raised && outcome.Result == 0;
  if (success || bytes != scene.oldBytes) {
    EXPECT_EQ(ArchiveItems(bytes), scene.newItems) << "neither the old archive nor the whole new one";
  }
  if (!fired) {
    EXPECT_TRUE(success) << outcome.Message;
  }
  if (!success) {
    EXPECT_EQ(bytes, scene.oldBytes) << "a failed run replaced the archive";
  }
  EXPECT_EQ(TreeFiles(targetFolder), std::vector<std::string>({ExtractFileName(scene.target)}))
      << "left beside the archive";
}

// Packing a list on the calling thread, and with worker threads that compress the files
// ahead of the writer (the library's "PackThreads" setting).
class PackingFaults : public FaultInjection, public ::testing::WithParamInterface<unsigned> {};

TEST_P(PackingFaults, PackingAListLeavesTheOldArchiveOrTheNewOne) {
  const TempDir& sources = sources_;
  const TempDir& out = out_;
  const std::vector<std::pair<std::string, std::string>> files = {{"a.txt", "first file\r\n"},
                                                                  {"empty.bin", ""},
                                                                  {"big.bin", SampleBytes(300 * 1024, 7)},
                                                                  {"c.txt", SampleBytes(20000, 8)}};
  PackOptions options;
  options.Threads = GetParam();
  std::string list, oldList;
  PackScene scene;
  scene.target = out / "ZmData1.dat";
  for (const auto& [name, content] : files) {
    sources.Write("old-" + name, "old " + name);
    sources.Write(name, content);
    oldList += "1 1011000000000011 " + (sources / ("old-" + name)) + "^%AppPath%" + name + "^\r\n";
    list += "1 1011000000000011 " + (sources / name) + "^%AppPath%" + name + "^\r\n";
    scene.newItems["%AppPath%" + name] = content;
  }
  ASSERT_EQ(iZipFileS(oldList, scene.target), 0);
  scene.oldBytes = ReadFileBytes(scene.target);

  InjectFaults(
      "pack a list (code 3) on " + std::to_string(options.Threads) + " thread(s)",
      [&] { WriteFileBytes(scene.target, scene.oldBytes); },
      [&] { return iZipFileS(list, scene.target, options); },
      [&](const Outcome& outcome, bool fired) { CheckPacking(scene, out.Path(), outcome, fired); });
}

INSTANTIATE_TEST_SUITE_P(Threads, PackingFaults, ::testing::Values(1u, 4u));

TEST_F(FaultInjection, PackingAFolderLeavesTheOldArchiveOrTheNewOne) {
  const TempDir& folder = sources_;
  const TempDir& out = out_;
  PackScene scene;
  scene.target = out / "ZmData1.dat";
  for (int i = 0; i < 3; ++i) folder.Write("f" + std::to_string(i) + ".txt", "old " + std::to_string(i));
  ASSERT_EQ(ZipDirectory(folder.Path(), scene.target), 0);
  scene.oldBytes = ReadFileBytes(scene.target);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    const std::string content = SampleBytes(40000 * i + 10, i);
    folder.Write(name, content);
    scene.newItems["%AppPath%" + name] = content;
  }

  InjectFaults(
      "pack a folder (code 6)", [&] { WriteFileBytes(scene.target, scene.oldBytes); },
      [&] { return ZipDirectory(folder.Path(), scene.target); },
      [&](const Outcome& outcome, bool fired) { CheckPacking(scene, out.Path(), outcome, fired); });
}

// ---------------------------------------------------------------- unpacking (code 5)

// Unpacking on the calling thread, and with worker threads that decompress files while the
// run reads on (the tool's --jobs).
class UnpackingFaults : public FaultInjection, public ::testing::WithParamInterface<unsigned> {};

TEST_P(UnpackingFaults, UnpackingLosesNoInstalledFile) {
  UnpackOptions options;
  options.Threads = GetParam();
  options.ParallelItemBytes = 0;  // small items on threads too
  const TempDir& sources = sources_;
  const TempDir& out = out_;
  const TempDir& root = root_;
  struct File {
    std::string name, flag, oldContent, newContent;  // oldContent empty: not installed before
  };
  const std::vector<File> files = {
      {"keep.txt", "0011000000000011", "installed, kept", "archived, never written"},
      {"replace.txt", "1011000000000011", "installed, replaced", SampleBytes(70000, 3)},
      {"new.txt", "1011000000000011", "", "a new file"},
      {"sub/deep/new.bin", "1011000000000011", "", SampleBytes(5000, 4)},
      {"empty.txt", "1011000000000011", "installed, emptied", ""},
  };
  std::string list;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string source = "s" + std::to_string(i);
    sources.Write(source, files[i].newContent);
    list += "1 " + files[i].flag + " " + (sources / source) + "^%AppPath%" + files[i].name + "^\r\n";
  }
  const std::string archive = out / "ZmData1.dat";
  ASSERT_EQ(iZipFileS(list, archive), 0);
  const std::string archiveBytes = ReadFileBytes(archive);

  const auto reset = [&] {
    ASSERT_TRUE(RemoveTree(root.Path()));
    ASSERT_TRUE(os::CreateDir(root.Path()));
    for (const File& file : files)
      if (!file.oldContent.empty()) root.Write(file.name, file.oldContent);
  };
  InjectFaults(
      "unpack (code 5) on " + std::to_string(options.Threads) + " thread(s)", reset,
      [&] { return FunGetFiles(archive, root.Path(), options); },
      [&](const Outcome& outcome, bool fired) {
        EXPECT_EQ(ReadFileBytes(archive), archiveBytes);
        if (!outcome.Raised) {
          EXPECT_EQ(outcome.Result, 0);
        }
        std::vector<std::string> expected;
        bool allNew = true;
        for (const File& file : files) {
          const std::string path = root / file.name;
          if (!os::FileExists(path)) {
            EXPECT_TRUE(file.oldContent.empty()) << file.name << " lost";
            allNew = false;
            continue;
          }
          expected.push_back(file.name);
          const std::string content = ReadFileBytes(path);
          if (file.name == "keep.txt") {
            EXPECT_EQ(content, file.oldContent) << "a kept file was written";
          } else if (content != file.newContent) {
            EXPECT_EQ(content, file.oldContent) << file.name << " is neither the old file nor the new one";
            allNew = false;
          }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(TreeFiles(root.Path()), expected) << "left beside the unpacked files";
        if (!fired) {
          EXPECT_TRUE(!outcome.Raised && allNew) << outcome.Message;
        }
        // A file that could not be saved is shown in a warning, and the run goes on.
        if (!outcome.Raised && !allNew && !RunningOnWindows()) {
          EXPECT_NE(outcome.Warnings.find("Cannot save"), std::string::npos) << outcome.Warnings;
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Threads, UnpackingFaults, ::testing::Values(1u, 4u));

// ---------------------------------------------------------------- CRC list (code 20, check)

class CrcFaults : public FaultInjection {
 protected:
  void SetUp() override {
    FaultInjection::SetUp();
    const TempDir& sources = sources_;
    installed_.Write("a.txt", "installed a");
    installed_.Write("b.txt", SampleBytes(200000, 9));
    installed_.Write("c.txt", "changed since the list was made");
    sources.Write("list", "[FileList]\r\na.txt=" + GetFileCrcHex(installed_ / "a.txt") +
                              "\r\nb.txt=" + GetFileCrcHex(installed_ / "b.txt") +
                              "\r\nc.txt=123456\r\ngone.txt=ABCDEF\r\n");
    sources.Write("other", "carried over");
    const std::string list = "1 1011000000000011 " + (sources / "list") + "^%AppPath%~Crc.Zm~^\r\n" +
                             "1 1011000000000011 " + (sources / "other") + "^%AppPath%other.txt^\r\n";
    archive_ = installed_ / "ZmData1.dat";
    ASSERT_EQ(iZipFileS(list, archive_), 0);
    oldBytes_ = ReadFileBytes(archive_);
  }

  void Reset() {
    WriteFileBytes(archive_, oldBytes_);
    os::DeleteFile(installed_ / "~ZmData1.log");
  }

  // The archive is the old one byte for byte or the whole new one with `newItems`, and a
  // run that reports success has put the new one there; nothing is left beside it.
  void CheckOldOrNew(const Outcome& outcome, bool fired, const std::map<std::string, std::string>& newItems) {
    const std::string bytes = ReadFileBytes(archive_);
    const bool success = !outcome.Raised && outcome.Result == 0;
    if (success || bytes != oldBytes_) {
      EXPECT_EQ(ArchiveItems(bytes), newItems) << "a torn or wrong archive";
    }
    if (!success) {
      EXPECT_EQ(bytes, oldBytes_) << "a failed run replaced the archive";
    }
    if (!fired) {
      EXPECT_TRUE(success) << outcome.Message;
    }
    EXPECT_EQ(TreeFiles(installed_.Path()),
              (std::vector<std::string>{"ZmData1.dat", "a.txt", "b.txt", "c.txt"}))
        << "left beside the archive";
  }

  const TempDir& installed_ = out_;
  std::string archive_, oldBytes_;
};

TEST_F(CrcFaults, RefreshLeavesTheOldArchiveOrTheCompleteNewOne) {
  const std::string newList = "[FileList]\r\na.txt=" + GetFileCrcHex(installed_ / "a.txt") +
                              "\r\nb.txt=" + GetFileCrcHex(installed_ / "b.txt") +
                              "\r\nc.txt=" + GetFileCrcHex(installed_ / "c.txt") + "\r\n;gone.txt=ABCDEF\r\n";
  const std::map<std::string, std::string> newItems = {{"%AppPath%~Crc.Zm~", newList},
                                                       {"%AppPath%other.txt", "carried over"}};
  InjectFaults(
      "refresh (code 20)", [&] { Reset(); }, [&] { return iRefreshCrcFile(archive_); },
      [&](const Outcome& outcome, bool fired) { CheckOldOrNew(outcome, fired, newItems); });
}

TEST_F(CrcFaults, EditsLeaveTheOldArchiveOrTheCompleteNewOne) {
  sources_.Write("replacement", "replaced");
  sources_.Write("added", SampleBytes(50000, 4));
  ArchiveEdit edit;
  edit.Put = {{sources_ / "replacement", "%AppPath%OTHER.txt", "1000000000000000"},
              {sources_ / "added", "%AppPath%sub\\added.bin", "1000000000000000"}};
  const std::map<std::string, std::string> newItems = {
      {"%AppPath%~Crc.Zm~", ArchiveItems(oldBytes_).at("%AppPath%~Crc.Zm~")},
      {"%AppPath%OTHER.txt", "replaced"},
      {"%AppPath%sub\\added.bin", SampleBytes(50000, 4)}};
  InjectFaults(
      "add (the tool's edit)", [&] { Reset(); },
      [&] {
        EditCounts counts;
        return EditArchive(archive_, edit, counts);
      },
      [&](const Outcome& outcome, bool fired) { CheckOldOrNew(outcome, fired, newItems); });
}

TEST_F(CrcFaults, CheckReportsEveryFailureAndChangesNothing) {
  InjectFaults(
      "CRC check (code 8)", [&] { Reset(); },
      [&] { return iCheckCrcFile(installed_.Path(), "ZmData1.dat", true); },
      [&](const Outcome& outcome, bool fired) {
        EXPECT_EQ(ReadFileBytes(archive_), oldBytes_);
        if (!fired) {
          EXPECT_EQ(outcome.Result, 2) << outcome.Message;
          EXPECT_EQ(ReadFileBytes(installed_ / "~ZmData1.log"),
                    "c.txt=!123456," + GetFileCrcHex(installed_ / "c.txt") + "\r\ngone.txt=!ABCDEF\r\n");
        }
        if (outcome.Raised) return;
        // A listed file that can't be read counts as changed, never as matching.
        EXPECT_GE(outcome.Result, 2);
        const std::vector<std::string> logged = SplitLines(ReadFileBytes(installed_ / "~ZmData1.log"));
        EXPECT_EQ(logged.size(), static_cast<size_t>(outcome.Result));
      });
}

}  // namespace
}  // namespace qb

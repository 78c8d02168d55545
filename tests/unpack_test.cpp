// Unpacking archives built in the test: where files land, what is replaced or kept, the
// times they get, the log of a run, the ".exe" form, damaged archives and registration.
#include <regex>

#include <gtest/gtest.h>

#include "archive/filetime.h"
#include "archive/pack.h"
#include "archive/unpack.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "packager/unpack_options.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/os_kind.h"
#include "support/registry_sandbox.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

// TDateTime counts days, so two seconds are 2/86400 of one. That is the step of DOS file times,
// and every time these tests archive has an even second, so rounding stays within the tolerance.
constexpr double kTwoSeconds = 2.0 / 86400;

TDateTime Time(int year, int month, int day, int hour, int minute, int second) {
  os::LocalTime t;
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  return EncodeDateTime(t);
}

const TDateTime kTime = Time(2021, 3, 4, 5, 6, 8);

// In `flag` the first character decides whether an existing file is replaced and the second
// whether a .dll or .ocx is registered. Shorter strings are allowed: "1" replaces and does not
// register, and the tests also unpack a file whose flag is empty.
struct Item {
  std::string flag;
  std::string name;
  std::string content;
  TDateTime time = kTime;
};

// An item of type 1 holds two blocks behind its 12-byte header: the description with flag, name
// and time, then the content. The tests compute offsets from the sizes of the same two MakeBlock
// calls, so both must be built alike.
std::string FileItem(const Item& item) {
  return MakeItem(1, MakeBlock(FileInfoBytes(item.flag, item.name, item.time)), MakeBlock(item.content));
}

// The data part is no block at all, not a block of empty content. The unpacker seeks past this
// item by its length, so the first file item starts at 44 plus this item's size.
std::string PackInfoItem() { return MakeItem(7, MakeBlock(std::string(859, '\0')), ""); }

// Header, pack-information item and the file items; `surplus` more items counted than stored.
std::string Archive(const std::vector<Item>& items, int surplus = 0) {
  std::string bytes = MakeHead(static_cast<int32_t>(items.size()) + surplus, 1) + PackInfoItem();
  for (const Item& item : items) bytes += FileItem(item);
  return bytes;
}

// Names of the files in `dir` that begin with "~Zm" (left-over temporary files).
std::vector<std::string> TempLeftovers(const std::string& dir) {
  // `dir` must end in a separator, because the pattern is appended to it directly. If nothing
  // matches, the loop body does not run and the result is empty, which is what the callers hope
  // for.
  std::vector<std::string> names;
  os::DirSearch search;
  os::DirEntry entry;
  for (bool found = search.First(dir + "~Zm*", entry); found; found = search.Next(entry))
    names.push_back(entry.Name);
  return names;
}

// Uses the full path as the search pattern to get at the times of one file. A miss is recorded as
// a failure but does not stop the test; the caller then gets a default entry.
os::DirEntry Entry(const std::string& path) {
  os::DirSearch search;
  os::DirEntry entry;
  EXPECT_TRUE(search.First(path, entry)) << path;
  return entry;
}

// Seconds between a file time and now.
double SecondsFromNow(os::FileTime t) {
  // File times count steps of 100 nanoseconds, hence the division by 1e7. The smaller value is
  // taken from the larger, so a stamp slightly ahead of the clock gives a small distance and not a
  // wrapped or negative one.
  const os::FileTime now = os::NowFileTime();
  return (now > t ? now - t : t - now) / 1e7;
}

// Gives each test its own application folder, extraction root, registry sandbox and application
// name. The two empty files called `name` and `name` + "1" turn on the default log and the log of
// a run; a test that wants no logging deletes them.
class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared object is dropped before the folder changes and fetched again only when the
    // folder, Syscfg.ini and the log switch files are in place, so nothing of an earlier test's
    // object is carried into this one.
    FreePubObj();
    SetAppFolder(app.Path());
    app.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n");
    name = sandbox.FreshAppName();
    app.Write(name, "");
    app.Write(name + "1", "");
    pub = GetPubObj(nullptr, false);
    pub->SetAppName(name);
    // Some tests point %windir% at a temporary folder. The variable belongs to the whole process,
    // so TearDown puts this value back.
    savedWindir = os::GetEnv("windir");
  }
  void TearDown() override {
    // Faults are disarmed before anything else, so that a test which stopped half-way cannot make
    // the clean-up calls fail.
    os::fault::DisarmAll();
    os::SetEnv("windir", savedWindir);
    os::SetEnv("QB_COMPONENT_LOG", "");
    FreePubObj();
    SetAppFolder("");
  }

  // The extraction root as callers pass it: ending in a backslash.
  std::string Root() const {
    // The temporary folder's path ends in a separator, which is swapped for a backslash: "/tmp/x/"
    // becomes "/tmp/x\". Log lines are compared with this exact text, so expected targets are
    // built from Root() and native reads from `root`.
    std::string dir = root.Path();
    dir.pop_back();
    return dir + "\\";
  }
  // The default name is the same on every call, so a later archive overwrites the one before. The
  // extension is part of the test: with ".exe" the unpacker looks for the header at the end of the
  // file.
  std::string WriteArchive(const std::string& bytes, const std::string& file = "ZmData1.dat") const {
    WriteFileBytes(app / file, bytes);
    return app / file;
  }
  // The texts of a log's lines, without their time stamps.
  std::vector<std::string> LogTexts(const std::string& logName) const {
    // A log that does not exist gives an empty list, the same as an empty log. The pattern takes
    // off a stamp such as "2021-03-04 05:06:08.123 " with any non-digit as separator; a line
    // without a stamp stays whole.
    std::vector<std::string> texts;
    if (!os::FileExists(app / logName)) return texts;
    const std::regex stamp(R"(^\d{4}\D\d\d\D\d\d \d\d\D\d\d\D\d\d\D\d{3} )");
    for (const std::string& line : SplitLines(app.Read(logName)))
      texts.push_back(std::regex_replace(line, stamp, ""));
    return texts;
  }
  // A run switches from the default log "~name.txt" to "~name1.txt" for its own lines and back
  // again at its end, which is why there are two readers.
  std::vector<std::string> ArchiveLog() const { return LogTexts("~" + name + "1.txt"); }
  std::vector<std::string> DefaultLog() const { return LogTexts("~" + name + ".txt"); }
  // Compares whole lines, not parts of them. A check that such a line is absent therefore proves
  // nothing about longer lines that merely contain the text.
  bool ArchiveLogHas(const std::string& text) const {
    const std::vector<std::string> log = ArchiveLog();
    return std::find(log.begin(), log.end(), text) != log.end();
  }
  // The log name and its switch are changed together for a run, and both must be restored however
  // it ends. Tests call this after normal returns, refusals and exceptions alike.
  void ExpectDefaultLogBack() const {
    EXPECT_EQ(pub->LogName(), "~" + name);
    EXPECT_EQ(pub->LogSwitch(), name);
  }

  TempDir app, root;
  RegistrySandbox sandbox;
  // New for each test. It names both logs and their switch files and is also the application name
  // given to the shared object.
  std::string name;
  // Not owned by the fixture: it comes from GetPubObj and is released through FreePubObj in
  // TearDown, so it must not be used after that.
  TZmPubObj* pub = nullptr;
  std::string savedWindir;
};

// ---------------------------------------------------------------- where files land

TEST_F(UnpackTest, WritesContentsFoldersEmptyFilesAndArchivedTimes) {
  // More than the reader takes in one piece, so the content has to be joined from several reads.
  const std::string big = SampleBytes(3 * 1024 * 1024 + 17);
  const std::string archive = WriteArchive(Archive({
      {"1000000000000000", "%AppPath%\\a.txt", "alpha"},
      {"0000000000000000", "%APPPATH%\\sub dir\\deeper\\b c.bin", big, Time(2019, 12, 31, 23, 59, 58)},
      {"1", "%apppath%\\empty.dat", ""},
      {"", "%AppPath%\\noflag.txt", "n"},
  }));
  EXPECT_EQ(FunGetFiles(archive, Root()), 0);
  EXPECT_EQ(root.Read("a.txt"), "alpha");
  EXPECT_EQ(root.Read("sub dir/deeper/b c.bin"), big);
  EXPECT_EQ(root.Read("empty.dat"), "");
  EXPECT_EQ(root.Read("noflag.txt"), "n");
  EXPECT_NEAR(GetFileDateTime(root / "a.txt", 1), kTime, kTwoSeconds);
  EXPECT_NEAR(GetFileDateTime(root / "sub dir/deeper/b c.bin", 1), Time(2019, 12, 31, 23, 59, 58),
              kTwoSeconds);
  EXPECT_NEAR(GetFileDateTime(root / "empty.dat", 1), kTime, kTwoSeconds);
  // Last access is the time of unpacking. (So is creation, but neither Linux nor Wine on
  // Linux keeps a creation time that can be set, so it can't be seen here.)
  EXPECT_LT(SecondsFromNow(Entry(root / "a.txt").LastAccess), 120);
  EXPECT_TRUE(TempLeftovers(root.Path()).empty());
  ExpectDefaultLogBack();
}

TEST_F(UnpackTest, LogsEveryStepOfARun) {
  const std::string content = "some content";
  // The flag's last two characters are set but its second is not, and the name is no component, so
  // no registration line is expected in the log.
  const Item item{"1000000000000011", "%AppPath%\\log me.txt", content};
  const std::string bytes = Archive({item});
  const std::string archive = WriteArchive(bytes);
  // The header takes 44 bytes, and the pack information follows it directly. This sum is where the
  // walk must seek to and where the first file item begins.
  const int64_t packInfoEnd = 44 + static_cast<int64_t>(PackInfoItem().size());
  const std::string desc = MakeBlock(FileInfoBytes(item.flag, item.name, item.time));
  const int64_t dataLength = static_cast<int64_t>(MakeBlock(content).size());
  // An item's length covers its 12-byte header and both blocks. With a description block of 100
  // bytes and a data block of 30, FNextPos would be logged as 142 and CurPosition as the item's
  // start plus 142.
  const int64_t itemLength = 12 + static_cast<int64_t>(desc.size()) + dataLength;
  const std::string timeText = DateTimeToText(kTime);
  const std::string zeroTime = DateTimeToText(0);

  ASSERT_EQ(FunGetFiles(archive, Root()), 0);
  // The whole list is compared, so an extra, missing or reordered line fails the test. The two
  // byte counts are those of the stored block, compression and length word included, not the 12
  // characters of the content.
  const std::vector<std::string> expected = {
      "===Size====" + std::to_string(bytes.size()),
      "===开始head",
      "1",
      "1",
      "44",
      "FItemNum:1",
      zeroTime,
      zeroTime,
      "开始循环44",
      "==Seek==" + std::to_string(packInfoEnd),
      "==1=开始fi",
      "nBeginPos:" + std::to_string(packInfoEnd),
      "===Endfi===FNextPos" + std::to_string(itemLength) + ",FSubSize:" + std::to_string(desc.size()) +
          ",FVersion:1,FItemType:1,FKeep1:0,FKeep2:0",
      "Srcfilename:%AppPath%\\log me.txt  /Flag:1000000000000011",
      "Size(FNextPos-Position)：" + std::to_string(dataLength),
      "Copy Byte Num：" + std::to_string(dataLength),
      "校正修改时间:" + timeText,
      "保存为文件：" + Root() + "log me.txt",
      "CurPosition " + std::to_string(packInfoEnd + itemLength),
  };
  EXPECT_EQ(ArchiveLog(), expected);
  // This line is written before the log is switched, so it is the only one of the run that reaches
  // the default log.
  EXPECT_EQ(DefaultLog(), std::vector<std::string>{"**FunGetFiles"});
  // The full-width colons are the GBK bytes A3 BA.
  EXPECT_EQ(std::string("："), "\xA3\xBA");
}

// "Copy Byte Num：" reports a data block read whole: a read that fails inside the block
// ends the run before the line, as it ends the run before a file is made of the block.
TEST_F(UnpackTest, CopyByteNumFollowsTheReadOfTheDataBlock) {
  // Larger than the reader's window, so the block is read from the file in pieces.
  const std::string content = SampleBytes(2 * 1024 * 1024 + 3);
  const std::string archive = WriteArchive(Archive({{"1", "%AppPath%\\big.bin", content}}));
  auto logged = [&](const std::string& prefix) {
    for (const std::string& line : ArchiveLog())
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  };
  // Without this flag the test could pass with every fault striking before the data block, and the
  // claim about the block would go unchecked.
  bool failedInTheBlock = false;
  // Makes the n-th read fail, for growing n, until a run ends without the fault being reached. If
  // a run makes five reads, n = 1 to 5 must raise and n = 6 is the complete run that ends the
  // loop.
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 1000);
    SCOPED_TRACE("read " + std::to_string(n));
    // The log grows from run to run and the file would stay behind, so leftovers of the round
    // before would decide the checks below.
    os::DeleteFile(app / ("~" + name + "1.txt"));
    os::DeleteFile(root / "big.bin");
    os::fault::Arm(os::fault::Kind::Read, n);
    bool raised = false;
    try {
      FunGetFiles(archive, Root());
    } catch (const QbError&) {
      raised = true;
    }
    // Asked before disarming, so the answer cannot depend on what disarming resets.
    const bool fired = os::fault::Fired();
    os::fault::DisarmAll();
    if (!fired) {
      EXPECT_FALSE(raised);
      EXPECT_TRUE(logged("Copy Byte Num：" + std::to_string(MakeBlock(content).size())));
      break;
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(logged("Copy Byte Num："));
    EXPECT_FALSE(os::FileExists(root / "big.bin"));
    failedInTheBlock = failedInTheBlock || logged("Size(FNextPos-Position)：");
  }
  EXPECT_TRUE(failedInTheBlock);
}

TEST_F(UnpackTest, TokensAnyCaseAndDoubledBackslashesCollapse) {
  TempDir windows;
  std::string windir = windows.Path();
  windir.pop_back();
  os::SetEnv("windir", windir);
  // Shows that a token is replaced as plain text with no separator added: "%AppPath%three.txt"
  // under a root ending in "sub" becomes "subthree.txt" beside the folder, not inside it.
  const std::string bare = root.Path() + "sub";  // a root without a final separator
  // Doubled backslashes are halved once, not until none are left. Root() ends in one backslash and
  // the second case adds three, which makes four and leaves two, as its logged target shows.
  // %WinDir% brings its own backslash, so "%WINDIR%five.txt" needs none and "%WinDir%\System32"
  // starts with a pair that shrinks to one.
  const struct {
    const char* archived;
    std::string rootDir;
    std::string target;      // as logged
    std::string nativeFile;  // where it lands
  } cases[] = {
      {"%AppPath%\\one.txt", Root(), Root() + "one.txt", root / "one.txt"},
      {"%aPPpATH%\\\\\\two.txt", Root(), Root() + "\\two.txt", root / "two.txt"},
      {"%AppPath%three.txt", bare, bare + "three.txt", root / "subthree.txt"},
      {"%WinDir%\\System32\\four.txt", Root(), windir + "\\System32\\four.txt",
       windows / "System32/four.txt"},
      {"%WINDIR%five.txt", Root(), windir + "\\five.txt", windows / "five.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archived);
    os::DeleteFile(app / ("~" + name + "1.txt"));
    // The archived path doubles as the content, so the file read back also tells which case wrote
    // it.
    const std::string archive = WriteArchive(Archive({{"1", c.archived, c.archived}}));
    ASSERT_EQ(FunGetFiles(archive, c.rootDir), 0);
    EXPECT_TRUE(ArchiveLogHas("保存为文件：" + c.target));
    EXPECT_EQ(ReadFileBytes(c.nativeFile), c.archived);
  }
  // An unset variable stands for "\" alone.
  os::SetEnv("windir", "");
  const std::string archive = WriteArchive(Archive({{"1", "%AppPath%%windir%unset.txt", "u"}}));
  ASSERT_EQ(FunGetFiles(archive, bare), 0);
  EXPECT_TRUE(ArchiveLogHas("保存为文件：" + bare + "\\unset.txt"));
  EXPECT_EQ(root.Read("sub/unset.txt"), "u");
}

TEST_F(UnpackTest, PathWithoutFolderRaisesAndEarlierFilesStay) {
  // The second name has no folder part. The run stops there without undoing the first file and
  // without reaching the third.
  const std::string archive = WriteArchive(Archive(
      {{"1", "%AppPath%\\first.txt", "1"}, {"1", "bare.txt", "2"}, {"1", "%AppPath%\\third.txt", "3"}}));
  EXPECT_THROW(FunGetFiles(archive, Root()), QbError);
  EXPECT_EQ(root.Read("first.txt"), "1");
  EXPECT_FALSE(os::FileExists(root / "third.txt"));
  ExpectDefaultLogBack();
}

TEST_F(UnpackTest, SurplusCountsAndForeignItemsDoNoHarm) {
  // Six items are announced but three follow the pack information, so the walk has to end at the
  // end of the file. The item of type 7 among them is stepped over by its length and leaves no
  // file.
  std::string bytes = MakeHead(6, 1) + PackInfoItem() + FileItem({"1", "%AppPath%\\a.txt", "a"}) +
                      MakeItem(7, MakeBlock("not a file"), "") + FileItem({"1", "%AppPath%\\b.txt", "b"});
  EXPECT_EQ(FunGetFiles(WriteArchive(bytes), Root()), 0);
  EXPECT_EQ(root.Read("a.txt"), "a");
  EXPECT_EQ(root.Read("b.txt"), "b");
  // An archive of the header and its pack information only.
  EXPECT_EQ(FunGetFiles(WriteArchive(MakeHead(0, 1) + PackInfoItem()), Root()), 0);
}

// ---------------------------------------------------------------- replace or keep

TEST_F(UnpackTest, ReplaceFlagReplacesAReadOnlyFileAndOtherwiseKeepsItWhole) {
  const TDateTime oldTime = Time(2010, 1, 2, 3, 4, 6);
  os::FileTime oldStamp = 0;
  ASSERT_TRUE(DateTimeToFileTime(oldTime, oldStamp));
  // This `name` hides the fixture's member inside the loop: here it is a file in the root, not the
  // application name.
  for (const char* name : {"replace.txt", "keep.txt"}) {
    root.Write(name, "old content");
    // The times have to be set and the handle closed before the file becomes read-only, since a
    // read-only file can't be opened for writing.
    os::File file;
    ASSERT_TRUE(
        file.Open(root / name, os::Access::ReadWrite, os::Share::None, os::Disposition::OpenExisting));
    ASSERT_TRUE(file.SetTimes(&oldStamp, &oldStamp, &oldStamp));
    file.Close();
    ASSERT_TRUE(os::SetFileAttributes(root / name, os::kAttrReadOnly));
  }
  // The second flag has every character set except the first, which shows that the first alone
  // decides about replacing.
  const std::string archive = WriteArchive(Archive({
      {"1000000000000000", "%AppPath%\\replace.txt", "new content"},
      {"0111111111111111", "%AppPath%\\keep.txt", "new content"},
  }));
  EXPECT_EQ(FunGetFiles(archive, Root()), 0);

  EXPECT_EQ(root.Read("replace.txt"), "new content");
  EXPECT_NEAR(GetFileDateTime(root / "replace.txt", 1), kTime, kTwoSeconds);
  uint32_t attributes = 0;
  ASSERT_TRUE(os::GetFileAttributes(root / "replace.txt", attributes));
  EXPECT_EQ(attributes & os::kAttrReadOnly, 0u);

  EXPECT_EQ(root.Read("keep.txt"), "old content");
  ASSERT_TRUE(os::GetFileAttributes(root / "keep.txt", attributes));
  EXPECT_NE(attributes & os::kAttrReadOnly, 0u);
  EXPECT_NEAR(GetFileDateTime(root / "keep.txt", 1), oldTime, kTwoSeconds);
  EXPECT_TRUE(ArchiveLogHas("保存为文件：" + Root() + "keep.txt"));
  // Only the replaced file had its time corrected.
  const std::vector<std::string> log = ArchiveLog();
  // Both files log the line that names their target, replaced or not. The time line appears just
  // for the one whose content was written, so it is counted.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("校正修改时间:", 0) == 0; }),
            1);
  EXPECT_TRUE(TempLeftovers(root.Path()).empty());
  // Windows refuses to delete read-only files, so the attribute is cleared before the temporary
  // folder is removed.
  for (const char* name : {"replace.txt", "keep.txt"}) os::SetFileAttributes(root / name, 0);
}

TEST_F(UnpackTest, FailedSaveIsShownAndTheRunGoesOn) {
  root.Write("old.txt", "old");
  ASSERT_TRUE(os::CreateDir(root / "folder.txt"));  // a folder where a file should go
  // Three outcomes in one run: the first target is blocked by a folder of its name, the second
  // loses its rename to the armed fault, and the third must still be written. The rename of the
  // first counts as call 1, so the fault is armed for call 2.
  const std::string archive = WriteArchive(Archive({
      {"1", "%AppPath%\\folder.txt", "can't go there"},
      {"1", "%AppPath%\\old.txt", "new"},
      {"1", "%AppPath%\\after.txt", "after"},
  }));
  // The second save fails at its last step, putting the new file in place.
  os::fault::Arm(os::fault::Kind::Move, 2);
  // Away from Windows the warning goes to standard error, where it can be captured. On Windows its
  // text is not checked, only the effect on the files.
  if (!RunningOnWindows()) testing::internal::CaptureStderr();
  EXPECT_EQ(FunGetFiles(archive, Root()), 0);
  if (!RunningOnWindows()) {
    const std::string shown = testing::internal::GetCapturedStderr();
    // Named as the system writes paths.
    EXPECT_NE(shown.find(u8"系统警告: Cannot save " + os::DisplayPath(Root() + "folder.txt")),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(u8"系统警告: Cannot save " + os::DisplayPath(Root() + "old.txt")), std::string::npos)
        << shown;
  }
  EXPECT_TRUE(os::fault::Fired());
  EXPECT_TRUE(os::DirectoryExists(root / "folder.txt"));
  EXPECT_EQ(root.Read("old.txt"), "old");
  EXPECT_EQ(root.Read("after.txt"), "after");
  // The line that names the target is logged even though the save failed, so it is no proof that
  // the file was written.
  EXPECT_TRUE(ArchiveLogHas("保存为文件：" + Root() + "old.txt"));
  EXPECT_TRUE(TempLeftovers(root.Path()).empty());
  // The times of a file that was not saved cannot be corrected, and the log says so.
  const std::string timeText = DateTimeToText(kTime);
  const std::vector<std::string> log = ArchiveLog();
  for (const std::string file : {"folder.txt", "old.txt", "after.txt"}) {
    SCOPED_TRACE(file);
    // The lines must stand next to each other in this order, as std::search looks for them as one
    // block. For after.txt, which was saved, the middle line is taken out and the other two must
    // be neighbours.
    std::vector<std::string> lines = {"校正修改时间:" + timeText,
                                      "校正时间失败:" + Root() + file + "  " + timeText,
                                      "保存为文件：" + Root() + file};
    if (file == "after.txt") lines.erase(lines.begin() + 1);
    EXPECT_NE(std::search(log.begin(), log.end(), lines.begin(), lines.end()), log.end());
  }
}

// ---------------------------------------------------------------- times

// Outside the DOS range nothing is set. Only a text without a time of day (0, a midnight)
// is one the correction cannot read back, and only that is logged as a failure.
TEST_F(UnpackTest, MidnightIsRestoredAndTimesOutsideTheDosRangeAreSkipped) {
  const TDateTime midnight = Time(2020, 5, 6, 0, 0, 0);
  const TDateTime future = Time(2200, 1, 1, 12, 0, 0), early = Time(1979, 12, 31, 23, 59, 58);
  const TDateTime futureMidnight = Time(2200, 1, 2, 0, 0, 0);
  const std::string archive = WriteArchive(Archive({
      {"1", "%AppPath%\\midnight.txt", "m", midnight},
      {"1", "%AppPath%\\zero.txt", "z", 0},
      {"1", "%AppPath%\\future.txt", "f", future},
      {"1", "%AppPath%\\early.txt", "e", early},
      {"1", "%AppPath%\\future midnight.txt", "g", futureMidnight},
  }));
  ASSERT_EQ(FunGetFiles(archive, Root()), 0);
  EXPECT_NEAR(GetFileDateTime(root / "midnight.txt", 1), midnight, kTwoSeconds);
  EXPECT_EQ(DateTimeToText(midnight).find(' '), std::string::npos);  // a date alone
  // The year 2020 midnight is readable although its text is a date alone. Of the times out of
  // range, noon in 2200 is skipped silently, while midnight in 2200 also gets the line saying it
  // cannot be corrected.
  const struct {
    TDateTime time;
    bool unreadable;
  } cases[] = {{midnight, false}, {0.0, true}, {future, false}, {early, false}, {futureMidnight, true}};
  for (const auto& c : cases) {
    const std::string text = DateTimeToText(c.time);
    SCOPED_TRACE(text);
    EXPECT_TRUE(ArchiveLogHas("校正修改时间:" + text));
    EXPECT_EQ(ArchiveLogHas("不能校正修改时间:" + text + " = The file time " + text +
                            " lies outside the years 1980 to 2107"),
              c.unreadable);
  }
  // Skipping a time is not the same as failing to set it, so the message for a failed correction
  // must not appear for any of the five files.
  for (const std::string& line : ArchiveLog())
    EXPECT_EQ(line.find("校正时间失败"), std::string::npos) << line;
  // Where no archived time was set, the file keeps the moment it was written, which is just now.
  for (const char* file : {"zero.txt", "future.txt", "early.txt", "future midnight.txt"})
    EXPECT_LT(SecondsFromNow(Entry(root / file).LastWrite), 120) << file;
}

TEST_F(UnpackTest, RestoredTimeDoesNotDependOnTheRegionalFormat) {
  if (RunningOnWindows()) GTEST_SKIP() << "the regional pictures are overridden through the POSIX layer only";
  // The last pair drops the seconds and the century from the text. A time restored by reading such
  // a text back would be wrong, so the file must get its time from the archived value.
  const struct {
    const char* shortDate;
    const char* longTime;
  } formats[] = {{"d MMM yyyy", "HH.mm.ss"}, {"yyyy-MM-dd", "h:mm:ss tt"}, {"dd/MM/yy", "H:mm"}};
  // Apart from the midnight, the seconds are 8 and 4, more than the tolerance of two, so losing
  // them would be noticed. The year 2099 would show up a wrongly guessed century.
  const TDateTime times[] = {Time(2021, 3, 4, 15, 6, 8), Time(2021, 11, 12, 0, 0, 0),
                             Time(2099, 1, 30, 1, 2, 4)};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.shortDate);
    os::SetEnv("QUENBY_SHORTDATE", f.shortDate);
    os::SetEnv("QUENBY_LONGTIME", f.longTime);
    std::vector<Item> items;
    for (size_t i = 0; i < 3; ++i)
      items.push_back({"1", "%AppPath%\\t" + std::to_string(i) + ".txt", "t", times[i]});
    os::DeleteFile(app / ("~" + name + "1.txt"));
    // The result is kept and checked after both variables are cleared, because a failing ASSERT
    // leaves the function at once and would leave the formats set for later tests.
    const int result = FunGetFiles(WriteArchive(Archive(items)), Root());
    os::SetEnv("QUENBY_SHORTDATE", "");
    os::SetEnv("QUENBY_LONGTIME", "");
    ASSERT_EQ(result, 0);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_NEAR(GetFileDateTime(root / ("t" + std::to_string(i) + ".txt"), 1), times[i], kTwoSeconds) << i;
    for (const std::string& line : ArchiveLog()) EXPECT_EQ(line.find("不能校正"), std::string::npos) << line;
  }
  os::SetEnv("QUENBY_SHORTDATE", "d MMM yyyy");
  os::SetEnv("QUENBY_LONGTIME", "HH.mm.ss");
  // Proves that the overrides take effect. If they were ignored, the loop above would pass without
  // having tried any other format.
  EXPECT_EQ(DateTimeToText(times[0]), "4 Mar 2021 15.06.08");
  os::SetEnv("QUENBY_SHORTDATE", "");
  os::SetEnv("QUENBY_LONGTIME", "");
}

// ---------------------------------------------------------------- refused archives

// A program stub followed by the items, with the header moved to the end.
std::string ExeForm(const std::vector<Item>& items, int32_t firstItemPos) {
  // The stub is 2 + 98 = 100 bytes long, so the first item really starts at 100. Passing -1 asks
  // for that true position; any other value is written as given.
  const std::string stub = "MZ" + std::string(98, 'x');
  std::string head = MakeHead(static_cast<int32_t>(items.size()), 1);
  std::string body = PackInfoItem();
  for (const Item& item : items) body += FileItem(item);
  const std::string pos = Le32(static_cast<uint32_t>(firstItemPos == -1 ? stub.size() : firstItemPos));
  // The position of the first item is a little-endian 32-bit number at offset 16 of the header. It
  // is patched because the items no longer start right behind a header at offset 0.
  head.replace(16, 4, pos);
  return stub + body + head;
}

TEST_F(UnpackTest, ExeFormCarriesItsHeaderAtTheEnd) {
  const std::vector<Item> items = {{"1", "%AppPath%\\from exe.txt", "exe"}};
  const size_t size = ExeForm(items, -1).size();
  // A result of 3 means the header was found but its first-item position is refused: 0, a huge
  // value, or size - 43, which is one byte past the start of the 44-byte header at the end. A
  // result of 4 means there was no identifier where the header was read.
  const struct {
    std::string file;
    std::string bytes;
    int result;
  } cases[] = {
      {"setup.exe", ExeForm(items, -1), 0},
      {"SETUP.EXE", ExeForm(items, -1), 0},
      {"setup.exe", ExeForm(items, 0), 3},
      {"setup.exe", ExeForm(items, static_cast<int32_t>(size - 43)), 3},
      {"setup.exe", ExeForm(items, 0x7FFFFFFF), 3},
      {"setup.dat", ExeForm(items, -1), 4},  // any other extension reads offset 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.result));
    // Removed before each case, so that the existence check below speaks of this run alone.
    os::DeleteFile(root / "from exe.txt");
    EXPECT_EQ(FunGetFiles(WriteArchive(c.bytes, c.file), Root()), c.result);
    EXPECT_EQ(os::FileExists(root / "from exe.txt"), c.result == 0);
    ExpectDefaultLogBack();
  }
}

TEST_F(UnpackTest, IdentifierIsTrimmedButCaseSensitive) {
  const std::string archive = Archive({{"1", "%AppPath%\\x.txt", "x"}});
  // The identifier field is 8 bytes wide. The explicit length keeps the zero bytes that a plain C
  // string would lose, so that replacing the field does not change the archive's length.
  const struct {
    std::string ident;
    int result;
  } cases[] = {{std::string("ZmIntl  ", 8), 0},
               {std::string(" ZmIntl\0", 8), 0},
               {std::string("zmintl\0\0", 8), 4},
               {std::string("ZmIntX\0\0", 8), 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ident);
    for (const char* file : {"a.dat", "a.exe"}) {
      std::string bytes = archive;
      bytes.replace(0, 8, c.ident);
      // The copy can be used unchanged, because the items still stand at the offset it names.
      if (std::string(file) == "a.exe") bytes += bytes.substr(0, 44);  // the header once more at the end
      EXPECT_EQ(FunGetFiles(WriteArchive(bytes, file), Root()), c.result) << file;
    }
  }
}

TEST_F(UnpackTest, UnopenableOrShortArchiveRaisesWithTheLogSwitchedBack) {
  EXPECT_THROW(FunGetFiles(app / "missing.dat", Root()), QbError);
  ExpectDefaultLogBack();
  EXPECT_EQ(DefaultLog(), std::vector<std::string>{"**FunGetFiles"});
  // One byte less than a header. For the ".exe" form a header counted back from the end would
  // begin before the file does.
  EXPECT_THROW(FunGetFiles(WriteArchive(std::string(43, 'x')), Root()), QbError);
  ExpectDefaultLogBack();
  EXPECT_THROW(FunGetFiles(WriteArchive(std::string(43, 'x'), "short.exe"), Root()), QbError);
  ExpectDefaultLogBack();
}

TEST_F(UnpackTest, Code1ResolvesBareNamesToTheApplicationFolder) {
  WriteArchive(Archive({{"1", "%AppPath%\\via code 1.txt", "1"}}));
  EXPECT_EQ(UnpackArchiveFile(Root(), "ZmData1.dat"), 0);
  EXPECT_EQ(root.Read("via code 1.txt"), "1");
  EXPECT_EQ(UnpackArchiveFile(Root(), app / "ZmData1.dat"), 0);

  // FunGetFiles writes to the default log even when it can't open the archive. No log after these
  // calls therefore shows that a missing or empty name is turned down before any run begins.
  os::DeleteFile(app / ("~" + name + ".txt"));
  os::DeleteFile(app / ("~" + name + "1.txt"));
  EXPECT_EQ(UnpackArchiveFile(Root(), "Missing.dat"), -1);
  EXPECT_EQ(UnpackArchiveFile(Root(), app / "Missing.dat"), -1);
  EXPECT_EQ(UnpackArchiveFile(Root(), ""), -1);
  EXPECT_FALSE(os::FileExists(app / ("~" + name + ".txt")));
  EXPECT_FALSE(os::FileExists(app / ("~" + name + "1.txt")));
}

// ---------------------------------------------------------------- damaged archives

class DamagedArchiveTest : public UnpackTest {
 protected:
  // first.txt is new; keep.txt replaces an existing file. Offsets name the second item.
  void SetUp() override {
    // Must come first: it sets up the application name and the shared object that the runs and
    // ExpectDefaultLogBack need.
    UnpackTest::SetUp();
    root.Write("keep.txt", "old");
    const Item first{"1", "%AppPath%\\first.txt", "first"};
    second = {"1", "%AppPath%\\keep.txt", SampleBytes(200000, 7)};
    bytes = Archive({first, second});
    // Adds up the parts in the order Archive() writes them. A change to the archive layout has to
    // be made here too, or the damage below lands on other bytes than its description says.
    secondStart = 44 + PackInfoItem().size() + FileItem(first).size();
    descStart = secondStart + 12;
    dataStart = descStart + MakeBlock(FileInfoBytes(second.flag, second.name, second.time)).size();
    // Guards the offsets: the second content block must reach exactly to the end of the archive.
    // If it did not, every later case would be testing something else.
    ASSERT_EQ(bytes.size() - dataStart, MakeBlock(second.content).size());
  }
  // The three contents belong together: the item before the damage is complete, the damaged one
  // has not touched the file it was to replace, and no half-written temporary file remains.
  void ExpectNothingLost() const {
    EXPECT_EQ(root.Read("first.txt"), "first");
    EXPECT_EQ(root.Read("keep.txt"), "old");
    EXPECT_TRUE(TempLeftovers(root.Path()).empty());
    ExpectDefaultLogBack();
  }

  Item second;
  std::string bytes;
  size_t secondStart = 0, descStart = 0, dataStart = 0;
};

TEST_F(DamagedArchiveTest, EveryDamageRaisesAndLosesNothing) {
  const size_t dataLength = bytes.size() - dataStart;
  // An item header starts with the item's length, with the description's length 4 bytes on. A
  // block is a 4-byte length word for the unpacked size, then a zlib stream that ends in its
  // Adler-32. The huge values lie just under the 32-bit limit, so adding a position to them in 32
  // bits would overflow, and 0xFFFFFFF0 reads as -16 when signed.
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"cut inside the data block", [&](std::string& b) { b.resize(dataStart + dataLength / 2); }},
      {"cut inside the length word", [&](std::string& b) { b.resize(dataStart + 2); }},
      {"cut inside the description", [&](std::string& b) { b.resize(descStart + 5); }},
      {"corrupted zlib stream", [&](std::string& b) { b[dataStart + dataLength / 2] ^= 0x5A; }},
      {"corrupted adler-32", [&](std::string& b) { b[b.size() - 1] ^= 0x01; }},
      {"corrupted description", [&](std::string& b) { b[descStart + 8] ^= 0x5A; }},
      {"huge length word", [&](std::string& b) { b.replace(dataStart, 4, Le32(0x7FFFFFFF)); }},
      {"length word one short",
       [&](std::string& b) {
         // Announces 199999 bytes while the stream unpacks to 200000, so a reader that stopped at
         // the announced size would miss the damage.
         b.replace(dataStart, 4, Le32(static_cast<uint32_t>(second.content.size() - 1)));
       }},
      {"huge item length", [&](std::string& b) { b.replace(secondStart, 4, Le32(0x7FFFFFF0)); }},
      {"item shorter than its header", [&](std::string& b) { b.replace(secondStart, 4, Le32(5)); }},
      {"negative description length",
       [&](std::string& b) { b.replace(secondStart + 4, 4, Le32(0xFFFFFFF0)); }},
      {"description past the item", [&](std::string& b) { b.replace(secondStart + 4, 4, Le32(0x7FFFFFF0)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Deleted so that ExpectNothingLost shows this run wrote it again. keep.txt is left alone on
    // purpose: it has to survive all the cases in a row.
    os::DeleteFile(root / "first.txt");
    std::string damaged = bytes;
    c.damage(damaged);
    const std::string archive = WriteArchive(damaged);
    try {
      FunGetFiles(archive, Root());
      ADD_FAILURE() << "no error";
    } catch (const QbError& e) {
      // The message must name the archive, so that whoever sees it knows which file is damaged.
      EXPECT_NE(std::string(e.what()).find(archive), std::string::npos) << e.what();
    }
    ExpectNothingLost();
  }
}

// The failing item's lines come as far as its steps get before the one that fails: a
// cut-off block fails its read, a damaged stream and a folder that cannot be made fail
// after the block was read whole. The same on threads, where the items before finish first.
TEST_F(DamagedArchiveTest, TheFailingItemLogsItsStepsUpToTheFailure) {
  // Runs the archive with a given number of threads from a clean log and without first.txt, and
  // returns the log. The thread count is the one thing that differs between two calls for the same
  // archive, so their logs can be compared directly.
  const auto failingRunLog = [&](const std::string& archive, unsigned threads) {
    os::DeleteFile(app / ("~" + name + "1.txt"));
    os::DeleteFile(root / "first.txt");
    UnpackOptions options;
    options.Threads = threads;
    options.ParallelItemBytes = 0;
    EXPECT_THROW(FunGetFiles(archive, Root(), options), QbError);
    ExpectNothingLost();
    return ArchiveLog();
  };
  // Builds the lines expected of the second item. `described` is false if its description can't be
  // read, and `read` is true if its data block was read whole. The lengths come from the intact
  // item, as the header announces them even if the bytes behind it are cut off.
  const auto itemLines = [](size_t start, const Item& item, bool described, bool read) {
    const std::string desc = MakeBlock(FileInfoBytes(item.flag, item.name, item.time));
    const size_t dataLength = MakeBlock(item.content).size();
    std::vector<std::string> lines = {"==2=开始fi", "nBeginPos:" + std::to_string(start),
                                      "===Endfi===FNextPos" + std::to_string(12 + desc.size() + dataLength) +
                                          ",FSubSize:" + std::to_string(desc.size()) +
                                          ",FVersion:1,FItemType:1,FKeep1:0,FKeep2:0"};
    if (described) {
      lines.push_back("Srcfilename:" + item.name + "  /Flag:" + item.flag);
      lines.push_back("Size(FNextPos-Position)：" + std::to_string(dataLength));
    }
    if (read) lines.push_back("Copy Byte Num：" + std::to_string(dataLength));
    return lines;
  };
  const size_t dataLength = bytes.size() - dataStart;
  root.Write("blocker", "a file where a folder should be");
  // Follows the same first item as the regular archive, so it starts at secondStart as well. Its
  // block is sound; what fails is making the folder "blocker", where a file already stands.
  const Item blocked{"1", "%AppPath%\\blocker\\keep.txt", second.content};
  const struct {
    const char* what;
    std::string archive;
    std::vector<std::string> tail;
  } cases[] = {
      {"cut inside the data block", bytes.substr(0, dataStart + dataLength / 2),
       itemLines(secondStart, second, true, false)},
      {"cut inside the description", bytes.substr(0, descStart + 5),
       itemLines(secondStart, second, false, false)},
      {"corrupted zlib stream",
       [&] {
         std::string b = bytes;
         b[dataStart + dataLength / 2] ^= 0x5A;
         return b;
       }(),
       itemLines(secondStart, second, true, true)},
      {"a folder that cannot be made", Archive({{"1", "%AppPath%\\first.txt", "first"}, blocked}),
       itemLines(secondStart, blocked, true, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = WriteArchive(c.archive);
    const std::vector<std::string> serial = failingRunLog(archive, 1);
    // Stops before the subtraction below could move the iterator in front of the log's first line.
    ASSERT_GE(serial.size(), c.tail.size());
    // The expected lines must be the last ones of the log. This also proves that nothing is logged
    // after the failure, in particular no line naming the target.
    EXPECT_EQ(
        std::vector<std::string>(serial.end() - static_cast<std::ptrdiff_t>(c.tail.size()), serial.end()),
        c.tail);
    EXPECT_TRUE(std::find(serial.begin(), serial.end(), "保存为文件：" + Root() + "first.txt") !=
                serial.end());
    // With three threads the log must be the same line for line, whatever order the work was done
    // in.
    EXPECT_EQ(failingRunLog(archive, 3), serial);
  }
}

TEST_F(DamagedArchiveTest, TruncationAtAnyOffsetFailsCleanly) {
  // A cut inside an item header ends the walk as the end of the file does; every cut
  // behind the second item's header raises.
  for (size_t cut = 0; cut < bytes.size(); cut += cut < dataStart + 64 ? 1 : 997) {
    SCOPED_TRACE(cut);
    os::DeleteFile(root / "first.txt");
    // Stays -1 when the run raises, so any other value means that FunGetFiles returned normally.
    int result = -1;
    try {
      result = FunGetFiles(WriteArchive(bytes.substr(0, cut)), Root());
    } catch (const QbError&) {
    }
    // From here on the second item's header is complete and promises data that the file no longer
    // holds, so the run must raise. With a shorter cut it may also return a code.
    if (cut >= secondStart + 12) {
      EXPECT_EQ(result, -1) << "no error";
    }
    // The first item is whole as soon as the cut reaches the start of the second, and then its
    // file must be there. For shorter cuts nothing is claimed about it.
    if (cut >= secondStart) {
      EXPECT_EQ(root.Read("first.txt"), "first");
    }
    EXPECT_EQ(root.Read("keep.txt"), "old");
    EXPECT_TRUE(TempLeftovers(root.Path()).empty());
    ExpectDefaultLogBack();
  }
}

TEST_F(UnpackTest, AFaultAtAnySystemCallLosesNothing) {
  const std::string target = Root() + "keep.txt";
  const std::string archive = WriteArchive(Archive({{"1", "%AppPath%\\keep.txt", "new"}}));
  const std::string timeFailed = "校正时间失败:" + target + "  " + DateTimeToText(kTime);
  for (const os::fault::Kind kind :
       {os::fault::Kind::Open, os::fault::Kind::Read, os::fault::Kind::Write, os::fault::Kind::Move}) {
    // A clean run counts the calls of this kind; then each of them fails once.
    root.Write("keep.txt", "old");
    os::DeleteFile(app / ("~" + name + "1.txt"));
    // A number no run reaches: the calls are counted but none fails. The count then sets the range
    // of the loop below.
    os::fault::Arm(kind, 1 << 30);
    ASSERT_EQ(FunGetFiles(archive, Root()), 0);
    const int calls = os::fault::Calls(kind);
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", call " + std::to_string(n));
      os::fault::DisarmAll();
      // Every run has to start from the state the counting run started from, with an old file and
      // no log. Otherwise it could make a different number of calls and the n-th might not come.
      root.Write("keep.txt", "old");
      os::DeleteFile(app / ("~" + name + "1.txt"));
      os::fault::Arm(kind, n);
      // Whether the run raises depends on which call failed, and both are accepted. What counts is
      // the state it leaves behind.
      try {
        FunGetFiles(archive, Root());
      } catch (const QbError&) {
      }
      EXPECT_TRUE(os::fault::Fired());
      os::fault::DisarmAll();
      // The old content or the new one, but never a part or a missing file, because the new file
      // is written under a temporary name and then moved into place.
      const std::string content = root.Read("keep.txt");
      EXPECT_TRUE(content == "old" || content == "new") << content;
      EXPECT_TRUE(TempLeftovers(root.Path()).empty());
      ExpectDefaultLogBack();
      // The times are set through the handle that wrote the content: no open of its own
      // that could fail. A file that could not be saved logs the correction's failure.
      if (content == "new") {
        EXPECT_FALSE(ArchiveLogHas(timeFailed));
      }
    }
  }
}

// Each file costs one create, kept open for its content and its times, and one rename:
// no reserving create and second open. Counted from the difference of two runs, so the
// archive's own opens drop out; the log is off, as its lines open their file too.
TEST_F(UnpackTest, EachFileCostsOneCreateAndOneRename) {
  os::DeleteFile(app / name);
  os::DeleteFile(app / (name + "1"));
  // Returns the calls of one kind over a whole run. `files` must be at least 4, since the check
  // below reads the file numbered 3.
  const auto callsFor = [&](const std::string& stem, int files, os::fault::Kind kind) {
    std::vector<Item> items;
    for (int i = 0; i < files; ++i)
      items.push_back(
          {"1", "%AppPath%\\" + stem + std::to_string(i) + ".txt", "content " + std::to_string(i)});
    const std::string archive = WriteArchive(Archive(items), stem + ".dat");
    os::fault::Arm(kind, 1 << 30);
    EXPECT_EQ(FunGetFiles(archive, Root()), 0);
    const int calls = os::fault::Calls(kind);
    os::fault::DisarmAll();
    EXPECT_EQ(root.Read(stem + "3.txt"), "content 3");
    return calls;
  };
  callsFor("warm", 4, os::fault::Kind::Open);  // what the first run of a process reads once
  for (const os::fault::Kind kind : {os::fault::Kind::Open, os::fault::Kind::Move, os::fault::Kind::Write}) {
    // Each kind and each run gets a stem of its own, so the targets are new files every time and
    // replacing an old one does not add to the count.
    const std::string stem = "k" + std::to_string(static_cast<int>(kind));
    const int twenty = callsFor(stem + "a", 20, kind);
    // If the fixed cost were 3 opens, the runs would make 23 and 43, and the difference of 20
    // means one call for each extra file. The content is short, so one write per file is expected
    // too.
    EXPECT_EQ(callsFor(stem + "b", 40, kind) - twenty, 20) << "kind " << static_cast<int>(kind);
  }
}

// ---------------------------------------------------------------- round trips

// Sets a file's times to `value` (local, even seconds).
void SetFileDateTime(const std::string& path, TDateTime value) {
  // An ASSERT that fails here leaves this helper only. The calling test goes on, with the failure
  // recorded.
  os::FileTime stamp = 0;
  ASSERT_TRUE(DateTimeToFileTime(value, stamp));
  os::File file;
  ASSERT_TRUE(file.Open(path, os::Access::ReadWrite, os::Share::None, os::Disposition::OpenExisting)) << path;
  ASSERT_TRUE(file.SetTimes(&stamp, &stamp, &stamp));
}

// Packs real source files with the project's own packer and unpacks them again, so both sides must
// agree on the format. The base class restores %windir%, which is set here to a temporary folder.
class RoundTripTest : public UnpackTest {
 protected:
  void SetUp() override {
    UnpackTest::SetUp();
    std::string dir = windows.Path();
    dir.pop_back();
    os::SetEnv("windir", dir);
    for (const auto& f : files) {
      src.Write(f.name, f.content);
      // Comes after the write, which would otherwise stamp the file with the current time.
      SetFileDateTime(src / f.name, f.time);
    }
  }

  struct Source {
    std::string name, content;
    TDateTime time;
  };
  // Chosen for the edges: a midnight, an empty file on a leap day, blanks in a name and a larger
  // binary content. The tests refer to these entries by index, so new ones belong at the end.
  const std::vector<Source> files = {
      {"plain.txt", "plain text\r\n", Time(2022, 7, 8, 9, 10, 12)},
      {"midnight.txt", "at midnight", Time(2023, 1, 1, 0, 0, 0)},
      {"empty.dat", "", Time(2020, 2, 29, 23, 59, 58)},
      {"name with blanks.txt", SampleBytes(70000, 3), Time(2024, 6, 30, 12, 0, 2)},
  };
  TempDir src, windows;
};

TEST_F(RoundTripTest, PackedListUnpacksThroughCodes5And1) {
  root.Write("readonly.txt", "old");
  ASSERT_TRUE(os::SetFileAttributes(root / "readonly.txt", os::kAttrReadOnly));
  root.Write("kept.txt", "old kept");
  const TDateTime keptTime = Time(2011, 11, 11, 11, 11, 10);
  SetFileDateTime(root / "kept.txt", keptTime);
  // Each line gives two fields, the second being the flag, then source and target, each closed by
  // "^". As the comment line is counted in the header, the archive announces more items than it
  // stores, and unpacking has to cope with that.
  const std::string list = "1 1000000000000000 " + (src / "plain.txt") + "^%AppPath%\\plain.txt^\r\n" +
                           "1 1 " + (src / "midnight.txt") + "^%AppPath%\\deep\\er\\midnight.txt^\r\n" +
                           "\r\n// comment lines count in FItemNum\r\n" + "1 1 " + (src / "empty.dat") +
                           "^%APPPATH%\\empty.dat^\r\n" + "1 1 " + (src / "name with blanks.txt") +
                           "^%AppPath%\\sub dir\\name with blanks.txt^\r\n" + "1 1 " + (src / "plain.txt") +
                           "^%WinDir%\\sys\\w.txt^\r\n" + "1 1 " + (src / "plain.txt") +
                           "^%AppPath%\\readonly.txt^\r\n" + "1 0 " + (src / "plain.txt") +
                           "^%AppPath%\\kept.txt^\r\n";
  ASSERT_EQ(iZipFileS(list, app / "ZmData1.dat"), 0);

  const struct {
    std::string landed;
    const Source& from;
  } expected[] = {
      {root / "plain.txt", files[0]},    {root / "deep/er/midnight.txt", files[1]},
      {root / "empty.dat", files[2]},    {root / "sub dir/name with blanks.txt", files[3]},
      {windows / "sys/w.txt", files[0]}, {root / "readonly.txt", files[0]},
  };
  // The second pass unpacks over the files of the first, so it also covers replacing files that
  // are already there.
  for (const bool viaCode1 : {false, true}) {
    SCOPED_TRACE(viaCode1 ? "code 1" : "code 5");
    const int result =
        viaCode1 ? UnpackArchiveFile(Root(), "ZmData1.dat") : FunGetFiles(app / "ZmData1.dat", Root());
    ASSERT_EQ(result, 0);
    for (const auto& e : expected) {
      SCOPED_TRACE(e.landed);
      EXPECT_EQ(ReadFileBytes(e.landed), e.from.content);
      EXPECT_NEAR(GetFileDateTime(e.landed, 1), e.from.time, kTwoSeconds);
    }
    EXPECT_EQ(root.Read("kept.txt"), "old kept");
    EXPECT_NEAR(GetFileDateTime(root / "kept.txt", 1), keptTime, kTwoSeconds);
    EXPECT_TRUE(ArchiveLogHas("保存为文件：" + Root() + "kept.txt"));
    for (const std::string& line : ArchiveLog()) EXPECT_EQ(line.find("不能校正"), std::string::npos) << line;
    // The first pass leaves the file writable. Setting the attribute again gives the second pass
    // the same obstacle.
    ASSERT_TRUE(os::SetFileAttributes(root / "readonly.txt", os::kAttrReadOnly));
  }
  os::SetFileAttributes(root / "readonly.txt", 0);
}

TEST_F(RoundTripTest, PackedFolderUnpacksWithItsTimes) {
  ASSERT_EQ(ZipDirectory(src.Path(), app / "dir.dat"), 0);
  ASSERT_EQ(FunGetFiles(app / "dir.dat", Root()), 0);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(root.Read(f.name), f.content);
    EXPECT_NEAR(GetFileDateTime(root / f.name, 1), f.time, kTwoSeconds);
  }
  // Packed folders carry the replace flag: a second run replaces what the first wrote.
  root.Write("plain.txt", "changed");
  // The same archive serves again, and this time its targets exist, one of them with changed
  // content.
  ASSERT_EQ(FunGetFiles(app / "dir.dat", Root()), 0);
  EXPECT_EQ(root.Read("plain.txt"), files[0].content);
}

// ---------------------------------------------------------------- registration

class UnpackRegistrationTest : public UnpackTest {
 protected:
  void SetUp() override {
    UnpackTest::SetUp();
    component = ReadFileBytes(std::string(QB_BIN_DIR) + "/components/okcomp.dll");
    ASSERT_FALSE(component.empty());
    // The test component appends its calls to the file named here. The base class clears the
    // variable in TearDown.
    os::SetEnv("QB_COMPONENT_LOG", calls / "calls.txt");
  }
  // No file means the component was not even loaded, which reads as an empty text and equals the
  // expectation of the cases without registration.
  std::string Calls() const { return os::FileExists(calls / "calls.txt") ? calls.Read("calls.txt") : ""; }

  TempDir calls;
  std::string component;
};

TEST_F(UnpackRegistrationTest, FlaggedComponentsAreRegisteredAlsoWhenKept) {
  const std::string once = "load\nregister\nunload\n";
  // Registration takes a second flag character of "1" and a name ending in .dll or .ocx in any
  // case. "okcomp.dll.bak" fails on its last extension and the flag "1" has no second character.
  const struct {
    const char* flag;
    const char* file;
    bool existsBefore;
    std::string calls;
  } cases[] = {
      {"11", "OKCOMP.DLL", false, once}, {"01", "okcomp.dll", true, once},  // kept, registered all the same
      {"11", "okcomp.ocx", false, once}, {"10", "okcomp.dll", false, ""},     {"1", "okcomp.dll", false, ""},
      {"11", "okcomp.txt", false, ""},   {"11", "okcomp.dll.bak", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + c.file);
    os::DeleteFile(calls / "calls.txt");
    const std::string target = root / c.file;
    os::DeleteFile(target);
    if (c.existsBefore) WriteFileBytes(target, component);
    // In the kept case the archive carries other bytes than the file in place. The component's own
    // log then proves that the existing file was registered, since "not used" could not be loaded.
    const std::string archive = WriteArchive(
        Archive({{c.flag, std::string("%AppPath%\\") + c.file, c.existsBefore ? "not used" : component}}));
    ASSERT_EQ(FunGetFiles(archive, Root()), 0);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(ReadFileBytes(target), component);
    if (!c.calls.empty()) {
      EXPECT_EQ(pub->ReadAppRegString(ExtractFileName(target), "<none>", true), "1");
    }
  }
}

// ---------------------------------------------------------------- through the library

// The shipped library, loaded from a folder of its own, driven as the host drives it.
class LibraryUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Write("Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n[Comm]\r\nJsTime=0\r\n");
    // The log switch for the library's own application name. Unlike in UnpackTest the name is
    // fixed, because the loaded library chooses it itself.
    app.Write("Quenby1", "");
    os::SetEnv("QB_COMPONENT_LOG", calls / "calls.txt");
  }
  void TearDown() override { os::SetEnv("QB_COMPONENT_LOG", ""); }
  std::string Root() const {
    std::string dir = root.Path();
    dir.pop_back();
    return dir + "\\";
  }

  TempDir app, root, calls;
  RegistrySandbox sandbox;
};

TEST_F(LibraryUnpackTest, Codes5And1UnpackAndRegister) {
  const std::string component = ReadFileBytes(std::string(QB_BIN_DIR) + "/components/okcomp.dll");
  WriteFileBytes(app / "ZmData1.dat",
                 Archive({{"1", "%AppPath%\\a.txt", "a"}, {"11", "%AppPath%\\bin\\okcomp.dll", component}}));
  LoadedLibrary lib(app.Path());
  // A variable, because the call can write to this argument; the check below shows that code 5
  // hands it back unchanged.
  std::string io = app / "ZmData1.dat";
  EXPECT_EQ(lib.Call(5, Root(), io), 0);
  EXPECT_EQ(io, app / "ZmData1.dat");
  EXPECT_EQ(root.Read("a.txt"), "a");
  EXPECT_EQ(root.Read("bin/okcomp.dll"), component);
  EXPECT_EQ(calls.Read("calls.txt"), "load\nregister\nunload\n");
  const std::string log = app.Read("~Quenby1.txt");
  // The leading blank is the end of the time stamp, so the text is known to start the message
  // itself.
  EXPECT_NE(log.find(" RegOleFile Success OleAction=2 " + Root() + "bin\\okcomp.dll\r\n"), std::string::npos)
      << log;

  // Removed so that the next check shows code 1 writing it, not code 5 before.
  os::DeleteFile(root / "a.txt");
  EXPECT_EQ(lib.Call(1, Root(), "ZmData1.dat"), 0);
  EXPECT_EQ(root.Read("a.txt"), "a");
  EXPECT_EQ(lib.Call(1, Root(), "Missing.dat"), -1);
  EXPECT_EQ(lib.Call(1, Root(), ""), -1);
}

TEST_F(LibraryUnpackTest, DamagedArchiveGivesMinusOneAndLosesNothing) {
  root.Write("keep.txt", "old");
  std::string bytes = Archive({{"1", "%AppPath%\\first.txt", "first"}, {"1", "%AppPath%\\keep.txt", "new"}});
  // The checksum fills the last 4 bytes, and size - 3 is its second one. The data itself unpacks
  // without trouble, so the error can be found only at the very end, when nothing may have been
  // replaced yet.
  bytes[bytes.size() - 3] ^= 0x40;  // inside the last block's Adler-32
  WriteFileBytes(app / "bad.dat", bytes);
  LoadedLibrary lib(app.Path());
  // Inside the library the same damage raises QbError; the host has to see it as -1 and not as an
  // exception.
  EXPECT_EQ(lib.Call(5, Root(), app / "bad.dat"), -1);
  EXPECT_EQ(root.Read("first.txt"), "first");
  EXPECT_EQ(root.Read("keep.txt"), "old");
  EXPECT_TRUE(TempLeftovers(root.Path()).empty());
  EXPECT_EQ(lib.Call(5, Root(), app / "missing.dat"), -1);
  // A header announcing one item, then just that item's 12-byte header: an item length near the
  // 32-bit limit, a description length of 4, and four more bytes given with their length because
  // two are zero. Neither block follows, so the lengths point far beyond the file.
  WriteFileBytes(app / "huge.dat",
                 MakeHead(1, 0) + Le32(0x7FFFFFF0) + Le32(4) + std::string("\x01\x01\x00\x00", 4));
  EXPECT_EQ(lib.Call(5, Root(), app / "huge.dat"), -1);
}

}  // namespace
}  // namespace qb

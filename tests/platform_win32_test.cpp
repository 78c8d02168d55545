// Behaviour that only the Win32 bodies show: attribute bits, sharing, the registry, the
// regional formats, system error texts and the fault seam failing with the system's codes.
// The portable behaviour of the platform layer is covered by platform_test.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/os_kind.h"

namespace qb::os {
namespace {

// System codes the tests expect (winerror.h).
constexpr uint32_t kErrFileNotFound = 2;
constexpr uint32_t kErrAccessDenied = 5;
constexpr uint32_t kErrWriteFault = 29;
constexpr uint32_t kErrReadFault = 30;
constexpr uint32_t kErrSharingViolation = 32;
// An existing target is reported in two ways: creating with CreateNew and copying give 80, while
// moving gives 183, so the two codes cannot stand in for each other.
constexpr uint32_t kErrFileExists = 80;
constexpr uint32_t kErrMoreData = 234;
constexpr uint32_t kErrAlreadyExists = 183;
constexpr uint32_t kErrModNotFound = 126;

class Win32Platform : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves stamp_ empty. TearDown still runs after a skipped SetUp and takes the empty
    // name as the sign that there is nothing to clean up.
    if (!test::RunningOnWindows()) GTEST_SKIP() << "Win32 behaviour; this build is not Windows";
    // The system's unique name keeps parallel test processes apart.
    stamp_ = TempFileName(TempPath(), "qbw");
    ASSERT_FALSE(stamp_.empty()) << LastErrorText();
    // The reserved name already belongs to a file, so the folder needs a different one. It stays
    // unique for as long as that file exists, which is why TearDown deletes the file last.
    dir_ = stamp_ + ".d";
    ASSERT_TRUE(CreateDir(dir_)) << dir_ << ": " << LastErrorText();
  }

  void TearDown() override {
    // An assertion may have ended the test with a fault still armed. It has to go first, or it
    // could hit the cleanup below or the next test.
    fault::DisarmAll();
    if (stamp_.empty()) return;
    std::vector<DirEntry> entries;
    {
      // The listing is complete and the search object is gone before anything is deleted, so the
      // deletions cannot disturb a search in progress.
      DirSearch search;
      DirEntry e;
      for (bool more = search.First(dir_ + "\\*", e); more; more = search.Next(e))
        if (e.Name != "." && e.Name != "..") entries.push_back(e);
    }
    for (const DirEntry& e : entries) {
      const std::string path = Path(e.Name);
      // A test that stops early can leave a file read-only, and such a file refuses deletion.
      SetFileAttributes(path, kAttrNormal);
      // Cleanup goes one level deep, so a subfolder made by a test has to be empty by now. One
      // with contents would stay and make the removal of dir_ fail.
      if (e.Attributes & kAttrDirectory)
        RemoveDir(path);
      else
        DeleteFile(path);
    }
    EXPECT_TRUE(RemoveDir(dir_)) << dir_ << ": " << LastErrorText();
    DeleteFile(stamp_);
  }

  // A registry key name below HKCU\SOFTWARE\QuenbyTest as unique as the test folder.
  std::string UniqueRegPath(const std::string& what) const {
    // With stamp_ ending in "\qbw1A2B.tmp", "run" becomes "SOFTWARE\QuenbyTest\run-qbw1A2B.tmp".
    return "SOFTWARE\\QuenbyTest\\" + what + "-" + ExtractName(stamp_);
  }

  static std::string ExtractName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }

  // CreateAlways empties a file that is already there, which lets a test reset the same name for
  // each case. The handle is released on return, so the exclusive sharing does not hinder later
  // opens. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string MakeFile(const std::string& name, const std::string& content) {
    const std::string path = Path(name);
    File f;
    EXPECT_TRUE(f.Open(path, Access::Write, Share::None, Disposition::CreateAlways)) << path;
    EXPECT_TRUE(f.Write(content.data(), content.size())) << path;
    return path;
  }

  // Failures come back as marker texts, so a comparison with the expected content fails and shows
  // the reason. An empty file gives "", which stays distinct from "<missing>".
  static std::string Content(const std::string& path) {
    File f;
    if (!f.Open(path, Access::Read, Share::Read, Disposition::OpenExisting)) return "<missing>";
    std::string text(static_cast<size_t>(f.Size()), '\0');
    if (f.Read(&text[0], text.size()) != static_cast<int64_t>(text.size())) return "<unread>";
    return text;
  }

  std::string stamp_;  // the empty file that reserves the unique name
  std::string dir_;
};

TEST_F(Win32Platform, AttributeBitsOfNewFilesFoldersAndSetBits) {
  const std::string file = MakeFile("plain.txt", "x");
  uint32_t a = 0;
  ASSERT_TRUE(GetFileAttributes(file, a));
  // Only these three bits are compared: archive must be set, directory and hidden must not. Other
  // bits that the system may add are ignored.
  EXPECT_EQ(a & (kAttrArchive | kAttrDirectory | kAttrHidden), kAttrArchive) << std::hex << a;

  ASSERT_TRUE(GetFileAttributes(dir_, a));
  EXPECT_TRUE(a & kAttrDirectory) << std::hex << a;
  EXPECT_TRUE(DirectoryExists(dir_));
  EXPECT_FALSE(FileExists(dir_));

  // Each case keeps the archive bit: Wine reports it on every regular file.
  const uint32_t cases[] = {kAttrHidden | kAttrSystem | kAttrArchive, kAttrReadOnly | kAttrArchive,
                            kAttrHidden | kAttrSystem | kAttrReadOnly | kAttrArchive};
  for (uint32_t bits : cases) {
    ASSERT_TRUE(SetFileAttributes(file, bits)) << std::hex << bits << ": " << LastErrorText();
    ASSERT_TRUE(GetFileAttributes(file, a));
    EXPECT_EQ(a, bits) << std::hex << bits;
    DirSearch search;
    DirEntry e;
    // A full path without wildcards serves as the pattern and yields the entry of that one file,
    // so the same bits are checked through a second route.
    ASSERT_TRUE(search.First(file, e));
    EXPECT_EQ(e.Attributes, bits) << std::hex << bits;
  }

  // A read-only file refuses writing, replacing and deletion with "access denied" until the
  // bit is cleared (also under Wine run as root, which would let the owner write).
  ASSERT_TRUE(SetFileAttributes(file, kAttrReadOnly));
  const std::string other = MakeFile("other.txt", "other");
  // The calls run in this order on the same two files, so each refusal must also leave both in
  // place: the move needs other.txt to have survived the copy, and the content check afterwards
  // needs "x" untouched.
  const std::pair<const char*, std::function<bool()>> refusals[] = {
      {"open for writing",
       [&] { return File().Open(file, Access::ReadWrite, Share::None, Disposition::OpenAlways); }},
      {"create always",
       [&] { return File().Open(file, Access::Write, Share::None, Disposition::CreateAlways); }},
      {"copy over", [&] { return CopyFile(other, file, false); }},
      {"move over", [&] { return MoveFile(other, file, true); }},
      {"profile write", [&] { return IniWrite(file, "S", "k", "v"); }},
      {"delete", [&] { return DeleteFile(file); }},
  };
  for (const auto& [what, call] : refusals) {
    EXPECT_FALSE(call()) << what;
    EXPECT_EQ(LastErrorCode(), kErrAccessDenied) << what;
  }
  EXPECT_EQ(Content(file), "x");
  File reader;
  EXPECT_TRUE(reader.Open(file, Access::Read, Share::Read, Disposition::OpenExisting));
  // The reader has to let go before the deletion below, since an open handle that does not share
  // deletion would block it.
  reader.Close();
  ASSERT_TRUE(SetFileAttributes(file, kAttrNormal));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(GetFileAttributes(file, a));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(Win32Platform, ShareModesDecideWhetherASecondOpenSucceeds) {
  const std::string path = MakeFile("shared.bin", "data");
  // The first opener's share mode decides what the second may ask for. With Share::Read a second
  // reader gets in, but a writer is turned away with a sharing violation.
  struct Case {
    Share first;
    Access second;
    bool opens;
  } cases[] = {
      {Share::None, Access::Read, false},
      {Share::Read, Access::Read, true},
      {Share::Read, Access::Write, false},
      {Share::ReadWrite, Access::Write, true},
  };
  for (const Case& c : cases) {
    File first;
    ASSERT_TRUE(first.Open(path, Access::Read, c.first, Disposition::OpenExisting));
    File second;
    // The second opener must allow the first one's reading, or no open could work.
    EXPECT_EQ(second.Open(path, c.second, Share::ReadWrite, Disposition::OpenExisting), c.opens)
        << static_cast<int>(c.first) << "/" << static_cast<int>(c.second);
    if (!c.opens) {
      EXPECT_EQ(LastErrorCode(), kErrSharingViolation);
    }
  }
}

TEST_F(Win32Platform, DispositionsAndMovedHandles) {
  const std::string path = Path("new.bin");
  File f;
  EXPECT_FALSE(f.Open(path, Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(f.IsOpen());
  ASSERT_TRUE(f.Open(path, Access::Write, Share::None, Disposition::CreateNew));
  ASSERT_TRUE(f.Write("abc", 3));

  File moved(std::move(f));
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  // The file position belongs to the handle and moves with it: three bytes were written, so it
  // stands at 3.
  EXPECT_EQ(moved.Position(), 3);
  // A closed File never reaches the system with its -1 (the process pseudo-handle).
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_EQ(f.Size(), -1);
  // This handle was opened with Share::None. Left open, it would make the OpenAlways below fail
  // with a sharing violation.
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());

  File again;
  EXPECT_FALSE(again.Open(path, Access::Write, Share::None, Disposition::CreateNew));
  EXPECT_EQ(LastErrorCode(), kErrFileExists);
  // OpenAlways keeps what an existing file holds, here the three bytes "abc", whereas CreateAlways
  // below cuts it to nothing.
  ASSERT_TRUE(again.Open(path, Access::ReadWrite, Share::None, Disposition::OpenAlways));
  EXPECT_EQ(again.Size(), 3);
  // The object is still open from the line above, exclusively. Opening it again works only if Open
  // gives up the old handle first.
  ASSERT_TRUE(again.Open(path, Access::Write, Share::None, Disposition::CreateAlways));
  EXPECT_EQ(again.Size(), 0);
}

TEST_F(Win32Platform, PositionsBeyondFourGigabytes) {
  const std::string path = Path("large.bin");
  // The value is 5368709127. Cut to 32 bits it would be 1073741831, so a lost high half shows up
  // in the position and in both size checks.
  const int64_t far = (int64_t{5} << 30) + 7;  // past 2^32: the high half must be kept
  {
    File f;
    ASSERT_TRUE(f.Open(path, Access::ReadWrite, Share::None, Disposition::CreateAlways));
    ASSERT_TRUE(f.Seek(far));
    EXPECT_EQ(f.Position(), far);
    // Seeking past the end does not lengthen the file by itself. This single byte does, so the
    // size becomes far + 1.
    ASSERT_TRUE(f.Write("Z", 1));
    EXPECT_EQ(f.Size(), far + 1);
    ASSERT_TRUE(f.Seek(far));
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(c, 'Z');
    // The end of the file is a read of 0 bytes, not an error, which the wrapper reports as a
    // negative count.
    EXPECT_EQ(f.Read(&c, 1), 0);  // end of file
  }
  // The search waits until the File is out of scope, because Windows may bring the size in a
  // directory entry up to date only when the handle is closed.
  DirSearch search;
  DirEntry e;
  ASSERT_TRUE(search.First(path, e));
  EXPECT_EQ(e.Size, static_cast<uint64_t>(far + 1));
}

TEST_F(Win32Platform, FileTimesRoundTripThroughSearchEntries) {
  const std::string path = MakeFile("times.txt", "t");
  LocalTime when{2021, 6, 15, 8, 30, 12, 0};
  FileTime write = 0;
  ASSERT_TRUE(CalendarToFileTime(when, write));
  // FileTime counts steps of 100 nanoseconds, so 36000000000 is 3600 seconds and the 10000000
  // below is one second. Three different times reveal arguments passed on in the wrong order.
  const FileTime creation = write - 36000000000ULL;  // an hour earlier
  const FileTime access = write + 10000000ULL;
  {
    File f;
    ASSERT_TRUE(f.Open(path, Access::Write, Share::None, Disposition::OpenExisting));
    ASSERT_TRUE(f.SetTimes(&creation, &access, &write));
    // Null leaves the time alone.
    ASSERT_TRUE(f.SetTimes(nullptr, nullptr, nullptr));
  }
  DirSearch search;
  DirEntry e;
  ASSERT_TRUE(search.First(path, e));
  EXPECT_EQ(e.LastWrite, write);
  // Wine keeps no creation time of its own on Linux file systems, so it is not compared.
  EXPECT_EQ(e.LastAccess, access);
  LocalTime back;
  ASSERT_TRUE(FileTimeToCalendar(e.LastWrite, back));
  EXPECT_EQ(back.Year, 2021);
  EXPECT_EQ(back.Day, 15);
  EXPECT_EQ(back.Second, 12);
}

TEST_F(Win32Platform, SearchMatchesWithoutCaseAndListsDotEntries) {
  MakeFile("alpha.txt", "12345");
  MakeFile("Beta.TXT", "");
  MakeFile("gamma.dat", "");
  ASSERT_TRUE(CreateDir(Path("sub")));

  // The order in which the system lists a folder is not fixed, so names are gathered in sets.
  std::set<std::string> all, txt;
  DirSearch search;
  DirEntry e;
  // Under the Win32 matching rules "*.*" takes in every name, even "sub", which has no dot.
  for (bool more = search.First(dir_ + "\\*.*", e); more; more = search.Next(e)) all.insert(e.Name);
  EXPECT_EQ(all, (std::set<std::string>{".", "..", "alpha.txt", "Beta.TXT", "gamma.dat", "sub"}));

  for (bool more = search.First(dir_ + "\\*.txt", e); more; more = search.Next(e)) {
    txt.insert(e.Name);
    // The size is checked inside the loop because the next step overwrites e.
    if (e.Name == "alpha.txt") {
      EXPECT_EQ(e.Size, 5u);
    }
  }
  EXPECT_EQ(txt, (std::set<std::string>{"alpha.txt", "Beta.TXT"}));

  EXPECT_FALSE(search.First(dir_ + "\\*.none", e));
  EXPECT_FALSE(search.Next(e));  // a failed First leaves nothing to continue
}

TEST_F(Win32Platform, MoveReplacesOnlyWhenAskedAndFailureLeavesTargetIntact) {
  struct Case {
    bool sourceExists;
    bool replace;
    bool moves;
    uint32_t error;
  } cases[] = {
      {true, false, false, kErrAlreadyExists},
      {true, true, true, 0},
      {false, true, false, kErrFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.sourceExists << ", replace " << c.replace);
    const std::string from = Path("from.txt");
    const std::string to = MakeFile("to.txt", "old target");
    // The case before may have left from.txt behind: a refused move keeps it, a successful one
    // takes it away. The result is therefore ignored.
    DeleteFile(from);
    if (c.sourceExists) MakeFile("from.txt", "new content");
    EXPECT_EQ(MoveFile(from, to, c.replace), c.moves);
    if (c.moves) {
      EXPECT_EQ(Content(to), "new content");
      EXPECT_FALSE(FileExists(from));
    } else {
      EXPECT_EQ(LastErrorCode(), c.error);
      EXPECT_EQ(Content(to), "old target");
      // A refused move must keep the source, and a move without a source must not create one.
      EXPECT_EQ(FileExists(from), c.sourceExists);
    }
  }
}

TEST_F(Win32Platform, CopyHonoursFailIfExists) {
  const std::string from = MakeFile("src.txt", "fresh");
  const std::string to = MakeFile("dst.txt", "kept");
  EXPECT_FALSE(CopyFile(from, to, true));
  EXPECT_EQ(LastErrorCode(), kErrFileExists);
  EXPECT_EQ(Content(to), "kept");
  EXPECT_TRUE(CopyFile(from, to, false));
  EXPECT_EQ(Content(to), "fresh");
  EXPECT_EQ(Content(from), "fresh");
}

TEST_F(Win32Platform, RegistryRoundTripUnderCurrentUser) {
  const std::string path = UniqueRegPath("run");
  RegKey missing;
  EXPECT_FALSE(missing.Open(RegRoot::CurrentUser, path, kKeyRead));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(missing.IsOpen());

  {
    RegKey key;
    ASSERT_TRUE(key.Create(RegRoot::CurrentUser, path, kKeyAllAccess)) << LastErrorText();
    const char text[] = "C:\\Scan\\";
    EXPECT_EQ(key.Set("AppPath", kRegSz, text, sizeof text), 0);
    const uint32_t number = 0x12345678;
    EXPECT_EQ(key.Set("Count", kRegDword, &number, sizeof number), 0);
  }

  RegKey moved;
  {
    RegKey key;
    ASSERT_TRUE(key.Open(RegRoot::CurrentUser, path, kKeyRead));
    moved = std::move(key);
    EXPECT_FALSE(key.IsOpen());
  }
  ASSERT_TRUE(moved.IsOpen());

  uint32_t size = 0, type = 0;
  ASSERT_EQ(moved.Query("AppPath", nullptr, size, type), 0);  // size and type only
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 9u);
  char small[4];
  size = sizeof small;
  EXPECT_EQ(moved.Query("AppPath", small, size, type), static_cast<long>(kErrMoreData));
  EXPECT_EQ(size, 9u);
  char buffer[32] = {};
  size = sizeof buffer;
  ASSERT_EQ(moved.Query("AppPath", buffer, size, type), 0);
  EXPECT_STREQ(buffer, "C:\\Scan\\");

  uint32_t number = 0;
  size = sizeof number;
  ASSERT_EQ(moved.Query("Count", &number, size, type), 0);
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(number, 0x12345678u);

  size = sizeof buffer;
  EXPECT_EQ(moved.Query("NoSuchValue", buffer, size, type), static_cast<long>(kErrFileNotFound));
  // A key opened for reading refuses writes with the system's status.
  EXPECT_EQ(moved.Set("Count", kRegDword, &number, sizeof number), static_cast<long>(kErrAccessDenied));
}

TEST_F(Win32Platform, RegionalSeparatorsAndFormats) {
  const std::string date = DateSeparator(), time = TimeSeparator();
  ASSERT_FALSE(date.empty());
  ASSERT_FALSE(time.empty());

  // Wine's default locale gives "1/2/2026" and "3:04:05 PM"; any locale shows the same
  // three numbers split by its own separator.
  const std::string shortDate = FormatShortDate(LocalTime{2026, 1, 2});
  // A multiset ignores whether day, month or year comes first, and stoi drops leading zeros, so
  // "02.01.2026" passes as well as "1/2/2026".
  std::multiset<int> fields;
  size_t start = 0;
  for (;;) {
    const size_t at = shortDate.find(date, start);
    // For the last number at is npos, and substr stops at the end of the string. "1/2/2026" gives
    // 1 from position 0, 2 from position 2 and 2026 from position 4, and only then does the loop
    // end.
    fields.insert(std::stoi(shortDate.substr(start, at - start)));
    if (at == std::string::npos) break;
    start = at + date.size();
  }
  EXPECT_EQ(fields, (std::multiset<int>{1, 2, 2026})) << shortDate;

  const std::string longTime = FormatLongTime(LocalTime{2026, 1, 2, 15, 4, 5});
  // The hour is left out of the comparison because it may be written as 3 or as 15, depending on
  // the locale's clock.
  EXPECT_NE(longTime.find(time + "04" + time + "05"), std::string::npos) << longTime;
}

TEST_F(Win32Platform, TempFileNameCreatesTheFile) {
  const std::string temp = TempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(DirectoryExists(temp));

  // dir_ has no backslash at its end while TempPath does, so together with SetUp both forms of
  // folder argument are used. The names differ because the first call has already created its
  // file.
  const std::string first = TempFileName(dir_, "qbt");
  const std::string second = TempFileName(dir_, "qbt");
  ASSERT_FALSE(first.empty()) << LastErrorText();
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(name.rfind(dir_ + "\\qbt", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_TRUE(FileExists(name)) << name;
    EXPECT_EQ(Content(name), "");
  }
  EXPECT_EQ(TempFileName(Path("no-such-folder"), "qbt"), "");
}

TEST_F(Win32Platform, ErrorTextsAreTrimmedSystemMessages) {
  const std::string text = ErrorText(kErrFileNotFound);
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), 255u);
  const char last = text.back();
  // System messages usually end in a full stop and a line break, which an untrimmed text would
  // still show here.
  EXPECT_TRUE(last != '.' && last != ' ' && last != '\n' && last != '\r') << text;
  EXPECT_EQ(ErrorText(0x2FFFFFFF), "");  // no such message

  SetLastErrorCode(kErrAccessDenied);
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_EQ(LastErrorText(), ErrorText(kErrAccessDenied));
}

TEST_F(Win32Platform, ModulesEnvironmentAndOwnModule) {
  const std::string self = OwnModuleFileName();
  // The test depends on the name of its own executable, so renaming the build target means
  // changing this text.
  EXPECT_NE(self.find("platform_win32_test.exe"), std::string::npos) << self;
  EXPECT_TRUE(FileExists(self));

  Module kernel;
  ASSERT_TRUE(kernel.Load("kernel32.dll"));
  EXPECT_NE(kernel.Symbol("GetTickCount"), nullptr);
  EXPECT_EQ(kernel.Symbol("NoSuchExport"), nullptr);
  Module moved(std::move(kernel));
  EXPECT_FALSE(kernel.IsLoaded());
  EXPECT_TRUE(moved.IsLoaded());

  Module missing;
  // A full path inside the test folder keeps the loader from finding a library of that name
  // elsewhere.
  EXPECT_FALSE(missing.Load(Path("absent.dll")));
  EXPECT_EQ(LastErrorCode(), kErrModNotFound);

  const std::string longValue(1000, 'v');  // more than the first buffer holds
  ASSERT_TRUE(SetEnv("QbWin32TestVar", longValue));
  // Windows ignores case in variable names, so the other spelling finds the same value.
  EXPECT_EQ(GetEnv("QBWIN32TESTVAR"), longValue);
  EXPECT_EQ(GetEnv("QbWin32NoSuchVar"), "");
}

TEST_F(Win32Platform, IniKeysComeInFileOrder) {
  const std::string ini = Path("list.ini");
  ASSERT_TRUE(IniWrite(ini, "FileList", "zeta", "1"));
  ASSERT_TRUE(IniWrite(ini, "FileList", "Alpha", "  two  "));
  ASSERT_TRUE(IniWrite(ini, "Other", "x", "y"));
  // The section already exists and another one follows it, so the key has to be inserted into the
  // first section and not appended to the file.
  ASSERT_TRUE(IniWrite(ini, "FileList", "mid", "3"));
  // Sorting would put "Alpha" first; the expected order is that of writing. Section names match in
  // any case, while the keys keep their spelling.
  EXPECT_EQ(IniKeys(ini, "filelist"), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
  // Blanks around a value are not kept: "  two  " reads back as "two".
  EXPECT_EQ(IniRead(ini, "FILELIST", "alpha", "d"), "two");
  EXPECT_EQ(IniRead(ini, "FileList", "none", "d"), "d");
  EXPECT_TRUE(IniKeys(ini, "NoSection").empty());
}

// Each armed kind fails its N-th call with the code the system gives for such a refusal,
// and changes nothing on disk or in the registry.
TEST_F(Win32Platform, FaultSeamFailsLikeTheSystem) {
  const std::string data = MakeFile("data.bin", "payload");
  const std::string regPath = UniqueRegPath("fault");
  struct Case {
    const char* what;
    fault::Kind kind;
    uint32_t error;
    std::function<bool()> call;
    std::function<void()> unchanged;
  } cases[] = {
      {"open", fault::Kind::Open, kErrAccessDenied,
       [&] {
         File f;
         return f.Open(data, Access::Read, Share::Read, Disposition::OpenExisting);
       },
       [] {}},
      {"read", fault::Kind::Read, kErrReadFault,
       [&] {
         File f;
         char b[8];
         return f.Open(data, Access::Read, Share::Read, Disposition::OpenExisting) &&
                f.Read(b, sizeof b) >= 0;
       },
       [] {}},
      {"write", fault::Kind::Write, kErrWriteFault,
       [&] {
         File f;
         return f.Open(data, Access::Write, Share::None, Disposition::OpenExisting) && f.Write("XX", 2);
       },
       [&] { EXPECT_EQ(Content(data), "payload"); }},
      {"move", fault::Kind::Move, kErrAccessDenied, [&] { return MoveFile(data, Path("moved.bin"), true); },
       [&] {
         EXPECT_TRUE(FileExists(data));
         EXPECT_FALSE(FileExists(Path("moved.bin")));
       }},
      {"create folder", fault::Kind::CreateDir, kErrAccessDenied, [&] { return CreateDir(Path("newdir")); },
       [&] { EXPECT_FALSE(DirectoryExists(Path("newdir"))); }},
      {"registry create", fault::Kind::RegWrite, kErrAccessDenied,
       [&] {
         RegKey k;
         return k.Create(RegRoot::CurrentUser, regPath, kKeyAllAccess);
       },
       [&] {
         RegKey k;
         EXPECT_FALSE(k.Open(RegRoot::CurrentUser, regPath, kKeyRead));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fault::Arm(c.kind, 1);
    EXPECT_FALSE(c.call());
    EXPECT_TRUE(fault::Fired());
    EXPECT_EQ(LastErrorCode(), c.error);
    EXPECT_EQ(fault::Calls(c.kind), 1);
    c.unchanged();
    // Only the armed call fails.
    EXPECT_TRUE(c.call()) << LastErrorText();
    fault::DisarmAll();
  }
}

TEST_F(Win32Platform, FaultSeamCountsToTheArmedCall) {
  // Create and Set count as the same kind. Create is call 1 and passes, the first Set is call 2
  // and fails, the second Set is call 3 and passes.
  fault::Arm(fault::Kind::RegWrite, 2);
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, UniqueRegPath("count"), kKeyAllAccess));
  EXPECT_FALSE(fault::Fired());
  const uint32_t v = 1;
  EXPECT_EQ(key.Set("v", kRegDword, &v, sizeof v), static_cast<long>(kErrAccessDenied));
  EXPECT_TRUE(fault::Fired());
  EXPECT_EQ(key.Set("v", kRegDword, &v, sizeof v), 0);
  EXPECT_EQ(fault::Calls(fault::Kind::RegWrite), 3);

  fault::Arm(fault::Kind::Write, 3);
  File f;
  ASSERT_TRUE(f.Open(Path("w.bin"), Access::Write, Share::None, Disposition::CreateAlways));
  EXPECT_TRUE(f.Write("a", 1));
  EXPECT_TRUE(f.Write("b", 1));
  EXPECT_FALSE(f.Write("c", 1));
  EXPECT_EQ(LastErrorCode(), kErrWriteFault);
  // Only "a" and "b" arrived; the refused third write added nothing.
  EXPECT_EQ(f.Size(), 2);
}

}  // namespace
}  // namespace qb::os

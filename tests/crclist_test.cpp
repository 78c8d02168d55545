// The CRC list "~Crc.Zm~": its check against the installed files (codes 2, 4, 8), its
// refresh (code 20), which rebuilds the archive item by item without unpacking it, and the
// integrity gate in front of every call.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/archived_text.h"
#include "archive/block.h"
#include "archive/datafile.h"
#include "archive/pack.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/strings.h"
#include "integrity/crc32.h"
#include "integrity/crclist.h"
#include "platform/testing.h"
#include "services/zmpub.h"
#include "support/archive_fixture.h"
#include "support/library.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using test::PackArchive;
using test::PackEntry;
using test::TempDir;

// The name as ReadArchivedText looks it up, without the "%AppPath%" that the archived name
// carries.
const char kList[] = "~Crc.Zm~";

// Cuts the 24-character prefix off each log line, so that only the message is compared; a shorter
// line would make substr throw. A missing log gives an empty list, the same as a log without
// lines.
std::vector<std::string> LogTexts(const TempDir& dir, const std::string& name) {
  std::vector<std::string> texts;
  if (!os::FileExists(dir / name)) return texts;
  for (const std::string& line : SplitLines(dir.Read(name))) texts.push_back(line.substr(24));
  return texts;
}

// Only the lines of the list operations, not those of the archive writer they call.
std::vector<std::string> OwnLines(const std::vector<std::string>& texts) {
  // Keeps the order of the lines, so tests can compare whole sequences. The two Chinese markers
  // mean "cannot parse" and "does not exist"; a new message of the list code needs its marker here
  // or the tests won't see it.
  std::vector<std::string> own;
  for (const std::string& t : texts)
    if (t.find("CrcFile") != std::string::npos || t.find("不能解析") != std::string::npos ||
        t.find("Save Error") != std::string::npos || t.find("不存在") != std::string::npos)
      own.push_back(t);
  return own;
}

// Calls the list functions directly, within the test process. They share one process-wide object
// and application folder, so each test sets both up anew and clears them afterwards; the files are
// installed in `app`, and `src` holds the sources for packing.
class CrcList : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the object left by an earlier test goes first, and the new folder and its
    // Syscfg.ini stand before GetPubObj is called again.
    FreePubObj();
    SetAppFolder(app.Path());
    app.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n");
    GetPubObj(nullptr, false)->SetAppName("Quenby");
    os::CreateDir(app / "sub");
    app.Write("a.txt", "installed a");
    app.Write("sub/d.txt", "installed d");
    app.Write("empty.txt", "");
    app.Write("changed.txt", "new content");
  }
  void TearDown() override {
    FreePubObj();
    SetAppFolder("");
  }
  static std::string Crc(const std::string& path) { return GetFileCrcHex(path); }
  // The archive ZmData1.dat in the application folder with the list and one more item.
  void PackWithList(const std::string& listText) {
    // The packed a.txt differs from the installed one on purpose: a check that hashed the archived
    // content instead of the file on disk would report a mismatch. The logs are cleared so that
    // packing leaves no lines in them.
    PackArchive(src, app / "ZmData1.dat", {{"%AppPath%a.txt", "packed a"}, {"%AppPath%~Crc.Zm~", listText}});
    ClearLogs();
  }
  void LogOn() {
    // Logging is off until a test calls this. The marker file named like the application is
    // written before StartLog, and the messages then go to ~Quenby.txt.
    app.Write("Quenby", "");
    GetPubObj()->StartLog("", "", false);
  }
  void ClearLogs() {
    os::DeleteFile(app / "~Quenby.txt");
    os::DeleteFile(app / "~Quenby1.txt");
  }
  // Reads the list back through the archive reader, so the tests on a refreshed list also show
  // that the rebuilt archive can be read.
  std::string ListText() {
    std::string text;
    EXPECT_EQ(ReadArchivedText(app / "ZmData1.dat", kList, text), 0);
    return text;
  }

  TempDir app, src;
};

// ---------------------------------------------------------------- the check

TEST_F(CrcList, AllMatchingGivesZeroAndWritesNoLog) {
  LogOn();
  // The empty digest of empty.txt is a match, because GetFileCrcHex returns an empty text for a
  // file without content.
  PackWithList("[FileList]\r\na.txt=" + Crc(app / "a.txt") + "\r\nsub\\d.txt=" + Crc(app / "sub/d.txt") +
               "\r\nempty.txt=\r\n");
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", true), 0);
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", false), 0);
  EXPECT_FALSE(os::FileExists(app / "~ZmData1.log"));
  // Each call that gets as far as checking a list writes a line on entry and one on leaving, so
  // two calls give four lines, and nothing in between when all files match.
  const std::vector<std::string> want = {"**iCheckCrcFile", "  --iCheckCrcFile", "**iCheckCrcFile",
                                         "  --iCheckCrcFile"};
  EXPECT_EQ(OwnLines(LogTexts(app, "~Quenby.txt")), want);
}

TEST_F(CrcList, MissingAndChangedFilesAreCountedAndLoggedInListOrder) {
  const std::string oldCrc = "0ABCDE";
  PackWithList("[filelist]\r\na.txt=" + Crc(app / "a.txt") + "\r\ngone.txt=123456\r\nchanged.txt=" + oldCrc +
               "\r\n");
  app.Write("~ZmData1.log", "an old log that must go\r\n");
  // Both the missing and the changed file count, giving 2. In the log "=!" marks a mismatch: a
  // missing file shows only the listed digest, a changed one the listed and the actual digest with
  // a comma between them. The matching a.txt is left out, and the old log is replaced, not
  // extended.
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", true), 2);
  EXPECT_EQ(app.Read("~ZmData1.log"),
            "gone.txt=!123456\r\nchanged.txt=!" + oldCrc + "," + Crc(app / "changed.txt") + "\r\n");

  // Without the forced log the mismatch log is written only while logging is on.
  os::DeleteFile(app / "~ZmData1.log");
  // The result doesn't depend on whether the log is written: the count stays 2 in all three calls.
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", false), 2);
  EXPECT_FALSE(os::FileExists(app / "~ZmData1.log"));
  LogOn();
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", false), 2);
  EXPECT_TRUE(os::FileExists(app / "~ZmData1.log"));
}

TEST_F(CrcList, OnlyFileListSectionsAreChecked) {
  const std::string a = Crc(app / "a.txt");
  // The section header is matched without regard to case or surrounding blanks, but text after the
  // bracket spoils it. Digests are compared with regard to case. A line that already holds "=!"
  // counts as a mismatch even in a comment or another section. A line without "=" is taken as an
  // entry with an empty name and loses its first character, so "xyz" is logged as "=!yz".
  struct Case {
    const char* what;
    std::string list;
    int result;
    std::string log;
  } cases[] = {
      {"capital header", "[FILELIST]\r\ngone.txt=1\r\n", 1, "gone.txt=!1\r\n"},
      {"blanks around the header", "  [FileList]  \r\ngone.txt=1\r\n", 1, "gone.txt=!1\r\n"},
      {"text after the bracket", "[filelist] old\r\ngone.txt=1\r\n", 0, ""},
      {"before any header", "gone.txt=1\r\n[filelist]\r\na.txt=" + a + "\r\n", 0, ""},
      {"after another header", "[filelist]\r\na.txt=" + a + "\r\n[Other]\r\ngone.txt=1\r\n", 0, ""},
      {"a second file list", "[filelist]\r\n[x]\r\n[FileList]\r\ngone.txt=1\r\n", 1, "gone.txt=!1\r\n"},
      {"comments and blanks", "[filelist]\r\n; gone.txt=1\r\n\r\n   \r\n;\r\n", 0, ""},
      {"comment holding the marker", "[filelist]\r\n;old=!1\r\n", 1, ";old=!1\r\n"},
      {"marker in another section", "[x]\r\ny=!2\r\n", 1, "y=!2\r\n"},
      {"digest in small letters", "[filelist]\r\na.txt=" + LowerAscii(a) + "\r\n", 1,
       "a.txt=!" + LowerAscii(a) + "," + a + "\r\n"},
      {"empty file, empty digest", "[filelist]\r\nempty.txt=\r\n", 0, ""},
      {"empty file, stale digest", "[filelist]\r\nempty.txt=123456\r\n", 1, "empty.txt=!123456,\r\n"},
      {"a folder is no file", "[filelist]\r\nsub=1\r\n", 1, "sub=!1\r\n"},
      {"no sign", "[filelist]\r\nxyz\r\n", 1, "=!yz\r\n"},
      {"subfolder entry", "[filelist]\r\nsub\\d.txt=" + Crc(app / "sub/d.txt") + "\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackWithList(c.list);
    // Removes the log of the case before, so that its absence after a result of 0 means that this
    // check wrote none.
    os::DeleteFile(app / "~ZmData1.log");
    EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", true), c.result);
    if (c.result > 0)
      EXPECT_EQ(app.Read("~ZmData1.log"), c.log);
    else
      EXPECT_FALSE(os::FileExists(app / "~ZmData1.log"));
  }
}

TEST_F(CrcList, LogNameReplacesTheArchiveExtension) {
  // Only the last extension is replaced: Data.pack.bin gives ~Data.pack.log, and a name without an
  // extension just gets ".log".
  PackArchive(src, app / "Data.pack.bin", {{"%AppPath%~Crc.Zm~", "[filelist]\r\ngone=1\r\n"}});
  PackArchive(src, app / "NoExt", {{"%AppPath%~Crc.Zm~", "[filelist]\r\ngone=1\r\n"}});
  EXPECT_EQ(iCheckCrcFile(app.Path(), "Data.pack.bin", true), 1);
  EXPECT_EQ(iCheckCrcFile(app.Path(), "NoExt", true), 1);
  EXPECT_TRUE(os::FileExists(app / "~Data.pack.log"));
  EXPECT_TRUE(os::FileExists(app / "~NoExt.log"));
}

TEST_F(CrcList, NoReadableListGivesMinusOne) {
  LogOn();
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", true), -1);  // no archive
  app.Write("ZmData1.dat", std::string(64, 'x'));                 // no archive either
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", true), -1);
  PackArchive(src, app / "NoList.dat", {{"%AppPath%a.txt", "a"}});
  EXPECT_EQ(iCheckCrcFile(app.Path(), "NoList.dat", true), -1);
  PackArchive(src, app / "EmptyList.dat", {{"%AppPath%~Crc.Zm~", ""}});
  EXPECT_EQ(iCheckCrcFile(app.Path(), "EmptyList.dat", true), -1);
  const std::vector<std::string> want = {
      "**iCheckCrcFile", app.Path() + "ZmData1.dat不存在！",   "iCheckCrcFile-不能解析:ZmData1.dat",
      "**iCheckCrcFile", "iCheckCrcFile-不能解析:ZmData1.dat", "**iCheckCrcFile",
      "**iCheckCrcFile"};
  EXPECT_EQ(OwnLines(LogTexts(app, "~Quenby.txt")), want);
}

// ---------------------------------------------------------------- the refresh

TEST_F(CrcList, RefreshRecordsTheInstalledDigestsAndCommentsOutMissingFiles) {
  LogOn();
  PackWithList(
      "; made by hand\r\nBefore=1\r\n[FileList]\r\na.txt=000000\r\nsub\\d.txt=\r\n"
      "gone.txt=123456\r\nempty.txt=FFFFFF\r\n  a.txt=1\r\n[Other]\r\nx.txt=kept\r\n");
  EXPECT_EQ(iRefreshCrcFile(app / "ZmData1.dat"), 0);
  EXPECT_EQ(ListText(), "; made by hand\r\nBefore=1\r\n[FileList]\r\na.txt=" + Crc(app / "a.txt") +
                            "\r\nsub\\d.txt=" + Crc(app / "sub/d.txt") +
                            "\r\n;gone.txt=123456\r\nempty.txt=\r\n;  a.txt=1\r\n[Other]\r\nx.txt=kept\r\n");
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", true), 0);
  const std::vector<std::string> log = OwnLines(LogTexts(app, "~Quenby.txt"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "**iRefreshCrcFile");
  EXPECT_EQ(log[1], "  --iRefreshCrcFile");
}

TEST_F(CrcList, RefreshCarriesEveryOtherItemOverByteForByte) {
  TempDir windir;
  const std::string savedWindir = os::GetEnv("windir");
  // Points %windir% at an empty temporary folder, so an item unpacked by mistake would land there
  // and be noticed at the end, and the real Windows folder stays untouched.
  os::SetEnv("windir", windir.Path());
  const std::vector<PackEntry> entries = {
      {"%AppPath%a.txt", "packed a", "1011000000000011"},
      {"%AppPath%sub\\deep\\b.txt", "in a subfolder", "0000000000000000"},
      {"%windir%\\system32\\comp.dll", "not really a component", "1100000000000000"},
      {"%AppPath%~Crc.Zm~", "[FileList]\r\na.txt=0\r\n", "1011000000000011"},
      {"%AppPath%viewer.ocx", std::string(100000, 'v'), "11ZZ"},
      {"%AppPath%empty.bin", "", "1"},
  };
  std::string list = test::PackList(src, entries);
  // The additional line makes the packing list longer than the number of items, so the item count
  // in the header can tell whether the refresh counts items or copies the old number.
  list += "\r\n// a comment counted in the header\r\n";
  ASSERT_EQ(iZipFileS(list, app / "ZmData1.dat"), 0);
  const test::StoredArchive before = test::ReadStoredArchive(test::ReadFileBytes(app / "ZmData1.dat"));
  // Seven items: the packing information at index 0 and the six entries after it, which puts the
  // list, the fourth entry, at index 4.
  ASSERT_EQ(before.Items.size(), 7u);
  std::vector<std::string> appFiles;
  // Taken after packing and just before the refresh, so the comparison at the end shows any file
  // the refresh leaves behind, temporary ones included.
  GetPubObj()->FunGetDirFile(app.Path() + "*.*", appFiles, true);

  // The two readings enclose the refresh, and the new list's time must lie between them.
  const TDateTime start = NowDateTime();
  ASSERT_EQ(iRefreshCrcFile(app / "ZmData1.dat"), 0);
  const TDateTime end = NowDateTime();
  os::SetEnv("windir", savedWindir);

  const std::string bytes = test::ReadFileBytes(app / "ZmData1.dat");
  const test::StoredArchive after = test::ReadStoredArchive(bytes);
  ASSERT_EQ(after.Items.size(), before.Items.size());
  const TArchiveHead head = ParseArchiveHead(after.Head);
  EXPECT_EQ(head.FFirstItemPos, 44);
  EXPECT_EQ(head.FHeadItemNum, 1);
  EXPECT_EQ(head.FItemNum, 6);  // the items written, not the old packing list's line count
  EXPECT_EQ(after.Items[0].Type, kItemPackInfo);
  // Starts at 1 because the packing information is checked by its type only. Every entry but the
  // list must keep its stored bytes, its head and compressed description included, which rules out
  // packing it again with new values.
  for (size_t i = 1; i < after.Items.size(); ++i) {
    if (i == 4) continue;  // the list
    EXPECT_EQ(after.Items[i].Bytes, before.Items[i].Bytes) << "item " << i;
  }
  // The list keeps its place, name and flag; its content and time are new.
  const test::StoredItem& item = after.Items[4];
  const TItemHead itemHead = ParseItemHead(item.Bytes);
  // A stored item begins with a 12-byte head, followed by FSubSize bytes of compressed
  // description. DecompressBlock replaces the text in place, and only then can the fields be
  // parsed.
  std::string description = item.Bytes.substr(12, itemHead.FSubSize);
  DecompressBlock(description);
  const TFileItemInfo info = ParseFileItemInfo(description);
  EXPECT_EQ(FieldText(info.Srcfilename, 256), "%AppPath%~Crc.Zm~");
  EXPECT_EQ(FieldText(info.Flag, 16), "1011000000000011");
  // Times are counted in days, so 3.0 / 86400 allows three seconds on either side for rounding in
  // the stored time.
  EXPECT_GE(info.FileTime, start - 3.0 / 86400);
  EXPECT_LE(info.FileTime, end + 3.0 / 86400);
  EXPECT_EQ(ListText(), "[FileList]\r\na.txt=" + Crc(app / "a.txt") + "\r\n");

  // Nothing was unpacked: no file appeared in the application folder or the Windows folder.
  std::vector<std::string> appFilesAfter;
  GetPubObj()->FunGetDirFile(app.Path() + "*.*", appFilesAfter, true);
  EXPECT_EQ(appFilesAfter, appFiles);
  std::vector<std::string> windirFiles;
  GetPubObj()->FunGetDirFile(windir.Path() + "*.*", windirFiles, true);
  EXPECT_TRUE(windirFiles.empty());
}

TEST_F(CrcList, RefreshAddsAListAtTheEndOfAnArchiveWithout) {
  PackArchive(src, app / "ZmData1.dat", {{"%AppPath%a.txt", "a", "0100000000000000"}});
  const test::StoredArchive before = test::ReadStoredArchive(test::ReadFileBytes(app / "ZmData1.dat"));
  // Returns 0 although there is no list to refresh: one is appended with an empty content, behind
  // the untouched a.txt, and the header's item count rises to 2.
  ASSERT_EQ(iRefreshCrcFile(app / "ZmData1.dat"), 0);
  const test::StoredArchive after = test::ReadStoredArchive(test::ReadFileBytes(app / "ZmData1.dat"));
  ASSERT_EQ(after.Items.size(), 3u);
  EXPECT_EQ(after.Items[1].Bytes, before.Items[1].Bytes);
  EXPECT_EQ(ParseArchiveHead(after.Head).FItemNum, 2);
  std::string index;
  ASSERT_EQ(GetArchiveIndex(app / "ZmData1.dat", "|", index), 0);
  // "~Crc.Zm~|" is nine characters long, the name and the separator passed to GetArchiveIndex.
  EXPECT_EQ(SplitLines(index).back().substr(0, 9), "~Crc.Zm~|");
  const TItemHead head = ParseItemHead(after.Items[2].Bytes);
  std::string description = after.Items[2].Bytes.substr(12, head.FSubSize);
  DecompressBlock(description);
  const TFileItemInfo info = ParseFileItemInfo(description);
  EXPECT_EQ(FieldText(info.Srcfilename, 256), "%AppPath%~Crc.Zm~");
  // The new list gets this flag of its own; it isn't taken from a.txt, which was packed with
  // 0100000000000000.
  EXPECT_EQ(FieldText(info.Flag, 16), "1011000000000011");
  // FNextPos covers the 12-byte head and the description and nothing more, so no content bytes are
  // stored.
  EXPECT_EQ(head.FNextPos, 12 + head.FSubSize);  // an empty list
  EXPECT_EQ(ListText(), "");
  // An added list holds no entries, so a check still answers -1, as it does for an archive without
  // a list.
  EXPECT_EQ(iCheckCrcFile(app.Path(), "ZmData1.dat", true), -1);
}

TEST_F(CrcList, TheLastItemNamedLikeTheListIsTheList) {
  PackArchive(src, app / "ZmData1.dat",
              {{"%AppPath%old\\~Crc.Zm~", "[filelist]\r\nold=1\r\n"},
               {"%AppPath%~Crc.Zm~", "[filelist]\r\na.txt=1\r\n"},
               {"%AppPath%b.txt", "b"}});
  const test::StoredArchive before = test::ReadStoredArchive(test::ReadFileBytes(app / "ZmData1.dat"));
  ASSERT_EQ(iRefreshCrcFile(app / "ZmData1.dat"), 0);
  const test::StoredArchive after = test::ReadStoredArchive(test::ReadFileBytes(app / "ZmData1.dat"));
  ASSERT_EQ(after.Items.size(), 4u);
  EXPECT_EQ(after.Items[1].Bytes, before.Items[1].Bytes);
  EXPECT_NE(after.Items[2].Bytes, before.Items[2].Bytes);
  EXPECT_EQ(after.Items[3].Bytes, before.Items[3].Bytes);
  EXPECT_EQ(ListText(), "[filelist]\r\na.txt=" + Crc(app / "a.txt") + "\r\n");
}

TEST_F(CrcList, RefreshFailuresLeaveTheArchiveAsItWas) {
  PackArchive(src, app / "Data.dat", {{"%AppPath%~Crc.Zm~", "[filelist]\r\na.txt=1\r\n"}});
  ClearLogs();
  LogOn();
  EXPECT_EQ(iRefreshCrcFile(app / "ZmData1.dat"), -1);  // missing: no message
  app.Write("Plain.dat", std::string(64, 'p'));
  EXPECT_EQ(iRefreshCrcFile(app / "Plain.dat"), -1);

  const std::string old = test::ReadFileBytes(app / "Data.dat");
  {
    // A target that cannot be replaced: read-only, and held open by another reader (which
    // Windows honours even where it lets a read-only file be replaced).
    ASSERT_TRUE(os::SetFileAttributes(app / "Data.dat", os::kAttrReadOnly));
    os::File holder;
    ASSERT_TRUE(
        holder.Open(app / "Data.dat", os::Access::Read, os::Share::ReadWrite, os::Disposition::OpenExisting));
    EXPECT_NE(iRefreshCrcFile(app / "Data.dat"), 0);
  }
  ASSERT_TRUE(os::SetFileAttributes(app / "Data.dat", os::kAttrNormal));
  EXPECT_EQ(test::ReadFileBytes(app / "Data.dat"), old);

  app.Write("Cut.dat", old.substr(0, old.size() - 3));
  EXPECT_THROW(iRefreshCrcFile(app / "Cut.dat"), QbError);
  EXPECT_EQ(test::ReadFileBytes(app / "Cut.dat"), old.substr(0, old.size() - 3));

  const std::vector<std::string> want = {"**iRefreshCrcFile",
                                         "**iRefreshCrcFile",
                                         "不能解析:" + (app / "Plain.dat"),
                                         "**iRefreshCrcFile",
                                         "Save Error " + (app / "Data.dat"),
                                         "  --iRefreshCrcFile",
                                         "**iRefreshCrcFile"};
  EXPECT_EQ(OwnLines(LogTexts(app, "~Quenby.txt")), want);
}

// ---------------------------------------------------------------- through the library

class CrcCodes : public ::testing::Test {
 protected:
  // Writes no Syscfg.ini, so the integrity gate is on unless a test switches it off before it
  // loads the library.
  void SetUp() override { Install(app); }
  static void Install(const TempDir& dir) {
    dir.Write("a.txt", "installed a");
    dir.Write("b.txt", "installed b");
  }
  // `name` in `dir` with a list that matches the installed files.
  void PackMatching(const TempDir& dir, const std::string& name = "ZmData1.dat") {
    // The digests are taken from the files as they are at this moment, so a test has to pack first
    // and tamper afterwards; the other way round the list would match the changed file.
    const std::string listText = "[FileList]\r\na.txt=" + GetFileCrcHex(dir / "a.txt") +
                                 "\r\nb.txt=" + GetFileCrcHex(dir / "b.txt") + "\r\n";
    PackArchive(src, dir / name, {{"%AppPath%a.txt", "a"}, {"%AppPath%~Crc.Zm~", listText}});
  }
  TempDir app, src;
};

TEST_F(CrcCodes, GateRefusesChangedFilesUntilTheyAreRestored) {
  PackMatching(app);
  app.Write("b.txt", "tampered");
  test::LoadedLibrary lib(app.Path());
  std::string io = "keep";
  // A refused call returns -5007 and leaves `io` alone, so a caller must look at the status before
  // using the text.
  EXPECT_EQ(lib.Call(11, "abc", io), -5007);
  EXPECT_EQ(io, "keep");
  EXPECT_EQ(lib.Call(7, "", io), -5007);  // refused before the unknown code is looked at
  // The gate checks again after a refusal: restoring the file is enough, without loading the
  // library anew.
  app.Write("b.txt", "installed b");
  EXPECT_EQ(lib.Call(11, "abc", io), 0);
  EXPECT_EQ(io, "3B893697");
  app.Write("b.txt", "tampered again");  // once passed, the gate stays open
  EXPECT_EQ(lib.Call(11, "abc", io), 0);
  // The open gate doesn't blind the explicit check: code 2 still reads the files and counts the
  // changed one.
  EXPECT_EQ(lib.Call(2, app.Path(), "ZmData1.dat"), 1);
}

TEST_F(CrcCodes, GateNeedsTheArchiveUnlessSwitchedOff) {
  {
    // The inner block ends this library's life before Syscfg.ini is written, so the second one
    // starts with the new setting. -5006 stands for a missing archive, -5007 for files that don't
    // match.
    test::LoadedLibrary lib(app.Path());
    EXPECT_EQ(lib.Call(11, "abc"), -5006);
  }
  app.Write("Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  PackMatching(app);
  app.Write("b.txt", "tampered");
  test::LoadedLibrary lib(app.Path());
  // With CheckCrc=0 the changed b.txt is let through as well, not just a missing archive.
  EXPECT_EQ(lib.Call(11, "abc"), 0);
}

TEST_F(CrcCodes, GatePassesAnArchiveWithoutAList) {
  PackArchive(src, app / "ZmData1.dat", {{"%AppPath%a.txt", "a"}});
  test::LoadedLibrary lib(app.Path());
  // The check itself answers -1 for an archive without a list, but the gate refuses only when a
  // list exists and files differ from it.
  EXPECT_EQ(lib.Call(11, "abc"), 0);
}

TEST_F(CrcCodes, Code100NamesTheArchiveTheGateChecks) {
  PackMatching(app, "Other.dat");  // and no ZmData1.dat
  test::LoadedLibrary lib(app.Path());
  // Code 100 has to work before the gate has passed: there is no ZmData1.dat here, so any call
  // held to the default archive would get -5006.
  EXPECT_EQ(lib.Call(100, "", "Other.dat"), 0);
  EXPECT_EQ(lib.Call(11, "abc"), 0);

  TempDir second;
  Install(second);
  PackMatching(second);
  second.Write("b.txt", "tampered");
  PackArchive(src, second / "Clean.dat", {{"%AppPath%a.txt", "a"}});
  test::LoadedLibrary other(second.Path());
  EXPECT_EQ(other.Call(11, "abc"), -5007);
  // A new name also takes effect after a refusal. Clean.dat has no list, so the gate then opens
  // although b.txt is still changed.
  EXPECT_EQ(other.Call(100, "", "Clean.dat"), 0);
  EXPECT_EQ(other.Call(11, "abc"), 0);
}

TEST_F(CrcCodes, CheckAndRefreshCodes) {
  // The gate has to be off, since the stale list packed next would make it refuse the very call
  // that refreshes it.
  app.Write("Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  PackArchive(src, app / "ZmData1.dat", {{"%AppPath%~Crc.Zm~", "[FileList]\r\na.txt=\r\nb.txt=\r\n"}});
  test::LoadedLibrary lib(app.Path());
  // Both listed digests are empty while both files have content, so each counts as a mismatch.
  EXPECT_EQ(lib.Call(2, app.Path(), "ZmData1.dat"), 2);
  EXPECT_FALSE(os::FileExists(app / "~ZmData1.log"));  // logging is off, the log not forced
  // The refresh takes the archive's full path in the second argument, whereas code 2 takes the
  // folder and the name separately.
  EXPECT_EQ(lib.Call(20, "", app / "ZmData1.dat"), 0);
  EXPECT_EQ(lib.Call(2, app.Path(), "ZmData1.dat"), 0);
  // Kept before a.txt changes, because the mismatch log must show the digest from the list ahead
  // of the new one.
  const std::string recorded = GetFileCrcHex(app / "a.txt");
  app.Write("a.txt", "changed");
  // Code 4 makes the same check from a single full path and, like code 2, doesn't force the log;
  // code 8 takes folder and name and writes it even with logging off.
  EXPECT_EQ(lib.Call(4, app / "ZmData1.dat"), 1);
  EXPECT_FALSE(os::FileExists(app / "~ZmData1.log"));
  EXPECT_EQ(lib.Call(8, app.Path(), "ZmData1.dat"), 1);
  EXPECT_EQ(app.Read("~ZmData1.log"), "a.txt=!" + recorded + "," + GetFileCrcHex(app / "a.txt") + "\r\n");
  EXPECT_EQ(lib.Call(20, "", app / "missing.dat"), -1);
}

}  // namespace
}  // namespace qb

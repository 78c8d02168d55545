// Archived texts: the index (code 23), one item as text (code 21) and the two lookups
// (codes 15 and 16), on archives made by the packer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "archive/archived_text.h"
#include "archive/datafile.h"
#include "archive/filetime.h"
#include "archive/format.h"
#include "archive/pack.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/strings.h"
#include "services/zmpub.h"
#include "support/archive_fixture.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using test::PackArchive;
using test::PackEntry;
using test::TempDir;

// The texts of the log lines, without their time stamps (elapsed times are switched off).
std::vector<std::string> LogTexts(const TempDir& dir, const std::string& name) {
  std::vector<std::string> texts;
  // A log that was never written counts as empty, so a test can expect silence without the file
  // being there.
  if (!os::FileExists(dir / name)) return texts;
  // The first 24 characters of a line are its time stamp; a shorter line makes substr throw and
  // fails the test.
  for (const std::string& line : SplitLines(dir.Read(name))) texts.push_back(line.substr(24));
  return texts;
}

// Gives each test an application folder of its own with both logs switched on. The application
// folder, the public object and the data file name are global state, so SetUp sets them and
// TearDown puts them back, or one test would change the next.
class ArchivedText : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops an object left from before, ahead of the new folder and settings; GetPubObj below is
    // called once the files are in place.
    FreePubObj();
    SetAppFolder(app.Path());
    app.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n");
    app.Write("Quenby", "");   // the default log is on
    app.Write("Quenby1", "");  // and so is the archive log
    GetPubObj(nullptr, false)->SetAppName("Quenby");
    DataFileName() = "ZmData1.dat";
  }
  void TearDown() override {
    FreePubObj();
    SetAppFolder("");
    DataFileName() = "ZmData1.dat";
  }
  // Packs the entries into the application folder, using src for the source files, and returns the
  // full path of the archive. The logs are deleted afterwards, so a test that compares whole logs
  // must do its packing before the calls it checks.
  std::string Pack(const std::string& name, const std::vector<PackEntry>& entries) {
    PackArchive(src, app / name, entries);
    ClearLogs();
    return app / name;
  }
  // Packing logs too; the tests look only at what comes after it.
  void ClearLogs() {
    os::DeleteFile(app / "~Quenby.txt");
    os::DeleteFile(app / "~Quenby1.txt");
  }

  TempDir app, src;
};

// One line's fields as the index shows them, from the archive's own bytes.
struct Expected {
  std::string name, time;
  int64_t length, position, start;
};

// Works out the expected index fields without the index code. `names` and `sources` hold one
// element per file item, in archive order.
std::vector<Expected> FromBytes(const std::string& archive, const std::vector<std::string>& names,
                                const std::vector<std::string>& sources) {
  std::vector<Expected> out;
  size_t file = 0;
  for (const test::StoredItem& item : test::ReadStoredArchive(archive).Items) {
    // Items of other types are skipped without advancing `file`, which keeps names and sources in
    // step with the file items.
    if (item.Type != kItemFile) continue;
    const TItemHead head = ParseItemHead(item.Bytes);
    // An item is a 12-byte head, a description of FSubSize bytes and then the data, and FNextPos
    // counts from the start of the item. With Start 100, FSubSize 50 and FNextPos 200, the data
    // begins at 162, is 138 bytes long and ends at 300, where the next item starts.
    const int64_t position = item.Start + 12 + head.FSubSize;
    out.push_back({names[file], DateTimeToText(GetFileDateTime(sources[file], 1)),
                   item.Start + head.FNextPos - position, position, item.Start});
    ++file;
  }
  return out;
}

TEST_F(ArchivedText, IndexLinesHoldTheFiveFieldsWithAnySeparator) {
  const std::string arc = Pack("a.dat", {{"%AppPath%\\one.txt", "first"},
                                         {"%AppPath%\\two.bin", std::string(5000, 'x')},
                                         {"%AppPath%\\empty.txt", ""}});
  const auto expected = FromBytes(test::ReadFileBytes(arc), {"one.txt", "two.bin", "empty.txt"},
                                  {src / "src-0.bin", src / "src-1.bin", src / "src-2.bin"});
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[2].length, 0);  // an empty file has no data block
  // The empty separator is a real case: the five fields then stand side by side with nothing
  // between them.
  for (const std::string sep : {"||", "", ";", "<->"}) {
    SCOPED_TRACE("separator '" + sep + "'");
    std::string want;
    for (const Expected& e : expected)
      want += e.name + sep + e.time + sep + std::to_string(e.length) + sep + std::to_string(e.position) +
              sep + std::to_string(e.start) + "\r\n";
    // The old content shows that the index replaces the output and is not appended to it.
    std::string index = "old";
    EXPECT_EQ(GetArchiveIndex(arc, sep, index), 0);
    EXPECT_EQ(index, want);
  }
}

// The token goes wherever it stands and in any case, and one backslash is dropped from the front
// of what is left: "%AppPath%%APPPATH%\c.txt" becomes "\c.txt" and then "c.txt". Other tokens such
// as %windir% stay.
TEST_F(ArchivedText, IndexNamesLoseEveryAppPathTokenAndOneLeadingBackslash) {
  struct Case {
    const char* archived;
    const char* listed;
  } cases[] = {
      {"%AppPath%\\a.txt", "a.txt"},          {"%apppath%b.txt", "b.txt"},
      {"%AppPath%%APPPATH%\\c.txt", "c.txt"}, {"\\\\d.txt", "\\d.txt"},
      {"sub\\e.txt", "sub\\e.txt"},           {"%AppPath%\\sub\\f.txt", "sub\\f.txt"},
      {"%windir%\\g.dll", "%windir%\\g.dll"}, {"x%AppPath%y.txt", "xy.txt"},
  };
  std::vector<PackEntry> entries;
  for (const Case& c : cases) entries.push_back({c.archived, c.listed});
  const std::string arc = Pack("names.dat", entries);
  std::string index;
  ASSERT_EQ(GetArchiveIndex(arc, "|", index), 0);
  const std::vector<std::string> lines = SplitLines(index);
  // Must be an ASSERT: the loop below uses the line number as an index into `cases`.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].substr(0, lines[i].find('|')), cases[i].listed) << cases[i].archived;
}

TEST_F(ArchivedText, SurplusItemCountFromBlankAndCommentLinesAddsNothing) {
  std::string list = test::PackList(src, {{"%AppPath%a.txt", "A"}, {"%AppPath%b.txt", "B"}});
  list = "\r\n// a comment\r\n" + list + "\r\n   \r\n// another\r\n";
  ASSERT_EQ(iZipFileS(list, app / "surplus.dat"), 0);
  ClearLogs();
  const TArchiveHead head = ParseArchiveHead(test::ReadFileBytes(app / "surplus.dat"));
  // The count in the head is higher than the two files packed, so a reader may take it as an upper
  // limit but not as the number of index lines.
  EXPECT_GT(head.FItemNum, 2);
  std::string index;
  ASSERT_EQ(GetArchiveIndex(app / "surplus.dat", "||", index), 0);
  EXPECT_EQ(SplitLines(index).size(), 2u);
  std::string text;
  EXPECT_EQ(ReadArchivedText(app / "surplus.dat", "b.txt", text), 0);
  EXPECT_EQ(text, "B");
}

TEST_F(ArchivedText, ArchiveWithoutFileItemsHasAnEmptyIndex) {
  ASSERT_EQ(iZipFileS("", app / "none.dat"), 0);
  std::string index = "old";
  EXPECT_EQ(GetArchiveIndex(app / "none.dat", "||", index), 0);
  EXPECT_EQ(index, "");
  // The two calls differ here: the index of an archive without files is written as empty, while a
  // text that is not found leaves the output as it was, and both return 0.
  std::string text = "kept";
  EXPECT_EQ(ReadArchivedText(app / "none.dat", "a", text), 0);
  EXPECT_EQ(text, "kept");
}

TEST_F(ArchivedText, MissingFilesAndNonArchivesLeaveTheOutputAlone) {
  app.Write("plain.dat", std::string(100, 'z'));
  // The ".exe" form: a program with the archive behind it and the header at its end.
  Pack("inner.dat", {{"%AppPath%a.txt", "A"}});
  const std::string inner = test::ReadFileBytes(app / "inner.dat");
  const std::string program = "MZ" + std::string(510, '\x90');
  TArchiveHead head = ParseArchiveHead(inner);
  // The items now follow the 512 bytes of the program, so the first item position moves there. The
  // head itself is written last; result 4 below shows that these two functions do not accept an
  // archive in this form.
  head.FFirstItemPos = static_cast<int32_t>(program.size());
  app.Write("setup.exe", program + inner.substr(kArchiveHeadSize) + SerializeArchiveHead(head));

  struct Case {
    std::string file;
    int result;
  } cases[] = {{app / "missing.dat", -1}, {app / "plain.dat", 4}, {app / "setup.exe", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string index = "kept", text = "kept";
    EXPECT_EQ(GetArchiveIndex(c.file, "||", index), c.result);
    EXPECT_EQ(ReadArchivedText(c.file, "a.txt", text), c.result);
    EXPECT_EQ(index, "kept");
    EXPECT_EQ(text, "kept");
  }
  const auto log = LogTexts(app, "~Quenby.txt");
  // Two entries, one from each of the two calls; the text says that the file does not exist.
  EXPECT_EQ(std::count(log.begin(), log.end(), (app / "missing.dat") + "不存在！"), 2);
}

TEST_F(ArchivedText, IdentifierWithTrailingBlanksMatchesAndLowerCaseDoesNot) {
  Pack("base.dat", {{"%AppPath%a.txt", "A"}});
  std::string bytes = test::ReadFileBytes(app / "base.dat");
  // Blanks out the last two characters of the eight-character identifier.
  bytes.replace(6, 2, "  ");
  app.Write("blanks.dat", bytes);
  // The blanks from the step before stay, so this file differs from the accepted one in letter
  // case alone.
  bytes.replace(0, 6, "zmintl");
  app.Write("lower.dat", bytes);
  std::string text;
  EXPECT_EQ(ReadArchivedText(app / "blanks.dat", "a.txt", text), 0);
  EXPECT_EQ(text, "A");
  EXPECT_EQ(ReadArchivedText(app / "lower.dat", "a.txt", text), 4);
}

// The name is searched for in the whole index line, and a later hit replaces an earlier one.
// "a.txt" is in three lines, the last being "ba.txt.old", so that item's content comes back. A
// caller who wants one certain file must pass a text that no later line contains.
TEST_F(ArchivedText, TheLastLineContainingTheNameWins) {
  const std::string arc = Pack("pick.dat", {{"%AppPath%a.txt", "first a"},
                                            {"%AppPath%sub\\a.txt", "second a"},
                                            {"%AppPath%b.txt", "b"},
                                            {"%AppPath%ba.txt.old", "later, longer name"}});
  struct Case {
    const char* item;
    const char* content;
  } cases[] = {
      {"a.txt", "later, longer name"},  // a plain substring test over the whole line
      {"sub\\a.txt", "second a"},
      {"b.txt", "b"},
      {"||", "later, longer name"},  // the separator is in every line
      {"A.TXT", "kept"},             // case-sensitive
      {"", "kept"},                  // an empty name is in no line
      {"c.txt", "kept"},
  };
  for (const Case& c : cases) {
    std::string text = "kept";
    // The result is 0 with or without a hit, so the untouched "kept" is the sign that no line
    // matched.
    EXPECT_EQ(ReadArchivedText(arc, c.item, text), 0) << c.item;
    EXPECT_EQ(text, c.content) << c.item;
  }
}

TEST_F(ArchivedText, ContentComesBackWholeWithZeroBytesAndEmptyItems) {
  // A fixed seed gives the same bytes on every run. More than a quarter of them are zero, so code
  // that stops at a zero byte would cut the content short.
  std::mt19937 gen(7);
  std::string binary(300000, '\0');
  for (char& c : binary) c = static_cast<char>(gen() % 4 == 0 ? 0 : gen());
  // The explicit length is needed: built from the bare literal, the string would end at its first
  // zero.
  const std::string arc = Pack("bin.dat", {{"%AppPath%zero.bin", std::string("a\0b\0", 4)},
                                           {"%AppPath%big.bin", binary},
                                           {"%AppPath%empty.txt", ""}});
  std::string text;
  ASSERT_EQ(ReadArchivedText(arc, "zero.bin", text), 0);
  EXPECT_EQ(text, std::string("a\0b\0", 4));
  ASSERT_EQ(ReadArchivedText(arc, "big.bin", text), 0);
  EXPECT_EQ(text, binary);
  // An empty item that is found clears the output, unlike a name that is not found, which leaves
  // it alone.
  text = "kept";
  ASSERT_EQ(ReadArchivedText(arc, "empty.txt", text), 0);
  EXPECT_EQ(text, "");
}

TEST_F(ArchivedText, DamagedArchivesRaiseAndTheLogIsSwitchedBack) {
  const std::string arc = Pack("ok.dat", {{"%AppPath%a.txt", "aaaa aaaa aaaa"}, {"%AppPath%b.txt", "bbbb"}});
  const std::string bytes = test::ReadFileBytes(arc);
  const test::StoredArchive raw = test::ReadStoredArchive(bytes);
  // Two files make three stored items: Items[1] is a.txt and Items[2] is b.txt, which the damage
  // below relies on.
  ASSERT_EQ(raw.Items.size(), 3u);
  const test::StoredItem& last = raw.Items[2];
  const TItemHead lastHead = ParseItemHead(last.Bytes);

  app.Write("short.dat", bytes.substr(0, 30));
  // Cut inside the last item's description: the index cannot be built.
  app.Write("cut-desc.dat", bytes.substr(0, last.Start + 12 + lastHead.FSubSize / 2));
  // Cut inside the last item's data: the walk sees the item run past the end.
  app.Write("cut-data.dat", bytes.substr(0, bytes.size() - 2));
  // An item length that points backwards.
  std::string backwards = bytes;
  TItemHead bad = lastHead;
  // Following this offset would lead to 100 bytes before the item itself, so a walk that trusted
  // it could go round without end.
  bad.FNextPos = -100;
  backwards.replace(last.Start, 12, SerializeItemHead(bad));
  app.Write("backwards.dat", backwards);
  // Flipped bytes in the first item's data block.
  std::string flipped = bytes;
  // XOR with a value other than zero is sure to change the byte. It lies six bytes before the end
  // of a.txt's item, and the item heads stay intact.
  flipped[raw.Items[1].Start + raw.Items[1].Bytes.size() - 6] ^= 0x55;
  app.Write("flipped.dat", flipped);

  std::string text;
  EXPECT_THROW(ReadArchivedText(app / "short.dat", "a.txt", text), QbError);
  EXPECT_THROW(ReadArchivedText(app / "cut-desc.dat", "a.txt", text), QbError);
  EXPECT_THROW(ReadArchivedText(app / "backwards.dat", "a.txt", text), QbError);
  EXPECT_THROW(ReadArchivedText(app / "flipped.dat", "a.txt", text), QbError);
  // The data of a.txt is whole in this archive and the cut is in b.txt, yet reading a.txt throws:
  // a damaged item makes the others unreadable too.
  EXPECT_THROW(ReadArchivedText(app / "cut-data.dat", "a.txt", text), QbError);
  std::string index = "kept";
  EXPECT_THROW(GetArchiveIndex(app / "cut-data.dat", "||", index), QbError);
  // The exception leaves the caller's index as it was, with no partial list in it.
  EXPECT_EQ(index, "kept");
  // The log name must be switched back on the way out of an exception too, or later entries would
  // go to the wrong log.
  EXPECT_EQ(GetPubObj()->LogName(), "~Quenby");
  EXPECT_TRUE(LogTexts(app, "~Quenby1.txt").empty());  // nothing is logged while switched
}

TEST_F(ArchivedText, HugeItemCountEndsAtTheEndOfTheFile) {
  Pack("base.dat", {{"%AppPath%a.txt", "A"}});
  std::string bytes = test::ReadFileBytes(app / "base.dat");
  TArchiveHead head = ParseArchiveHead(bytes);
  // The largest 32-bit signed count. The walk has to stop where the file ends, after the one file
  // item, and treat that as a normal end with result 0.
  head.FItemNum = 0x7FFFFFFF;
  // The new head has the same size as the old one, so the offsets of the items stay right.
  bytes.replace(0, kArchiveHeadSize, SerializeArchiveHead(head));
  app.Write("huge.dat", bytes);
  std::string index;
  ASSERT_EQ(GetArchiveIndex(app / "huge.dat", "||", index), 0);
  EXPECT_EQ(SplitLines(index).size(), 1u);
}

// A time no calendar can show costs its own line nothing but the time text, which becomes
// the number, and costs the other items nothing.
TEST_F(ArchivedText, UnreadableFileTimesShowAsNumbersAndTheOtherItemsStayReadable) {
  const struct {
    const char* name;
    double time;
  } items[] = {{"nan.txt", std::nan("")},          {"inf.txt", HUGE_VAL},
               {"negative.txt", -HUGE_VAL},        {"far.txt", 1e300},
               {"before-year-one.txt", -700000.0}, {"ok.txt", 44000.5}};
  // Built by hand, because the times wanted here are not ones a source file could give the packer.
  std::string bytes = test::MakeHead(static_cast<int32_t>(std::size(items)), 0);
  for (const auto& item : items)
    bytes += test::MakeItem(
        1, test::MakeBlock(test::FileInfoBytes("11", std::string("%AppPath%") + item.name, item.time)),
        test::MakeBlock(std::string("Key=") + item.name));
  // The name matters: FunGetScanErr at the end of the test takes no archive path and reads the
  // file DataFileName() names.
  app.Write("ZmData1.dat", bytes);

  std::string index;
  ASSERT_EQ(GetArchiveIndex(app / "ZmData1.dat", "||", index), 0);
  const std::vector<std::string> lines = SplitLines(index);
  ASSERT_EQ(lines.size(), std::size(items));
  for (size_t i = 0; i < lines.size(); ++i) {
    const double time = items[i].time;
    // The last item has a time that can be shown; the others appear as std::to_string writes them,
    // for example "-700000.000000" for -700000.0.
    const std::string shown = i + 1 == lines.size() ? DateTimeToText(time) : std::to_string(time);
    // rfind with position 0 tests whether the line starts with the text, so name and time are
    // checked while length and positions are left open.
    EXPECT_EQ(lines[i].rfind(std::string(items[i].name) + "||" + shown + "||", 0), 0u) << lines[i];
    std::string text;
    ASSERT_EQ(ReadArchivedText(app / "ZmData1.dat", items[i].name, text), 0);
    EXPECT_EQ(text, std::string("Key=") + items[i].name);
  }
  std::string value;
  EXPECT_EQ(FunGetScanErr("ok.txt", "Key", value), 0);
  EXPECT_EQ(value, "ok.txt");
}

// ---------------------------------------------------------------- lookups

const char kScanErr[] =
    "E01=Paper jam\r\n"
    "e02 =blank before the sign\r\n"
    "E03=   \r\n"
    "E04=  trimmed value \t\n"
    "no sign here\r"
    "E01=second definition\r\n"
    "E05=a=b\r\n";

// Holds one trap for each case in TxtInfoValues: a key before any section, a blank before the
// sign, a value with blanks around it, names starting with ';', a line without a sign, an empty
// value and a section that comes twice.
const char kDevice[] =
    "KEY0=before any section\r\n"
    "[device]\r\n"
    "port = 1\r\n"
    "name=  Scanner A \r\n"
    ";comment=x\r\n"
    ";\r\n"
    "Empty=\r\n"
    "[Other]\r\n"
    "late=1\r\n"
    "[DEVICE]\r\n"
    "repeat=2\r\n";

// Adds the archive that the lookups read under the default data file name. Blank.txt is there but
// empty, for the case where an item exists and gives no text.
class Lookups : public ArchivedText {
 protected:
  void SetUp() override {
    // Comes first, since Pack writes into the folder and clears the logs that the base class sets
    // up.
    ArchivedText::SetUp();
    Pack("ZmData1.dat",
         {{"%AppPath%ScanErr.txt", kScanErr}, {"%AppPath%Device.ini", kDevice}, {"%AppPath%Blank.txt", ""}});
  }
};

// Keys match in any letter case and the first definition wins, so "e01" gives "Paper jam". The
// line is split at its first '=', and the key keeps its blanks: "e02 " is found and "E02" is not.
// The value is trimmed, and one that is empty after that counts as missing. The text mixes the
// line ends \r\n, \n and \r on purpose.
TEST_F(Lookups, ScanErrValues) {
  struct Case {
    const char* key;
    int result;
    const char* value;
  } cases[] = {
      {"E01", 0, "Paper jam"},  {"e01", 0, "Paper jam"},
      {"E02", -2, ""},          {"e02 ", 0, "blank before the sign"},
      {"E03", -2, ""},          {"E04", 0, "trimmed value"},
      {"E05", 0, "a=b"},        {"E99", -2, ""},
      {"no sign here", -2, ""},
  };
  for (const Case& c : cases) {
    // A key that is not found clears the value here, whereas FunGetTxtInfo leaves it as it was.
    std::string value = "prev";
    EXPECT_EQ(FunGetScanErr("ScanErr.txt", c.key, value), c.result) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
}

// Section and key must arrive in capitals: "DEVICE" finds [device], but "device" finds nothing.
// The search covers the first section of that name up to the next header. Result -2 has two forms:
// a key that is missing leaves "prev" in place, while a key with an empty value clears it.
TEST_F(Lookups, TxtInfoValues) {
  struct Case {
    const char* section;
    const char* key;
    int result;
    const char* value;
  } cases[] = {
      {"DEVICE", "NAME", 0, "Scanner A"}, {"DEVICE", ";COMMENT", 0, "x"},
      {"DEVICE", "PORT", -2, "prev"},    // "port " is another name
      {"DEVICE", "KEY0", -2, "prev"},    // before any section
      {"DEVICE", "LATE", -2, "prev"},    // after the next header
      {"DEVICE", "REPEAT", -2, "prev"},  // in a later repetition of the section
      {"DEVICE", "EMPTY", -2, ""},        {"OTHER", "LATE", 0, "1"},
      {"MISSING", "NAME", -2, "prev"},    {"device", "NAME", -2, "prev"},  // the entry point passes capitals
  };
  for (const Case& c : cases) {
    std::string value = "prev";
    EXPECT_EQ(FunGetTxtInfo("Device.ini", c.section, c.key, value), c.result) << c.section << "/" << c.key;
    EXPECT_EQ(value, c.value) << c.section << "/" << c.key;
  }
}

TEST_F(Lookups, UnreadableMissingAndEmptyTextsGiveMinusOne) {
  std::string value = "prev";
  EXPECT_EQ(FunGetScanErr("Nothing.txt", "E01", value), -1);
  EXPECT_EQ(FunGetScanErr("Blank.txt", "E01", value), -1);
  EXPECT_EQ(FunGetTxtInfo("Blank.txt", "DEVICE", "NAME", value), -1);
  EXPECT_EQ(value, "prev");

  // DataFileName() returns a reference, so this changes the global name for the calls below;
  // TearDown sets it back.
  DataFileName() = "Other.dat";  // missing
  EXPECT_EQ(FunGetScanErr("ScanErr.txt", "E01", value), -1);
  app.Write("Other.dat", std::string(100, 'n'));  // no archive
  EXPECT_EQ(FunGetTxtInfo("Device.ini", "DEVICE", "NAME", value), -1);
  EXPECT_EQ(value, "prev");

  // A missing or empty item adds nothing after the opening "**" line. An archive that cannot be
  // read adds a line saying that the item cannot be parsed, and a missing archive also one saying
  // that the file does not exist. None of these calls writes the closing "--" line.
  const std::vector<std::string> want = {"**FunGetScanErr",
                                         "**FunGetScanErr",
                                         "**FunGetTxtInfo",
                                         "**FunGetScanErr",
                                         app.Path() + "Other.dat不存在！",
                                         "FunGetScanErr-不能解析:ScanErr.txt",
                                         "**FunGetTxtInfo",
                                         "FunGetTxtInfo-不能解析:Device.ini"};
  EXPECT_EQ(LogTexts(app, "~Quenby.txt"), want);
}

TEST_F(Lookups, FoundAndMissingKeysCloseTheirLogEntry) {
  std::string value;
  EXPECT_EQ(FunGetScanErr("ScanErr.txt", "E01", value), 0);
  EXPECT_EQ(FunGetTxtInfo("Device.ini", "DEVICE", "PORT", value), -2);
  // The closing line is written for result 0 and for -2 alike, so it tells that the text was read
  // and not that the key was found.
  const std::vector<std::string> want = {"**FunGetScanErr", "  --FunGetScanErr", "**FunGetTxtInfo",
                                         "  --FunGetTxtInfo"};
  EXPECT_EQ(LogTexts(app, "~Quenby.txt"), want);
}

// ---------------------------------------------------------------- through the library

TEST(ArchivedTextCodes, ThroughTheLoadedLibrary) {
  TempDir app, src;
  // No CRC list in the archive: the gate passes.
  PackArchive(src, app / "ZmData1.dat",
              {{"%AppPath%ScanErr.txt", kScanErr},
               {"%AppPath%Device.ini", kDevice},
               {"%AppPath%zero.bin", std::string("ab\0cd", 5)}});
  // The copy is loaded from the folder that holds ZmData1.dat. Codes 15 and 16 pass just an item
  // name, so the library has to find the archive there by itself.
  test::LoadedLibrary lib(app.Path());
  std::string io = "E04";
  EXPECT_EQ(lib.Call(15, "ScanErr.txt", io), 0);
  EXPECT_EQ(io, "trimmed value");
  io = "E99";
  // The -2 of the inner function does not reach the host: the call returns 0, and the empty text
  // is the sign of a missing key.
  EXPECT_EQ(lib.Call(15, "ScanErr.txt", io), 0);
  EXPECT_EQ(io, "");
  // Section and key travel in one text, parted by a line break. Small letters work here because
  // the library turns them into capitals before the lookup.
  io = "device\r\nname";
  EXPECT_EQ(lib.Call(16, "Device.ini", io), 0);
  EXPECT_EQ(io, "Scanner A");
  io = "zero.bin";
  EXPECT_EQ(lib.Call(21, app / "ZmData1.dat", io), 0);
  EXPECT_EQ(io, "ab");  // the host's buffer ends at the first zero
  io = "missing";
  EXPECT_EQ(lib.Call(21, app / "ZmData1.dat", io), 0);
  // For a name in no line the host gets an empty text and not its own input back, although
  // ReadArchivedText leaves its output alone.
  EXPECT_EQ(io, "");
  io = "^";
  EXPECT_EQ(lib.Call(23, app / "ZmData1.dat", io), 0);
  const std::vector<std::string> lines = SplitLines(io);
  ASSERT_EQ(lines.size(), 3u);
  // Twelve characters: the eleven of "ScanErr.txt" and the separator the host passed in.
  EXPECT_EQ(lines[0].substr(0, 12), "ScanErr.txt^");
  io = "||";
  // GetArchiveIndex gives -1 for a missing file, but through the library the result is 0 with an
  // empty text.
  EXPECT_EQ(lib.Call(23, app / "nothing.dat", io), 0);
  EXPECT_EQ(io, "");
}

}  // namespace
}  // namespace qb

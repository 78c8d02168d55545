// Packing: archives built from lists, INI sections and folders, read back with zlib's own
// uncompress; list-line forms, errors that leave the target alone, atomic placement and
// the format's limits.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "archive/archive_writer.h"
#include "archive/filetime.h"
#include "archive/pack.h"
#include "archive/reader.h"
#include "base/datetime.h"
#include "base/error.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/links.h"
#include "support/os_kind.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

// Fixture for packing tests: `src` holds what is packed, `out` receives the archives, and `tmp` is
// where packing builds its temporary file. The folders are declared before `pub` because members
// are built in declaration order and `pub` is given the paths of two of them. Destruction runs the
// other way, so `pub` goes while its folders still exist.
class PackTest : public ::testing::Test {
 protected:
  PackTest() : pub(app.Path(), tmp.Path()) {}
  // Runs even when an ASSERT ended the test early, so a fault that was armed but not reached
  // cannot fail a write or a move in the next test.
  void TearDown() override { os::fault::DisarmAll(); }

  // Packs `list` into a fresh target and decodes it; the header comes back in `head`.
  std::vector<RawItem> Pack(const std::string& list, std::string& head) {
    // The same name serves each call, so a test that packs in a loop replaces its previous archive
    // and decodes the one just written.
    const std::string target = out / "t.dat";
    EXPECT_EQ(iZipFileS(list, target), 0);
    const std::string bytes = ReadFileBytes(target);
    head = bytes.substr(0, std::min<size_t>(44, bytes.size()));
    return DecodeArchive(bytes);
  }
  std::vector<RawItem> Pack(const std::string& list) {
    std::string head;
    return Pack(list, head);
  }

  TempDir app, tmp, src, out;
  PubSetup pub;
};

// A file's description is a fixed record of 344 bytes: flag at 0 (16 bytes), name at 16 (256), a
// double with the file time at 272 (8), and 64 zero bytes from 280. 16 + 256 + 8 + 64 = 344. Flag
// and Name read the first two fields, and apply to file items, since pack information is laid out
// differently.
std::string Flag(const RawItem& item) { return GetField(item.Description, 0, 16); }
std::string Name(const RawItem& item) { return GetField(item.Description, 16, 256); }

// Checks the format against literal offsets instead of the packer's own structures, so a change
// that moves a field fails here even if packer and reader still agree with each other.
TEST_F(PackTest, ByteLayoutFieldByField) {
  src.Write("a.txt", "alpha alpha alpha");
  src.Write("empty.bin", "");
  // Three full chunks and one byte more, so the source takes several reads and the last one is
  // nearly empty.
  const std::string big = SampleBytes(kIoChunkSize * 3 + 1);
  src.Write("big.bin", big);
  // Five lines of which three name files: the blank line and the comment yield no item, and the
  // last line has no line end, so a list need not finish with one.
  const std::string list = "1 01 " + (src / "a.txt") + "^%AppPath%a.txt^\r\n" +
                           "\r\n"
                           "// a comment\r\n"
                           "1 1011000000000011 " +
                           (src / "empty.bin") + "^%AppPath%sub\\empty.bin^\r\n" + "1 10 " +
                           (src / "big.bin") + "^%AppPath%big.bin^";
  // Packing stamps times that the test cannot know, so it brackets them between two clock
  // readings. The 1e-6 tolerance in the comparisons absorbs rounding between the clock and the
  // stored doubles.
  const TDateTime before = NowDateTime();
  std::string head;
  const std::vector<RawItem> items = Pack(list, head);
  const TDateTime after = NowDateTime();

  ASSERT_EQ(head.size(), 44u);
  EXPECT_EQ(head.substr(0, 8), std::string("ZmIntl\0\0", 8));
  EXPECT_EQ(GetLe32(head, 8), 1u);
  EXPECT_EQ(GetLe32(head, 12), 1u);
  EXPECT_EQ(GetLe32(head, 16), 44u);
  EXPECT_EQ(GetLe32(head, 20), 5u);  // every line of the list, blank and comment included
  EXPECT_EQ(GetLe32(head, 24), 1u);
  EXPECT_GE(GetF64(head, 28), before - 1e-6);
  EXPECT_LE(GetF64(head, 28), GetF64(head, 36));
  EXPECT_LE(GetF64(head, 36), after + 1e-6);

  // The pack information item comes first, so the files of the list start at index 1.
  ASSERT_EQ(items.size(), 4u);
  const RawItem& info = items[0];
  EXPECT_EQ(info.Position, 44);
  EXPECT_EQ(info.Type, 7);
  EXPECT_EQ(info.Version, 1);
  EXPECT_EQ(info.Keep1 + info.Keep2, 0);
  // NextPos is a distance from the item's own start, not an offset in the file. It covers 12 bytes
  // of item head and the description block; this item has no data block to add.
  EXPECT_EQ(info.NextPos, 12 + info.SubSize);
  // The fields checked below fill the record without a gap: 2 bytes, a double at 2, 65 zero bytes
  // at 10, then texts of 16, 256 and 512 bytes at 75, 91 and 347. 347 + 512 = 859.
  ASSERT_EQ(info.Description.size(), 859u);
  EXPECT_EQ(info.Description[0], '\0');
  EXPECT_EQ(info.Description[1], '\x02');
  EXPECT_GE(GetF64(info.Description, 2), before - 1e-6);
  EXPECT_LE(GetF64(info.Description, 2), after + 1e-6);
  EXPECT_EQ(info.Description.substr(10, 65), std::string(65, '\0'));
  EXPECT_EQ(GetField(info.Description, 75, 16), "1.0");
  EXPECT_EQ(GetField(info.Description, 91, 256), "Tessaron");
  const std::string exeFile = GetField(info.Description, 347, 512);
  // rfind with start 0 can match at the beginning alone, which makes this a prefix test. The
  // stored text begins with a blank before the path, and the rest of the path is left open because
  // the temporary name is not known here.
  EXPECT_EQ(exeFile.rfind(" " + tmp.Path(), 0), 0u) << exeFile;  // the temporary file packing wrote

  const struct {
    std::string flag, name, content, source;
  } files[] = {{"01", "%AppPath%a.txt", "alpha alpha alpha", "a.txt"},
               {"1011000000000011", "%AppPath%sub\\empty.bin", "", "empty.bin"},
               {"10", "%AppPath%big.bin", big, "big.bin"}};
  // Running offset of the next expected item. The first file item begins where the pack
  // information ends, and adding each NextPos in turn proves that the items lie back to back.
  int64_t position = 44 + info.NextPos;
  for (size_t i = 0; i < 3; ++i) {
    const RawItem& item = items[i + 1];
    SCOPED_TRACE(files[i].name);
    EXPECT_EQ(item.Position, position);
    EXPECT_EQ(item.Type, 1);
    EXPECT_EQ(item.Version, 1);
    EXPECT_EQ(item.Keep1 + item.Keep2, 0);
    EXPECT_EQ(item.NextPos, 12 + item.SubSize + item.DataBlockLength);
    ASSERT_EQ(item.Description.size(), 344u);
    EXPECT_EQ(Flag(item), files[i].flag);
    EXPECT_EQ(Name(item), files[i].name);
    // Tested before the comparison below, which would also hold if both sides were 0 because no
    // time could be read.
    EXPECT_NE(GetF64(item.Description, 272), 0.0);
    EXPECT_EQ(GetF64(item.Description, 272), GetFileDateTime(src / files[i].source, 1));
    EXPECT_EQ(item.Description.substr(280), std::string(64, '\0'));
    EXPECT_EQ(item.Data, files[i].content);
    // The data block's length word counts uncompressed bytes, so it must equal the source's size,
    // whatever DataBlockLength the compressed block takes.
    EXPECT_EQ(item.DataWord, files[i].content.size());
    position += item.NextPos;
  }
  EXPECT_EQ(items[2].DataBlockLength, 0);  // an empty file has an empty data block
}

TEST_F(PackTest, EmptyListGivesHeaderAndPackInformationOnly) {
  std::string head;
  std::vector<RawItem> items = Pack("", head);
  EXPECT_EQ(GetLe32(head, 20), 0u);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Type, 7);

  // Code 0 with a missing INI file and code 6 with an empty folder give the same.
  for (int code : {0, 6}) {
    // These are direct calls to the functions behind codes 0 and 6. Nothing has been written to
    // `src` in this test, so the INI file is missing and the folder is empty.
    const std::string target = out / "e.dat";
    EXPECT_EQ(code == 0 ? ZipFileList(src / "missing.ini", target) : ZipDirectory(src.Path(), target), 0);
    const std::string bytes = ReadFileBytes(target);
    EXPECT_EQ(GetLe32(bytes, 20), 0u) << code;
    items = DecodeArchive(bytes);
    ASSERT_EQ(items.size(), 1u) << code;
    EXPECT_EQ(items[0].Type, 7);
  }
}

TEST_F(PackTest, ListLineForms) {
  os::CreateDir(src / "dir with blanks");
  src.Write("dir with blanks/a b.txt", "blanks");
  src.Write("plain.txt", "plain");
  const std::string spaced = src / "dir with blanks/a b.txt";
  const std::string plain = src / "plain.txt";
  // "%AppPath%" has 9 characters, and 9 + 247 = 256 fills the name field exactly. Such a name
  // leaves no room for a terminating zero, so reading it back must stop at the field's width.
  const std::string name256 = "%AppPath%" + std::string(247, 'x');
  // A line reads type, flag, source path, then the archived name between two "^". The flag ends at
  // the first blank after it, which is why paths with blanks work. Without a closing "^" the name
  // is ignored and becomes %AppPath% plus the source's last component. A flag of 20 characters
  // keeps its first 16, and type 257 is kept as one byte: 257 - 256 = 1.
  const struct {
    const char* what;
    std::string line, flag, name, content;
  } cases[] = {
      {"blanks in path and name", "1 01 " + spaced + "^%AppPath%sub dir\\a b.txt^", "01",
       "%AppPath%sub dir\\a b.txt", "blanks"},
      {"empty flag", "1  " + plain + "^%AppPath%p.txt^", "", "%AppPath%p.txt", "plain"},
      {"no flag at all", "1 " + plain + "^%AppPath%p.txt^", "", "%AppPath%p.txt", "plain"},
      {"flag cut to 16", "1 10110000000000111111 " + plain + "^n^", "1011000000000011", "n", "plain"},
      {"flag and name that fill their fields", "1 1234567890123456 " + plain + "^" + name256 + "^",
       "1234567890123456", name256, "plain"},
      {"name cut to 256", "1 1 " + plain + "^" + name256 + "tail^", "1", name256, "plain"},
      {"missing archived name", "1 11 " + spaced + "^", "11", "%AppPath%a b.txt", "blanks"},
      {"empty archived name", "1 11 " + plain + "^^", "11", "%AppPath%plain.txt", "plain"},
      {"unterminated archived name", "1 11 " + plain + "^name", "11", "%AppPath%plain.txt", "plain"},
      {"surrounding blanks and tabs", " \t 1 11 " + plain + "^n^ \t", "11", "n", "plain"},
      {"type 257 is type 1", "257 11 " + plain + "^n^", "11", "n", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RawItem> items = Pack(c.line);
    // One item is the pack information, so the line under test is at index 1. ASSERT stops the
    // test before that index is used on a shorter list.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Flag(items[1]), c.flag);
    EXPECT_EQ(Name(items[1]), c.name);
    EXPECT_EQ(items[1].Data, c.content);
  }
}

// A line of a type other than 1 or 7 counts in the header but yields no item: three lines give a
// count of 3, yet the archive holds the pack information, the bare type 7 item and one file. The
// type 7 line's text is not stored, so its item is the 12-byte head alone.
TEST_F(PackTest, OtherItemTypesAndBareTypeSevenLines) {
  src.Write("f.txt", "f");
  std::string head;
  const std::vector<RawItem> items = Pack(
      "5 11 " + (src / "f.txt") + "^n^\r\n7 not pack information\r\n1 1 " + (src / "f.txt") + "^n^", head);
  EXPECT_EQ(GetLe32(head, 20), 3u);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].Type, 7);
  EXPECT_EQ(items[1].NextPos, 12);  // no blocks
  EXPECT_EQ(items[1].SubSize, 0);
  EXPECT_EQ(items[2].Type, 1);
}

TEST_F(PackTest, BadListsRaiseAndLeaveTheTargetUntouched) {
  src.Write("f.txt", "f");
  const std::string f = src / "f.txt";
  const std::string target = out / "t.dat";
  const std::string previous = "previous archive bytes";
  // A comment needs a blank after its marker, so "//" alone and "//x" are errors although "//
  // text" is accepted. The last case fails on its second line, when an item has already been
  // packed, and shows that a good start does not reach the target.
  const struct {
    const char* what;
    std::string list;
  } cases[] = {
      {"comment marker glued to a word", "//x 1 " + f + "^n^"},
      {"type not a number", "one 11 " + f + "^n^"},
      {"line without a blank", "1"},
      {"bare comment marker", "//"},
      {"file line without ^", "1 11 " + f},
      {"empty source path", "1 11 ^n^"},
      {"missing source file", "1 11 " + (src / "missing.txt") + "^n^"},
      {"source is a folder", "1 11 " + src.Path() + "^n^"},
      {"error after good items", "1 11 " + f + "^n^\r\n1 11 " + (src / "gone.txt") + "^n^"},
  };
  for (const auto& c : cases) {
    // Restored before each case, so that one case that damages the target does not make the
    // following ones fail as well.
    WriteFileBytes(target, previous);
    EXPECT_THROW(iZipFileS(c.list, target), QbError) << c.what;
    EXPECT_EQ(ReadFileBytes(target), previous) << c.what;
    EXPECT_TRUE(FolderEntries(tmp.Path()).empty()) << c.what << ": a partial archive was left behind";
  }
}

TEST_F(PackTest, SourceOpenForWritingElsewhereIsRefusedOnWindows) {
  if (!RunningOnWindows()) GTEST_SKIP() << "POSIX has no share modes";
  src.Write("busy.txt", "busy");
  // The writer itself shares everything, so a refusal can come only from the packer's own open,
  // which does not admit a writer. The handle has to stay open until the end of the test for that
  // conflict to exist.
  os::File writer;
  ASSERT_TRUE(
      writer.Open(src / "busy.txt", os::Access::Write, os::Share::ReadWrite, os::Disposition::OpenExisting));
  EXPECT_THROW(iZipFileS("1 11 " + (src / "busy.txt") + "^n^", out / "t.dat"), QbError);
  EXPECT_FALSE(os::FileExists(out / "t.dat"));
}

// A file rewritten in place with the same size while it is packed, its last-write time
// even set back (Linux lets the writer in), gives bytes of neither content: refused as a
// file whose size changed.
TEST_F(PackTest, FileRewrittenInPlaceWhileItIsPackedIsRefused) {
  if (RunningOnWindows()) GTEST_SKIP() << "the share mode keeps writers out while a file is packed";
  const std::string content = SampleBytes(3 * kIoChunkSize);
  // One thread and four, because the change must be noticed however the work on the chunks is
  // divided.
  for (unsigned threads : {1u, 4u}) {
    src.Write("f.bin", content);
    os::File file;
    os::FileStamp written;
    // The last-write time is taken before packing starts, so that the rewrite can put exactly this
    // value back. The handle is closed again to leave the packer and the rewrite with the file to
    // themselves.
    ASSERT_TRUE(
        file.Open(src / "f.bin", os::Access::Read, os::Share::ReadWrite, os::Disposition::OpenExisting));
    ASSERT_TRUE(file.Stamp(written));
    file.Close();
    // The rewrite's change time must fall on a later tick of the file system's clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool rewritten = false;
    ArchiveWriter writer(tmp / "new.dat");
    writer.WriteArchiveHead(44, 1, 1);
    try {
      // The callback runs while the item is being packed, which places the rewrite between reads
      // of the same file. An ASSERT inside it leaves the lambda alone, so a rewrite that fails
      // shows up as a test failure without stopping the packing.
      writer.WriteFileItemFromFile(
          "1", "%AppPath%f.bin", src / "f.bin",
          [&](int) {
            // The callback may run again for later progress; the rewrite is done at the first call
            // and not repeated.
            if (rewritten) return;
            rewritten = true;
            os::File rewrite;
            ASSERT_TRUE(rewrite.Open(src / "f.bin", os::Access::Write, os::Share::ReadWrite,
                                     os::Disposition::OpenExisting));
            // The reversed content has the same length but other bytes. With the last-write time
            // set back as well, neither size nor that time gives the rewrite away.
            ASSERT_TRUE(rewrite.Write(std::string(content.rbegin(), content.rend()).data(), content.size()));
            ASSERT_TRUE(rewrite.SetTimes(nullptr, nullptr, &written.LastWrite));
          },
          threads);
      ADD_FAILURE() << threads << " threads: no error";
    } catch (const QbError& e) {
      EXPECT_NE(std::string(e.what()).find("File changed while it was packed: " + src / "f.bin"),
                std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(rewritten) << threads;
  }
}

// The same with every line end an editor may save: CR LF, CR alone (a bare-CR list gave
// an empty archive on Linux), LF alone.
TEST_F(PackTest, IniFileListValuesInFileOrder) {
  src.Write("a.txt", "A");
  src.Write("b.txt", "B");
  // The keys are out of alphabetical order on purpose: zz has to come before aa in the archive.
  // The comment value counts as a line, so [FileList] gives a header count of 3 but two file
  // items, and the line in [Other] is neither counted nor packed.
  const std::string lines[] = {"[Other]",
                               "x=1 1 " + (src / "b.txt") + "^other^",
                               "[FileList]",
                               "zz=1 10 " + (src / "b.txt") + "^%AppPath%b.txt^",
                               "aa=1 01 " + (src / "a.txt") + "^%AppPath%a.txt^",
                               "comment=// not packed"};
  for (const std::string lineEnd : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(lineEnd == "\r" ? "CR" : lineEnd == "\n" ? "LF" : "CR LF");
    std::string list;
    for (const std::string& line : lines) list += line + lineEnd;
    src.Write("list.ini", list);
    ASSERT_EQ(ZipFileList(src / "list.ini", out / "t.dat"), 0);
    const std::string bytes = ReadFileBytes(out / "t.dat");
    EXPECT_EQ(GetLe32(bytes, 20), 3u);
    const std::vector<RawItem> items = DecodeArchive(bytes);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(Name(items[1]), "%AppPath%b.txt");
    EXPECT_EQ(Flag(items[1]), "10");
    EXPECT_EQ(Name(items[2]), "%AppPath%a.txt");
    EXPECT_EQ(items[2].Data, "A");
  }
}

TEST_F(PackTest, DirectoryPacksOnlyItsOwnFilesWithTheDirectoryFlag) {
  src.Write("one.txt", "1");
  src.Write("two words.dat", "22");
  src.Write("Thumbs.db", "thumbnail cache");
  os::CreateDir(src / "sub");
  src.Write("sub/deep.txt", "deep");
  std::string dir = src.Path();
  // Path() ends with a separator, and cutting it gives the other way a caller may write the
  // folder. Both spellings have to pack the same items.
  const std::string bare = dir.substr(0, dir.size() - 1);
  std::vector<std::vector<std::string>> seen;
  for (const std::string& given : {dir, bare}) {
    ASSERT_EQ(ZipDirectory(given, out / "d.dat"), 0) << given;
    std::vector<std::string> names;
    for (const RawItem& item : DecodeArchive(ReadFileBytes(out / "d.dat"))) {
      if (item.Type != 1) continue;
      EXPECT_EQ(Flag(item), "1011000000000011");
      names.push_back(Name(item) + "=" + item.Data);
    }
    // Sorted because this test is about which files are packed, not about the order in which the
    // folder lists them.
    std::sort(names.begin(), names.end());
    seen.push_back(names);
  }
  EXPECT_EQ(seen[0], (std::vector<std::string>{"%AppPath%one.txt=1", "%AppPath%two words.dat=22"}));
  EXPECT_EQ(seen[1], seen[0]);
}

TEST_F(PackTest, DirectoryPacksAFileWithoutTheArchiveAttribute) {
  src.Write("plain.txt", "no archive bit");
  ASSERT_TRUE(os::SetFileAttributes(src / "plain.txt", os::kAttrNormal));
  uint32_t attributes = 0;
  ASSERT_TRUE(os::GetFileAttributes(src / "plain.txt", attributes));
  // Windows then reports the file as "normal" (0x80) alone; Wine and POSIX keep reporting
  // the archive bit, so there the listing is only shown to keep plain files.
  if (attributes != os::kAttrNormal) std::cout << "attributes stay " << attributes << " on this system\n";
  ASSERT_EQ(ZipDirectory(src.Path(), out / "d.dat"), 0);
  const std::vector<RawItem> items = DecodeArchive(ReadFileBytes(out / "d.dat"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].Data, "no archive bit");
}

// A pipe would block the packer for good; it is passed over with a log line. A link to a
// file packs what it names; a link to a folder is not a file of this folder.
TEST_F(PackTest, DirectoryPacksRegularFilesAndLinksToThemOnly) {
  src.Write("one.txt", "1");
  // The link targets live in `out`, outside the packed folder, so "named.txt" can reach the
  // archive only through the link. The item takes the link's own name and the target's content.
  out.Write("named.txt", "named");
  os::CreateDir(out / "folder");
  ASSERT_TRUE(MakeLink(out / "named.txt", src / "link.txt", false));
  ASSERT_TRUE(MakeLink(out / "folder", src / "folderlink", true));
  if (!MakeFifo(src / "pipe")) GTEST_SKIP() << "this file system has no named pipes";
  ASSERT_EQ(ZipDirectory(src.Path(), out / "d.dat"), 0);
  std::vector<std::string> names;
  for (const RawItem& item : DecodeArchive(ReadFileBytes(out / "d.dat")))
    if (item.Type == 1) names.push_back(Name(item) + "=" + item.Data);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"%AppPath%link.txt=named", "%AppPath%one.txt=1"}));
  const std::vector<std::string> log = pub.LogTexts();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "FunGetDirFile=" + src.Path() + ":pipe is no regular file, skipped"),
      log.end());
  for (const char* made : {"link.txt", "folderlink", "pipe"}) DropLink(src / made);
}

TEST_F(PackTest, DirectoryWithADanglingLinkFailsNamingIt) {
  src.Write("one.txt", "1");
  ASSERT_TRUE(MakeLink("nowhere.txt", src / "dangling.txt", false));
  if (RunningOnWindows()) {
    DropLink(src / "dangling.txt");
    GTEST_SKIP() << "Wine does not show a link that names nothing";
  }
  try {
    ZipDirectory(src.Path(), out / "d.dat");
    ADD_FAILURE() << "no error";
  } catch (const QbError& e) {
    // A link without a target is not passed over as the pipe is: it fails the whole folder, and no
    // archive appears even though one.txt could have been packed.
    EXPECT_NE(std::string(e.what()).find(src / "dangling.txt"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(os::FileExists(out / "d.dat"));
}

TEST_F(PackTest, EmptyDirectoryArgumentIsRefused) {
  try {
    ZipDirectory("", out / "d.dat");
    FAIL() << "no error";
  } catch (const QbError& e) {
    // The text is checked too, so that some other QbError, such as one about the target, does not
    // pass for this refusal.
    EXPECT_NE(std::string(e.what()).find("no directory"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(os::FileExists(out / "d.dat"));
}

TEST_F(PackTest, ReplacesTheTargetOnlyWithTheCompleteArchive) {
  src.Write("f.txt", "new content");
  const std::string list = "1 11 " + (src / "f.txt") + "^n^";
  const std::string target = out / "t.dat";
  WriteFileBytes(target, "old");

  // A failed rename (as across volumes) falls back to a flushed copy beside the target.
  os::fault::Arm(os::fault::Kind::Move, 1);
  ASSERT_EQ(iZipFileS(list, target), 0);
  // Without this check the test would also pass when the rename had simply worked, and the
  // fallback would go untested.
  EXPECT_TRUE(os::fault::Fired());
  EXPECT_EQ(DecodeArchive(ReadFileBytes(target)).at(1).Data, "new content");
  EXPECT_EQ(FolderEntries(out.Path()), std::vector<std::string>{"t.dat"});
  EXPECT_TRUE(FolderEntries(tmp.Path()).empty());

  // A target that cannot be replaced at all (a folder of that name, with a file in it)
  // stays as it was, and nothing is left over.
  const std::string folderTarget = out / "busy";
  ASSERT_TRUE(os::CreateDir(folderTarget));
  WriteFileBytes(out / "busy/inside.txt", "kept");
  // A failure to put the finished archive in place is reported by a nonzero result, whereas a bad
  // list or a failed write throws. Callers have to handle both.
  EXPECT_NE(iZipFileS(list, folderTarget), 0);
  EXPECT_EQ(ReadFileBytes(out / "busy/inside.txt"), "kept");
  EXPECT_EQ(FolderEntries(out.Path()), (std::vector<std::string>{"busy", "t.dat"}));
  EXPECT_TRUE(FolderEntries(tmp.Path()).empty());
  const std::vector<std::string> log = pub.LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(), "iZipFileS:" + list + folderTarget), log.end());

  // A target folder that does not exist.
  EXPECT_NE(iZipFileS(list, out / "no such folder/t.dat"), 0);
  EXPECT_TRUE(FolderEntries(tmp.Path()).empty());
}

TEST_F(PackTest, WriteFailureLeavesTheTargetAndNoTemporaryFile) {
  src.Write("f.txt", SampleBytes(100000));
  const std::string target = out / "t.dat";
  WriteFileBytes(target, "old");
  GetPubObj()->SetLogEnabled(false);  // log lines are writes too
  // A small archive reaches its file in one write, at the end.
  os::fault::Arm(os::fault::Kind::Write, 1);
  EXPECT_THROW(iZipFileS("1 11 " + (src / "f.txt") + "^n^", target), QbError);
  EXPECT_TRUE(os::fault::Fired());
  // Disarmed before the checks, so that they run with no fault in force.
  os::fault::DisarmAll();
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_TRUE(FolderEntries(tmp.Path()).empty());
}

TEST_F(PackTest, FileOfFourGibibytesIsRefusedBeforeAnythingIsWritten) {
  {
    // The inner block closes the file before packing; it is opened with Share::None, and a handle
    // still open would make the packer fail for the wrong reason on Windows.
    os::File sparse;
    ASSERT_TRUE(
        sparse.Open(src / "huge.bin", os::Access::Write, os::Share::None, os::Disposition::CreateAlways));
    // Writing one byte at offset 4294967296 makes a file of 4 GiB + 1 byte without writing the
    // rest. A 32-bit length word ends at 4294967295 and could not hold that size.
    ASSERT_TRUE(sparse.Seek(int64_t{1} << 32));
    ASSERT_TRUE(sparse.Write("x", 1));
  }
  const std::string target = out / "t.dat";
  WriteFileBytes(target, "old");
  try {
    iZipFileS("1 11 " + (src / "huge.bin") + "^n^", target);
    ADD_FAILURE() << "no error";
  } catch (const QbError& e) {
    EXPECT_NE(std::string(e.what()).find("4 GiB"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(target), "old");
  os::DeleteFile(src / "huge.bin");
}

TEST_F(PackTest, ArchivePastTheOffsetLimitIsRefused) {
  const std::string content = SampleBytes(20000);
  // The second argument lowers the offset limit to 4096, so 20000 sample bytes reach it without an
  // archive of real size. The error still speaks of 2 GiB.
  ArchiveWriter writer(tmp / "w.dat", 4096);
  writer.WriteArchiveHead(44, 1, 0);
  try {
    writer.WriteFileItem("1", "n", 0, content);
    ADD_FAILURE() << "no error";
  } catch (const QbError& e) {
    EXPECT_NE(std::string(e.what()).find("2 GiB"), std::string::npos) << e.what();
  }
  // The writer has to refuse before it crosses the limit, not after, so its position never lies
  // beyond it.
  EXPECT_LE(writer.Position(), 4096);
}

// The refresh rebuilds an archive from raw items of the old one and a new item from memory.
TEST_F(PackTest, WriterCopiesRawItemsAndWritesItemsFromMemory) {
  src.Write("a.txt", "first");
  src.Write("b.bin", SampleBytes(kIoChunkSize + 3));
  ASSERT_EQ(iZipFileS("1 01 " + (src / "a.txt") + "^%AppPath%a.txt^\r\n1 10 " + (src / "b.bin") +
                          "^%AppPath%b.bin^",
                      out / "old.dat"),
            0);
  const std::string oldBytes = ReadFileBytes(out / "old.dat");
  {
    // The block ends the reader's and writer's lives before old.dat is replaced below, since an
    // open handle can prevent that on Windows. Within it the order is that of the file: header,
    // pack information, copied items, then the new one.
    ArchiveWriter writer(tmp / "new.dat");
    writer.WriteArchiveHead(44, 3, 1);
    writer.WritePackInfoItem(PackInfoText(tmp / "new.dat"));
    ArchiveReader reader(out / "old.dat");
    WalkItems(reader, reader.ReadHead(false), [&](const ItemRef& item) { writer.CopyRawItem(reader, item); });
    writer.WriteFileItem("1011000000000011", "%AppPath%~Crc.Zm~", 45000.5, "[FileList]\r\na.txt=1234\r\n");
    writer.Close();
  }
  const std::string newBytes = ReadFileBytes(tmp / "new.dat");
  const std::vector<RawItem> oldItems = DecodeArchive(oldBytes);
  const std::vector<RawItem> items = DecodeArchive(newBytes);
  // New pack information, two copied files and the item from memory. The old archive's own pack
  // information is not carried over, or there would be five.
  ASSERT_EQ(items.size(), 4u);
  // Compares whole items, heads included. They can be equal byte for byte although their offsets
  // may differ, because NextPos is relative to the item.
  for (size_t i = 1; i < 3; ++i)
    EXPECT_EQ(
        newBytes.substr(static_cast<size_t>(items[i].Position), static_cast<size_t>(items[i].NextPos)),
        oldBytes.substr(static_cast<size_t>(oldItems[i].Position), static_cast<size_t>(oldItems[i].NextPos)));
  EXPECT_EQ(Name(items[3]), "%AppPath%~Crc.Zm~");
  EXPECT_EQ(GetF64(items[3].Description, 272), 45000.5);
  EXPECT_EQ(items[3].Data, "[FileList]\r\na.txt=1234\r\n");

  ASSERT_TRUE(PutArchiveInPlace(tmp / "new.dat", out / "old.dat"));
  EXPECT_EQ(ReadFileBytes(out / "old.dat"), newBytes);
  EXPECT_FALSE(os::FileExists(tmp / "new.dat"));
}

TEST_F(PackTest, LogLinesOfOneFile) {
  src.Write("f.txt", "content");
  ASSERT_EQ(iZipFileS("1 11 " + (src / "f.txt") + "^%AppPath%f.txt^", out / "t.dat"), 0);
  const std::vector<RawItem> items = DecodeArchive(ReadFileBytes(out / "t.dat"));
  ASSERT_EQ(items.size(), 2u);
  // Offsets follow from the decoded items, as compressed sizes are not fixed. With a pack
  // information block of 100 bytes, for instance, NextPos is 112 and the file item starts at 44 +
  // 112 = 156. The "SrcFn" line gives the start of the data block, 12 + SubSize bytes further on.
  const int64_t second = 44 + items[0].NextPos;
  const int64_t end = second + items[1].NextPos;
  const std::vector<std::string> expected = {
      "－EndPosition:0",
      "－End:44",
      "1CurPosition 44",
      "Tessaron",
      "FNextPos :" + std::to_string(items[0].NextPos) + " SubSize:" + std::to_string(items[0].SubSize),
      "CurPosition " + std::to_string(second),
      "1CurPosition " + std::to_string(second),
      "FNextPos File:" + std::to_string(items[1].NextPos),
      "SrcFn -> %AppPath%f.txt " + std::to_string(second + 12 + items[1].SubSize),
      "CurPosition " + std::to_string(end),
  };
  // The whole log is compared, so an added, missing or reordered line fails the test as much as a
  // changed one.
  EXPECT_EQ(pub.LogTexts(), expected);
}

// The shipped library, loaded the way the host loads it, packs with codes 0, 3 and 6.
TEST_F(PackTest, ThroughTheLoadedLibrary) {
  TempDir libDir;
  // Written before the library is loaded from this folder, so that the settings are there from the
  // start.
  WriteFileBytes(libDir / "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  LoadedLibrary lib(libDir.Path());
  src.Write("a.txt", "through the library");
  src.Write("list.ini", "[FileList]\r\nk=1 10 " + (src / "a.txt") + "^%AppPath%a.txt^\r\n");
  // The input means something different for each code: the list text itself for 3, the path of an
  // INI file for 0, and a folder for 6.
  const struct {
    int code;
    std::string in;
  } calls[] = {{3, "1 10 " + (src / "a.txt") + "^%AppPath%a.txt^"}, {0, src / "list.ini"}, {6, src.Path()}};
  for (const auto& c : calls) {
    const std::string target = out / ("c" + std::to_string(c.code) + ".dat");
    ASSERT_EQ(lib.Call(c.code, c.in, target), 0) << c.code;
    bool found = false;
    // Searched by name and content, not by index, because code 6 packs the whole folder and
    // list.ini is in it too.
    for (const RawItem& item : DecodeArchive(ReadFileBytes(target)))
      if (item.Type == 1 && Name(item) == "%AppPath%a.txt" && item.Data == "through the library")
        found = true;
    EXPECT_TRUE(found) << c.code;
  }
}

}  // namespace
}  // namespace qb

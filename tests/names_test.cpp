// Names in code page 936 through both builds. 淺 is 9C 5C: its second byte is "\", so a
// byte-wise scan splits it. The Windows cases need a session whose ANSI code page is 936
// (names_test_936 runs this suite in one); in the English session they are skipped.
#include <algorithm>

#include <gtest/gtest.h>

#include "base/chars.h"
#include "base/path_steps.h"
#include "base/paths.h"
#include "base/strings.h"
#include "integrity/crc32.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/os_kind.h"
#include "support/registry_sandbox.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

#define REQUIRE_CODE_PAGE_936() \
  if (os::AnsiCodePage() != 936) GTEST_SKIP() << "the ANSI code page is " << os::AnsiCodePage() << ", not 936"

TEST(NamesInCodePage936, PathHelpersScanByCharacter) {
  REQUIRE_CODE_PAGE_936();
  const struct {
    std::string path, folder, name, withDelimiter;
  } cases[] = {
      {"C:\\d\\淺.txt", "C:\\d\\", "淺.txt", "C:\\d\\淺.txt\\"},
      {"淺", "", "淺", "淺\\"},
      {"d淺\\", "d淺\\", "", "d淺\\"},
      {"d淺\\淺", "d淺\\", "淺", "d淺\\淺\\"},
      // ":" ends a drive on Windows only; on Linux it is part of the name.
      {"a:淺.dat", os::WindowsPathRules() ? "a:" : "", os::WindowsPathRules() ? "淺.dat" : "a:淺.dat",
       "a:淺.dat\\"},
      {"x\\a.b", "x\\", "a.b", "x\\a.b\\"},  // ASCII as ever
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(IncludeTrailingDelimiter(c.path), c.withDelimiter) << c.path;
  }
  EXPECT_EQ(ExtractFileExt("d.x\\淺"), "");
  EXPECT_EQ(FindFirstChar("淺.dat", "\\/"), std::string::npos);
  EXPECT_EQ(FindLastChar("淺\\淺", "\\"), 2u);
  EXPECT_FALSE(EndsWithChar("淺", '\\'));
  // The doubled separator of an unpacked name: 淺 followed by one "\" is no double.
  EXPECT_EQ(ReplaceAll("%AppPath%淺\\in.txt", "\\\\", "\\"), "%AppPath%淺\\in.txt");
  EXPECT_EQ(ReplaceAll("a\\\\淺\\\\b", "\\\\", "\\"), "a\\淺\\b");
  // 乤 is 81 61: its second byte is no letter "a".
  EXPECT_EQ(UpperAscii("乤a"), "乤A");
  EXPECT_FALSE(SameTextAscii("乤", "丄"));
  const PathSteps steps = SplitPathSteps("%AppPath%淺\\in.txt");
  EXPECT_EQ(steps.Steps, (std::vector<std::string>{"%AppPath%淺", "in.txt"}));
  // Paths in messages stay in the code page, their characters whole.
  EXPECT_EQ(os::DisplayPath("d淺\\淺.txt"), RunningOnWindows() ? "d淺\\淺.txt" : "d淺/淺.txt");
}

// Profile files of Chinese text as editors save them: in the code page with CR LF or bare CR,
// and in UTF-16LE (Notepad's "Unicode"), whose text comes back in the code page.
TEST(NamesInCodePage936, IniFilesOfEveryEncoding) {
  REQUIRE_CODE_PAGE_936();
  // [设置] / 淺=中文 in UTF-16LE: 8BBE 7F6E, 6DFA, 4E2D 6587.
  const std::string utf16 =
      std::string("\xFF\xFE[\0\xBE\x8B\x6E\x7F]\0\r\0\n\0\xFA\x6D=\0\x2D\x4E\x87\x65\r\0\n\0", 26);
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"CR LF", "[设置]\r\n淺=中文\r\n"},
      {"bare CR", "[设置]\r淺=中文\r"},
      {"UTF-16LE", utf16},
  };
  TempDir dir;
  for (const auto& c : cases) {
    dir.Write("c.ini", c.content);
    EXPECT_EQ(os::IniRead(dir / "c.ini", "设置", "淺", "default"), "中文") << c.what;
    EXPECT_EQ(os::IniKeys(dir / "c.ini", "设置"), std::vector<std::string>{"淺"}) << c.what;
  }
}

TEST(NamesInCodePage936, RegistryKeysKeepTheirCharacters) {
  REQUIRE_CODE_PAGE_936();
  const RegistrySandbox sandbox;
  const std::string base = sandbox.FreshKey();
  const std::string parent = base + "\\淺";
  os::RegKey key;
  ASSERT_TRUE(key.Create(os::RegRoot::CurrentUser, parent + "\\中文", os::kKeyAllAccess));
  const std::string value = "淺.dll";
  ASSERT_EQ(key.Set(value, os::kRegSz, "1", 2), 0);
  os::RegKey reopened, above;
  ASSERT_TRUE(reopened.Open(os::RegRoot::CurrentUser, parent + "\\中文", os::kKeyRead));
  char data[8] = {};
  uint32_t size = sizeof data, type = 0;
  EXPECT_EQ(reopened.Query(value, data, size, type), 0);
  EXPECT_STREQ(data, "1");
  EXPECT_TRUE(above.Open(os::RegRoot::CurrentUser, parent, os::kKeyRead));
  // No key was made of the first byte of 淺 alone.
  os::RegKey stray;
  EXPECT_FALSE(stray.Open(os::RegRoot::CurrentUser, base + "\\\x9C", os::kKeyRead));
}

// The library loaded from a folder of its own, with sources named in code page 936.
class LibraryNames : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_CODE_PAGE_936();
    WriteFileBytes(app / "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
    lib = std::make_unique<LoadedLibrary>(app.Path());
    src.Write("淺.txt", "k=淺值\r\n");
    src.Write("淺.ini", "[淺]\r\nKey=v\r\n");
    src.Write("~Crc.Zm~", "[FileList]\r\n淺.txt=\r\n淺\\in.txt=\r\n");
    ASSERT_TRUE(os::CreateDir(src / "d淺"));
    src.Write("d淺\\in.txt", "inside");
  }

  std::string PackList() const {
    return "1 1 " + (src / "淺.txt") + "^^\r\n1 1 " + (src / "淺.ini") + "^^\r\n1 1 " +
           (src / "d淺\\in.txt") + "^%AppPath%淺\\in.txt^\r\n1 1 " + (src / "~Crc.Zm~") + "^^\r\n";
  }

  // The names of the archive's index (code 23), in order.
  std::vector<std::string> IndexNames(const std::string& archive) {
    std::string index = "||";
    EXPECT_EQ(lib->Call(23, archive, index), 0);
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(index)) names.push_back(line.substr(0, line.find("||")));
    return names;
  }

  TempDir app, src, root;
  std::unique_ptr<LoadedLibrary> lib;
};

TEST_F(LibraryNames, PackIndexAndUnpack) {
  const std::string archive = app / "淺.dat";
  ASSERT_EQ(lib->Call(3, PackList(), archive), 0);
  EXPECT_EQ(IndexNames(archive), (std::vector<std::string>{"淺.txt", "淺.ini", "淺\\in.txt", "~Crc.Zm~"}));

  ASSERT_EQ(lib->Call(6, src / "d淺", app / "d.dat"), 0);
  EXPECT_EQ(IndexNames(app / "d.dat"), std::vector<std::string>{"in.txt"});

  ASSERT_EQ(lib->Call(5, root.Path(), archive), 0);
  EXPECT_EQ(root.Read("淺.txt"), "k=淺值\r\n");
  EXPECT_EQ(root.Read("淺\\in.txt"), "inside");
  EXPECT_EQ(FolderEntries(root.Path()), (std::vector<std::string>{"~Crc.Zm~", "淺", "淺.ini", "淺.txt"}));

  // Code 1 takes a bare archive name as one next to the library.
  TempDir other;
  ASSERT_EQ(lib->Call(1, other.Path(), "淺.dat"), 0);
  EXPECT_EQ(other.Read("淺\\in.txt"), "inside");
}

TEST_F(LibraryNames, LookupsAndCrcList) {
  ASSERT_EQ(lib->Call(3, PackList(), app / "淺.dat"), 0);
  std::string text;
  ASSERT_EQ(lib->Call(21, app / "淺.dat", text = "淺.txt"), 0);
  EXPECT_EQ(text, "k=淺值\r\n");
  ASSERT_EQ(lib->Call(100, "", "淺.dat"), 0);
  ASSERT_EQ(lib->Call(15, "淺.txt", text = "k"), 0);
  EXPECT_EQ(text, "淺值");
  ASSERT_EQ(lib->Call(16, "淺.ini", text = "淺\nKey"), 0);
  EXPECT_EQ(text, "v");

  // 乤 is 81 61: "乤.txt" holds the bytes of "a.txt", but no item named so.
  src.Write("a.txt", "plain a");
  src.Write("乤.txt", "other");
  ASSERT_EQ(
      lib->Call(3, "1 1 " + (src / "a.txt") + "^^\r\n1 1 " + (src / "乤.txt") + "^^\r\n", app / "b.dat"), 0);
  ASSERT_EQ(lib->Call(21, app / "b.dat", text = "a.txt"), 0);
  EXPECT_EQ(text, "plain a");

  // Installed next to the archive, recorded, checked, changed, checked again.
  ASSERT_EQ(lib->Call(1, app.Path(), "淺.dat"), 0);
  ASSERT_EQ(lib->Call(20, "", app / "淺.dat"), 0);
  ASSERT_EQ(lib->Call(21, app / "淺.dat", text = "~Crc.Zm~"), 0);
  EXPECT_NE(text.find("淺\\in.txt=" + GetFileCrcHex(app / "淺\\in.txt")), std::string::npos) << text;
  EXPECT_EQ(lib->Call(2, app.Path(), "淺.dat"), 0);
  app.Write("淺\\in.txt", "changed");
  EXPECT_EQ(lib->Call(2, app.Path(), "淺.dat"), 1);
}

TEST_F(LibraryNames, FolderRemoval) {
  ASSERT_TRUE(os::CreateDir(root / "d淺"));
  ASSERT_TRUE(os::CreateDir(root / "d淺\\淺"));
  root.Write("d淺\\淺\\淺.txt", "x");
  root.Write("d淺\\a.txt", "y");
  // The inner folder and the top one, given with its final separator.
  EXPECT_EQ(lib->Call(22, root / "d淺\\", "*.*"), 2);
  EXPECT_FALSE(os::DirectoryExists(root / "d淺"));
}

// Win32 on NTFS gives a folder's names in this order, and so does the Linux build on any
// file system: upper-cased UTF-16 code units.
TEST(NamesInCodePage936, FolderOrderIsNtfsOrder) {
  REQUIRE_CODE_PAGE_936();
  TempDir dir;
  const std::vector<std::string> written = {"淺.txt", "m", "中文.txt", "_x", "Zz",
                                            "é.txt",  "B", "10",       "2",  "a"};
  for (const std::string& name : written) dir.Write(name, name);
  std::vector<std::string> listed;
  os::DirSearch search;
  os::DirEntry entry;
  for (bool found = search.First(dir.Path() + "*", entry); found; found = search.Next(entry))
    listed.push_back(entry.Name);
  EXPECT_EQ(listed, (std::vector<std::string>{".", "..", "10", "2", "a", "B", "m", "Zz", "_x", "é.txt",
                                              "中文.txt", "淺.txt"}));
  EXPECT_EQ(search.Error(), "");
}

}  // namespace
}  // namespace qb

// The Linux build's code page: "CodePage" of section "Quenby" in Syscfg.ini (936 unless it
// names another the system can convert) decides the bytes of every archived name; the
// file system keeps UTF-8. Windows has the system's code page and no such setting.
#include <gtest/gtest.h>

#include <algorithm>

#include "packager/pack_tree.h"
#include "base/error.h"
#include "services/zmpub.h"

#include "support/archive_fixtures.h"
#include "support/env_scope.h"
#include "support/library.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

#define REQUIRE_CONFIGURABLE_CODE_PAGE() \
  if (!os::AnsiCodePageIsConfigurable()) GTEST_SKIP() << "the system's code page is fixed"

// This process's names in UTF-8 for a scope, the way they are on disk; the library
// loaded by the test keeps its own code page.
class Utf8Scope {
 public:
  Utf8Scope() : saved_(os::AnsiCodePage()) { os::SetAnsiCodePage(65001); }
  ~Utf8Scope() { os::SetAnsiCodePage(saved_); }
  Utf8Scope(const Utf8Scope&) = delete;
  Utf8Scope& operator=(const Utf8Scope&) = delete;

 private:
  uint32_t saved_;
};

const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87.txt";  // 中文.txt
const std::string kAcuteUtf8 = "\xC3\xA9.txt";                    // é.txt
const std::string kEmojiUtf8 = "\xF0\x9F\x98\x80.txt";            // no form in 936 or 1252

// Code 6 of `folder` by a library whose Syscfg.ini holds `settings`: its result and the
// archived names.
int PackFolder(const std::string& settings, const std::string& folder, std::vector<std::string>& names) {
  TempDir app;
  WriteFileBytes(app / "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n" + settings);
  LoadedLibrary lib(app.Path());
  const int result = lib.Call(6, folder, app / "out.dat");
  names.clear();
  if (result == 0)
    for (const RawItem& item : DecodeArchive(ReadFileBytes(app / "out.dat")))
      if (item.Type == 1) names.push_back(GetField(item.Description, 16, 256));
  return result;
}

TEST(CodePageSetting, DecidesTheBytesOfArchivedNames) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  const Utf8Scope utf8;
  TempDir src;
  src.Write(kChineseUtf8, "c");
  src.Write(kAcuteUtf8, "e");
  const struct {
    std::string settings;
    std::vector<std::string> names;
  } cases[] = {
      {"", {"%AppPath%\xA8\xA6.txt", "%AppPath%\xD6\xD0\xCE\xC4.txt"}},
      {"CodePage=936\r\n", {"%AppPath%\xA8\xA6.txt", "%AppPath%\xD6\xD0\xCE\xC4.txt"}},
      {"CodePage=nonsense\r\n", {"%AppPath%\xA8\xA6.txt", "%AppPath%\xD6\xD0\xCE\xC4.txt"}},
      {"CodePage=99999\r\n", {"%AppPath%\xA8\xA6.txt", "%AppPath%\xD6\xD0\xCE\xC4.txt"}},
      {"CodePage=65001\r\n", {"%AppPath%" + kAcuteUtf8, "%AppPath%" + kChineseUtf8}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    ASSERT_EQ(PackFolder(c.settings, src.Path(), names), 0) << c.settings;
    EXPECT_EQ(names, c.names) << c.settings;
  }
}

TEST(CodePageSetting, ANameWithoutAFormIsAnErrorNamingIt) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  const Utf8Scope utf8;  // also for removing the folder at the end
  TempDir src;
  src.Write("a.txt", "a");
  src.Write(kEmojiUtf8, "e");
  std::vector<std::string> names;
  for (const std::string settings : {"", "CodePage=1252\r\n"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(PackFolder(settings, src.Path(), names), -1) << settings;
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("The name '\\xF0\\x9F\\x98\\x80.txt' has no form in code page"), std::string::npos)
        << shown;
  }
  ASSERT_EQ(PackFolder("CodePage=65001\r\n", src.Path(), names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"%AppPath%a.txt", "%AppPath%" + kEmojiUtf8}));
}

TEST(CodePageSetting, ListingRaisesForTheNameRemovalTakesTheRest) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  TempDir app, temp, dir;
  const PubSetup setup(app.Path(), temp.Path());
  {
    const Utf8Scope utf8;
    ASSERT_TRUE(os::CreateDir(dir / "sub"));
    dir.Write("sub/" + kEmojiUtf8, "e");
    dir.Write("sub/b.txt", "b");
    dir.Write("a.txt", "a");
  }
  const std::string refusal =
      "Cannot list " + (dir / "sub") + "/: The name '\\xF0\\x9F\\x98\\x80.txt' has no form in code page 936";
  std::vector<std::string> list;
  try {
    GetPubObj()->FunGetDirFile(dir.Path() + "*.*", list, true);
    ADD_FAILURE() << "listed without the name";
  } catch (const UnnamedEntryError& e) {
    EXPECT_EQ(std::string(e.what()), refusal);
    EXPECT_EQ(e.SystemName(), kEmojiUtf8);
  }
  // The tree walk of pack -r and update too: no archive silently lacks the file.
  try {
    ListTree(dir.Path(), "", dir / "out.dat", TreeOptions());
    ADD_FAILURE() << "walked without the name";
  } catch (const UnnamedEntryError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot pack " + (dir / "sub") +
                                         "/\\xF0\\x9F\\x98\\x80.txt: its name has no form in code page 936");
  }
  // Unless a pattern as the system spells names leaves it out; the names of the code page
  // are Exclude's.
  TreeOptions excluded;
  for (const std::string pattern : {"*.TXT", "sub/\xF0\x9F\x98\x80*", "\xF0\x9F\x98\x80.t?t"}) {
    excluded.SystemExclude = {pattern};
    EXPECT_EQ(ListTree(dir.Path(), "", dir / "out.dat", excluded).size(), 2u) << pattern;
  }
  excluded.SystemExclude = {"sub/*.txt/"};
  EXPECT_THROW(ListTree(dir.Path(), "", dir / "out.dat", excluded), UnnamedEntryError);
  // sub keeps the one file it cannot name, so it stays; the top folder goes with a.txt.
  EXPECT_EQ(GetPubObj()->ZmFunRemoveDir(dir / "sub", "*.*", true), 0);
  const std::vector<std::string> log = setup.LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "ZmFunRemoveDir目录" + (dir / "sub") +
                          "\\:The name '\\xF0\\x9F\\x98\\x80.txt' has no form in code page 936"),
            log.end());
  const Utf8Scope utf8;
  EXPECT_EQ(FolderEntries(dir / "sub/"), std::vector<std::string>{kEmojiUtf8});
  EXPECT_TRUE(os::DeleteFile(dir / ("sub/" + kEmojiUtf8)));
}

TEST(CodePageSetting, AOneLevelListingPassesOverAFolderItCannotName) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  TempDir app, temp, src;
  {
    const Utf8Scope utf8;
    ASSERT_TRUE(os::CreateDir(src / kEmojiUtf8));
    src.Write(kEmojiUtf8 + "/inner.txt", "i");
    src.Write("a.txt", "a");
  }
  // Code 6 lists one level: the folder's name is never packed.
  std::vector<std::string> names;
  ASSERT_EQ(PackFolder("", src.Path(), names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"%AppPath%a.txt"});
  const PubSetup setup(app.Path(), temp.Path());
  std::vector<std::string> list;
  GetPubObj()->FunGetDirFile(src.Path() + "*.*", list, false);
  EXPECT_EQ(list, std::vector<std::string>{src / "a.txt"});
  const std::vector<std::string> log = setup.LogTexts();
  const std::string passed =
      "FunGetDirFile=" + src.Path() +
      ":The name '\\xF0\\x9F\\x98\\x80.txt' has no form in code page 936, a folder, passed over";
  EXPECT_NE(std::find(log.begin(), log.end(), passed), log.end());
  // A listing that goes into the folder still needs its name.
  EXPECT_THROW(GetPubObj()->FunGetDirFile(src.Path() + "*.*", list, true), UnnamedEntryError);
  const Utf8Scope utf8;
  EXPECT_TRUE(RemoveTree(src / kEmojiUtf8));
}

TEST(CodePageSetting, TheWarningReachesStandardErrorInTheTerminalsEncoding) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  const struct {
    std::string settings, name;  // the archive's name in that code page
  } cases[] = {{"", "\xD6\xD0\xCE\xC4.dat"}, {"CodePage=65001\r\n", kChineseUtf8.substr(0, 6) + ".dat"}};
  for (const auto& c : cases) {
    TempDir app;
    WriteFileBytes(app / "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n" + c.settings);
    {
      const Utf8Scope utf8;
      WriteFileBytes(app / (kChineseUtf8.substr(0, 6) + ".dat"), "not a head");
    }
    LoadedLibrary lib(app.Path());
    testing::internal::CaptureStderr();
    EXPECT_EQ(lib.Call(23, app / c.name, "||"), -1) << c.settings;
    // The caption and the name in UTF-8 whatever the code page, plain line ends, and no
    // errno left over from an earlier call after the message's own reason.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              u8"系统警告: Flag=23\nCannot read the archive header of " + app.Path() +
                  u8"中文.dat: the file holds 10 bytes\n")
        << c.settings;
  }
}

TEST(CodePageSetting, UnpacksNamesOfTheCodePageAsUtf8) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  TempDir app, src, root;
  WriteFileBytes(app / "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  src.Write("x.txt", "x");
  LoadedLibrary lib(app.Path());
  ASSERT_EQ(
      lib.Call(3, "1 1 " + (src / "x.txt") + "^%AppPath%\xD6\xD0\xCE\xC4\\\x9C\x5C.txt^", app / "a.dat"), 0);
  ASSERT_EQ(lib.Call(5, root.Path(), app / "a.dat"), 0);
  // Read back in UTF-8: 中文/淺.txt.
  const Utf8Scope utf8;
  EXPECT_EQ(FolderEntries(root.Path()), std::vector<std::string>{"\xE4\xB8\xAD\xE6\x96\x87"});
  EXPECT_EQ(FolderEntries(root / "\xE4\xB8\xAD\xE6\x96\x87/"), std::vector<std::string>{"\xE6\xB7\xBA.txt"});
}

// ---------------------------------------------------------------- the system's own paths

// Folder names the code page has no form for: a letter it lacks, a character beyond the
// basic plane, bytes that are no UTF-8, and a character of the user-defined area itself.
const std::vector<std::string> kForeignNames = {"bj\xC3\xB6rn", "\xF0\x9F\x98\x80", "bad\xFF\xFE",
                                                "\xEE\x80\x80pua"};

// A temporary folder whose names are removed as they are on disk, in UTF-8.
class ForeignDir {
 public:
  ~ForeignDir() { os::SetAnsiCodePage(65001); }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  std::string Path() const { return dir_.Path(); }

 private:
  struct Restore {
    uint32_t saved = os::AnsiCodePage();
    ~Restore() { os::SetAnsiCodePage(saved); }
  } restore_;  // after the folder is gone
  TempDir dir_;
};

// `path` (UTF-8, as the system has it) in the library's code page, as the system gives it.
std::string FromTheSystem(const std::string& path) {
  const EnvScope env("QB_CODEPAGE_TEST_PATH", path);
  return os::GetEnv("QB_CODEPAGE_TEST_PATH");
}

TEST(SystemPaths, CarriedThroughTheCodePageAndBack) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  // "ö" (C3 B6) as two characters of the user-defined area, never a lookalike or "?".
  EXPECT_EQ(FromTheSystem("bj\xC3\xB6rn"), "bj\xFE\xA4\xFD\xD7rn");
  EXPECT_EQ(FromTheSystem("\xE4\xB8\xAD.txt"), "\xD6\xD0.txt");  // 中 has its form
  const ForeignDir base;
  for (const std::string& name : kForeignNames) {
    SCOPED_TRACE(name);
    {
      const Utf8Scope utf8;
      ASSERT_TRUE(os::CreateDir(base / name));
    }
    const std::string folder = FromTheSystem(base / name);
    EXPECT_EQ(folder.find('?'), std::string::npos);
    EXPECT_TRUE(os::DirectoryExists(folder));
    EXPECT_EQ(os::DisplayPath(folder + "\\f.txt"), folder + "/f.txt");
    WriteFileBytes(folder + "\\f.txt", "x");
    const std::string temp = os::TempFileName(folder, "~Zm");
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(os::DeleteFile(temp));
    const Utf8Scope utf8;
    EXPECT_EQ(FolderEntries(base / name + "/"), std::vector<std::string>{"f.txt"});
  }
}

// Natively a library in such a folder found no Syscfg.ini (the gate shut every call) and
// its log went nowhere.
TEST(SystemPaths, ALibraryInAFolderOutsideTheCodePageFindsItsConfigurationAndLog) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  const ForeignDir base;
  for (const std::string& name : kForeignNames) {
    SCOPED_TRACE(name);
    const Utf8Scope utf8;
    const std::string app = base / name + "/";
    ASSERT_TRUE(os::CreateDir(app));
    WriteFileBytes(app + "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
    WriteFileBytes(app + "Quenby", "");
    {
      LoadedLibrary lib(app);
      EXPECT_EQ(lib.Call(7), -1);  // through the gate: a code the table does not list
    }
    EXPECT_TRUE(os::FileExists(app + "~Quenby.txt"));
  }
}

// Packing and unpacking with the temporary folder, the source and the target in folders
// outside the code page; the archived names are the files' own.
TEST(SystemPaths, PackingAndUnpackingFromFoldersOutsideTheCodePage) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  const ForeignDir base;
  TempDir app;
  WriteFileBytes(app / "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  {
    const Utf8Scope utf8;
    for (const char* folder : {"tmp\xC3\xB6", "src\xC3\xB6", "out\xF0\x9F\x98\x80"})
      ASSERT_TRUE(os::CreateDir(base / folder));
  }
  const EnvScope tmpdir("TMPDIR", base / "tmp\xC3\xB6");
  const std::string src = FromTheSystem(base / "src\xC3\xB6") + "\\";
  const std::string out = FromTheSystem(base / "out\xF0\x9F\x98\x80") + "\\";
  WriteFileBytes(src + "a.txt", "a");
  LoadedLibrary lib(app.Path());
  ASSERT_EQ(lib.Call(3, "1 1 " + src + "a.txt^%AppPath%list.txt^\r\n", src + "list.dat"), 0);
  ASSERT_EQ(lib.Call(6, src, out + "dir.dat"), 0);
  std::vector<std::string> names;
  for (const RawItem& item : DecodeArchive(ReadFileBytes(out + "dir.dat")))
    if (item.Type == 1) names.push_back(GetField(item.Description, 16, 256));
  EXPECT_EQ(names, (std::vector<std::string>{"%AppPath%a.txt", "%AppPath%list.dat"}));
  ASSERT_EQ(lib.Call(5, out, src + "list.dat"), 0);
  EXPECT_EQ(ReadFileBytes(out + "list.txt"), "a");
  const Utf8Scope utf8;
  EXPECT_TRUE(FolderEntries(base / "tmp\xC3\xB6/").empty());
  EXPECT_EQ(FolderEntries(base / "out\xF0\x9F\x98\x80/"), (std::vector<std::string>{"dir.dat", "list.txt"}));
}

// Those characters in an archived name carry no byte there: it names nothing on Linux, and
// unpacking refuses it rather than make a file that no listing could name.
TEST(SystemPaths, AnArchivedNameCarryingBytesIsRefused) {
  REQUIRE_CONFIGURABLE_CODE_PAGE();
  TempDir app, src, root;
  WriteFileBytes(app / "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  src.Write("x.txt", "x");
  LoadedLibrary lib(app.Path());
  ASSERT_EQ(lib.Call(3, "1 1 " + (src / "x.txt") + "^%AppPath%x\xFD\xCEy.txt^", app / "a.dat"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lib.Call(5, root.Path(), app / "a.dat"), -1);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("' has no form on this system"), std::string::npos) << shown;
  EXPECT_TRUE(FolderEntries(root.Path()).empty());
}

}  // namespace
}  // namespace qb

// Directory listing and removal on the service object, and code 22 through the library.
#include <algorithm>

#include <gtest/gtest.h>

#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/links.h"
#include "support/os_kind.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

// Each test gets three fresh folders and a PubSetup built on two of them. The trees under test are
// made in the third, work, so setup's own folders never mix with what is listed or removed.
class DirTest : public ::testing::Test {
 protected:
  DirTest() : setup(app.Path(), tmp.Path()) {}
  TZmPubObj* pub() { return GetPubObj(); }
  // Folder `name` below the work folder, made with the given files ("sub/x" makes "sub").
  std::string Tree(const std::string& name, const std::vector<std::string>& files) {
    const std::string root = work / name;
    os::CreateDir(root);
    // A folder is made just before the file that needs it, and CreateDir's result is ignored
    // because an earlier file may have made it already. Only the file's direct folder is asked
    // for, so lists name a file in "sub" before one in "sub/deeper". Each file's content is its
    // own relative name, which the link test reads back.
    for (const std::string& file : files) {
      const size_t slash = file.rfind('/');
      if (slash != std::string::npos) os::CreateDir(work / (name + "/" + file.substr(0, slash)));
      work.Write(name + "/" + file, file);
    }
    return root + NativePath("/");
  }
  // Takes a path relative to work, unlike the service calls, which get full paths.
  bool Exists(const std::string& path) {
    return os::FileExists(work / path) || os::DirectoryExists(work / path);
  }
  std::vector<std::string> Log() { return setup.LogTexts(); }
  // Matches a whole log line, not a part of one, so the expected text must carry the full path.
  bool Logged(const std::string& text) {
    const std::vector<std::string> log = Log();
    return std::find(log.begin(), log.end(), text) != log.end();
  }

  // Members are built in this order and destroyed in reverse: setup takes the paths of app and
  // tmp, so it must stay declared after them, and it is gone before they are.
  TempDir app, tmp, work;
  PubSetup setup;
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(DirTest, ListingFlatAndRecursive) {
  const std::string root =
      Tree("t", {"a.txt", "b.dat", "Thumbs.db", "sub/c.txt", "sub/deeper/d.txt", "other.txt/e.txt"});
  work.Write("t/sub/thumbs.db", "lower case is a file like any other");
  std::vector<std::string> flat;
  // Without descent the folders "sub" and "other.txt" are not listed, although the second looks
  // like a file name. Thumbs.db is left out in exactly that spelling.
  pub()->FunGetDirFile(root + "*.*", flat, false);
  EXPECT_EQ(Sorted(flat), (std::vector<std::string>{root + "a.txt", root + "b.dat"}));

  std::vector<std::string> deep = {"kept"};
  pub()->FunGetDirFile(root + "*.*", deep, true);
  EXPECT_EQ(deep.front(), "kept");  // the list is appended to
  // Skips the entry that was there before the call. Below the top folder the expected paths are
  // joined with a backslash on every platform, while root itself ends with the native separator.
  EXPECT_EQ(Sorted({deep.begin() + 1, deep.end()}),
            Sorted({root + "a.txt", root + "b.dat", root + "sub\\c.txt", root + "sub\\thumbs.db",
                    root + "sub\\deeper\\d.txt", root + "other.txt\\e.txt"}));
  // Depth first: a subfolder's files stand together, where the subfolder was met.
  const auto c = std::find(deep.begin(), deep.end(), root + "sub\\c.txt");
  const auto d = std::find(deep.begin(), deep.end(), root + "sub\\deeper\\d.txt");
  ASSERT_NE(c, deep.end());
  ASSERT_NE(d, deep.end());
  // The folder sub yields three paths: c.txt, thumbs.db and deeper\d.txt. Standing together in any
  // order, two of them are at most 2 places apart; files of other folders between them could push
  // the distance past that.
  EXPECT_LE(std::abs(static_cast<int>(d - c)), 2);

  // A mask for one extension descends only into folders whose names match it.
  std::vector<std::string> txt;
  pub()->FunGetDirFile(root + "*.txt", txt, true);
  // sub\c.txt fits the mask but is missing because the name "sub" does not fit it; "other.txt"
  // does, so its e.txt is listed.
  EXPECT_EQ(Sorted(txt), (std::vector<std::string>{root + "a.txt", root + "other.txt\\e.txt"}));

  std::vector<std::string> none;
  pub()->FunGetDirFile(work / "missing/*.*", none, true);
  EXPECT_TRUE(none.empty());
  // Covers every call above: neither the left-out files nor the missing folder may write a log
  // line.
  EXPECT_TRUE(Log().empty());
}

TEST_F(DirTest, ListingKeepsAPlainFileWithoutAttributeBits) {
  const std::string root = Tree("t", {"plain.txt", "hidden.txt", "readonly.txt"});
  ASSERT_TRUE(os::SetFileAttributes(root + "plain.txt", os::kAttrNormal));
  os::SetFileAttributes(root + "hidden.txt", os::kAttrHidden);
  os::SetFileAttributes(root + "readonly.txt", os::kAttrReadOnly);
  std::vector<std::string> list;
  pub()->FunGetDirFile(root + "*.*", list, false);
  EXPECT_EQ(Sorted(list),
            (std::vector<std::string>{root + "hidden.txt", root + "plain.txt", root + "readonly.txt"}));
  // Windows refuses to delete a read-only file, so the bit is taken off before the test's folders
  // are cleaned up.
  os::SetFileAttributes(root + "readonly.txt", os::kAttrNormal);
}

// ZmFunRemoveDir on a tree made for each row: the folders it counts, what stays in the top
// folder and its subfolders (nothing: the top folder went too), and the folders it logs as
// not removed.
TEST_F(DirTest, RemovalByMaskAndDescent) {
  using Kept = std::vector<std::pair<std::string, std::vector<std::string>>>;
  struct Case {
    const char* what;
    std::vector<std::string> files;
    // A plain function pointer, so the lambdas in the table cannot capture anything; null means
    // the row needs no extra preparation.
    void (*prepare)(const std::string& root);  // root ends with a separator
    const char* mask;
    bool descend;
    int removed;
    Kept kept;                        // folder below the top one ("" for itself) and its entries
    std::vector<std::string> logged;  // "del error" + the top folder + these
  };
  // The count includes the top folder: the first row gives s1, s2, s2/s3 and the top one, 4 in
  // all. A name containing "Thumbs.db" goes whatever the mask, so "*" takes xThumbs.dbx but leaves
  // a.txt, and "*.TXT" still empties s1. Without descent a full subfolder stays without a log line
  // of its own; only the top folder is logged.
  const Case cases[] = {
      {"everything, every folder counted, read-only and hidden files too",
       {"a.txt", "ro.txt", ".hidden", "Thumbs.db", "s1/x.bin", "s2/y", "s2/s3/z.txt"},
       [](const std::string& root) {
         // A failed ASSERT_TRUE leaves only this lambda; the loop below still runs the removal for
         // the row.
         ASSERT_TRUE(os::SetFileAttributes(root + "ro.txt", os::kAttrReadOnly));
         os::SetFileAttributes(root + "s1" + NativePath("/") + "x.bin",
                               os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem);
       },
       "*.*",
       true,
       4,
       {},
       {}},
      // s1 becomes empty; s2 and the top folder still hold files.
      {"by extension in any case",
       {"a.txt", "B.TXT", "c.Txt", "keep.dat", "Thumbs.db", "noext", "s1/d.txt", "s1/Thumbs.db", "s2/e.txt",
        "s2/f.bin"},
       [](const std::string& root) {
         WriteFileBytes(root + "s2" + NativePath("/") + "thumbs.db", "not selected by *.TXT");
       },
       "*.TXT",
       true,
       1,
       {{"", {"keep.dat", "noext", "s2"}}, {"s2", {"f.bin", "thumbs.db"}}},
       {"s2\\", ""}},
      {"a mask without a dot takes files without an extension",
       {"README", "Makefile", "a.txt", "xThumbs.dbx"},
       nullptr,
       "*",
       false,
       0,
       {{"", {"a.txt"}}},
       {""}},
      {"without descent only empty subfolders go",
       {"a.txt", "full/x.txt"},
       [](const std::string& root) { os::CreateDir(root + "empty"); },
       "*.*",
       false,
       1,
       {{"", {"full"}}, {"full", {"x.txt"}}},
       {""}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder name for each row keeps the log check apart: lines left by an earlier row start
    // with another root and are filtered out.
    const std::string name = "t" + std::to_string(++row);
    const std::string root = Tree(name, c.files);
    if (c.prepare) c.prepare(root);
    EXPECT_EQ(pub()->ZmFunRemoveDir(root, c.mask, c.descend), c.removed);
    EXPECT_EQ(Exists(name), !c.kept.empty());
    for (const auto& [folder, entries] : c.kept)
      EXPECT_EQ(FolderEntries(root + (folder.empty() ? "" : folder + NativePath("/"))), entries) << folder;
    // "del error" is 9 characters, so cutting 9 plus the length of root leaves the part below the
    // top folder: "s2\" for that subfolder, an empty string for the top folder itself.
    std::vector<std::string> logged;
    for (const std::string& line : Log())
      if (line.rfind("del error" + root, 0) == 0) logged.push_back(line.substr(9 + root.size()));
    EXPECT_EQ(Sorted(logged), Sorted(c.logged));
  }
}

TEST_F(DirTest, RemoveGivenWithAndWithoutFinalSeparator) {
  std::string root = Tree("t1", {"s/a.txt"});
  EXPECT_EQ(pub()->ZmFunRemoveDir(root, "*.*", true), 2);
  root = Tree("t2", {"s/a.txt"});
  root.pop_back();
  // The count is again 2, for s and the top folder, though the path now lacks its final separator.
  EXPECT_EQ(pub()->ZmFunRemoveDir(root, "*.*", true), 2);
  EXPECT_FALSE(Exists("t1"));
  EXPECT_FALSE(Exists("t2"));
}

TEST_F(DirTest, RemoveMissingOrEmptyArgument) {
  const std::string missing = work / "missing";
  EXPECT_EQ(pub()->ZmFunRemoveDir(missing, "*.*", true), 0);
  // The whole log is compared, so a missing folder must give exactly one line, with the path as it
  // was passed and no separator added.
  EXPECT_EQ(Log(), std::vector<std::string>{"del error" + missing});
  EXPECT_EQ(pub()->ZmFunRemoveDir("", "*.*", true), 0);
}

TEST_F(DirTest, RemoveLogsAFileItCannotDeleteOnWindows) {
  if (!RunningOnWindows()) GTEST_SKIP() << "POSIX deletes open files";
  std::string root = Tree("t", {"open.txt", "b.txt"});
  // Opened without sharing, the file cannot be deleted on Windows while this object lives. It is
  // local to the test, so it closes before the fixture's folders are destroyed.
  os::File holder;
  ASSERT_TRUE(
      holder.Open(root + "open.txt", os::Access::Read, os::Share::None, os::Disposition::OpenExisting));
  // b.txt is deleted all the same; the count is 0 because open.txt keeps the top folder from
  // going.
  EXPECT_EQ(pub()->ZmFunRemoveDir(root, "*.*", true), 0);
  EXPECT_TRUE(Logged("DeleFile Error:" + root + "open.txt"));
  EXPECT_TRUE(Logged("del error" + root));
  EXPECT_EQ(FolderEntries(root), std::vector<std::string>{"open.txt"});
}

TEST_F(DirTest, ClearFileAttrClearsOnlyTheBitsThatBlockDeletion) {
  const std::string root = Tree("t", {"f.txt"});
  const std::string file = root + "f.txt";
  ASSERT_TRUE(
      os::SetFileAttributes(file, os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem | os::kAttrArchive));
  pub()->ClearFileAttr(file);
  uint32_t attributes = 0;
  ASSERT_TRUE(os::GetFileAttributes(file, attributes));
  // The archive bit was set too but is masked out here, so the test does not depend on what
  // happens to it.
  EXPECT_EQ(attributes & (os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem), 0u);
  EXPECT_TRUE(os::DeleteFile(file));
  pub()->ClearFileAttr(root + "missing.txt");  // ignored
}

// A link is listed as itself and never walked into; removal takes the link and leaves what
// it names whole. Where the system cannot hold a link to a folder apart from the folder
// (Wine), the link stays and is logged, and still nothing outside is touched.
TEST_F(DirTest, LinksAreListedAsLinksAndRemovedWithoutFollowing) {
  Tree("outside", {"keep.txt", "sub/deep.txt"});
  const std::string root = Tree("t", {"a.txt"});
  // The relative target is read from the folder that holds the link: from t, "../outside" is the
  // outside folder beside it.
  ASSERT_TRUE(MakeLink("../outside", root + "link", true));
  ASSERT_TRUE(MakeLink(work / "outside/keep.txt", root + "flink.txt", false));
  ASSERT_TRUE(MakeLink("../outside", work / "top", true));

  os::DirSearch search;
  os::DirEntry entry;
  ASSERT_TRUE(search.First(root + "link", entry));
  EXPECT_EQ(entry.Attributes & (os::kAttrReparsePoint | os::kAttrDirectory),
            os::kAttrReparsePoint | os::kAttrDirectory);
  if (!RunningOnWindows()) {  // Wine shows a link to a file as the file
    ASSERT_TRUE(search.First(root + "flink.txt", entry));
    EXPECT_EQ(entry.Attributes & (os::kAttrReparsePoint | os::kAttrDirectory), os::kAttrReparsePoint);
  }
  std::vector<std::string> listed;
  pub()->FunGetDirFile(root + "*.*", listed, true);
  // The link to a file is listed like a file. The link to a folder gives no entry, and neither do
  // the files behind it.
  EXPECT_EQ(Sorted(listed), Sorted({root + "a.txt", root + "flink.txt"}));

  // Both counts are kept for later, since the right values depend on whether the links could be
  // removed; the files outside are checked first, in either case.
  const int removed = pub()->ZmFunRemoveDir(root, "*.*", true);
  const int removedTop = pub()->ZmFunRemoveDir(work / "top", "*.*", true);
  EXPECT_EQ(work.Read("outside/keep.txt"), "keep.txt");
  EXPECT_EQ(work.Read("outside/sub/deep.txt"), "sub/deep.txt");
  EXPECT_FALSE(Exists("t/a.txt"));
  if (Exists("t/flink.txt")) {
    EXPECT_TRUE(RunningOnWindows());
    EXPECT_TRUE(Logged("DeleFile Error:" + root + "flink.txt"));
    DropLink(root + "flink.txt");
  }
  if (Exists("t/link")) {
    EXPECT_TRUE(RunningOnWindows());
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(Logged("del error" + root + "link"));
    EXPECT_EQ(removedTop, 0);
    EXPECT_TRUE(Logged("del error" + (work / "top")));
    // Links that stayed are dropped by themselves, so that none is left when the work folder is
    // cleaned up.
    DropLink(root + "link");
    DropLink(work / "top");
  } else {
    EXPECT_EQ(removed, 2);  // the link to the folder and t
    EXPECT_FALSE(Exists("t"));
    EXPECT_EQ(removedTop, 1);
    EXPECT_FALSE(Exists("top"));
  }
}

TEST_F(DirTest, IniSectionValuesInFileOrder) {
  work.Write("a.ini", "[FileList]\r\nzz=first value\r\naa = second \r\nempty=\r\n[Other]\r\nx=no\r\n");
  std::vector<std::string> list = {"old"};
  // The section name matches in any case, the old list content is replaced, spaces around a value
  // are trimmed and an empty value keeps its place. Order is that of the file, zz before aa.
  EXPECT_TRUE(pub()->ReadIniSectionValues(work / "a.ini", "filelist", list));
  EXPECT_EQ(list, (std::vector<std::string>{"first value", "second", ""}));
  // A missing section in a readable file counts as success and empties the list; a missing file,
  // below, returns false and leaves the list alone.
  EXPECT_TRUE(pub()->ReadIniSectionValues(work / "a.ini", "Missing", list));
  EXPECT_TRUE(list.empty());
  list = {"old"};
  EXPECT_FALSE(pub()->ReadIniSectionValues(work / "none.ini", "FileList", list));
  EXPECT_EQ(list, std::vector<std::string>{"old"});
}

TEST_F(DirTest, CodeTwentyTwoThroughTheLoadedLibrary) {
  TempDir libDir;
  // The settings file is in place before the library is loaded with this folder. libDir is
  // declared first, so it also outlives lib.
  WriteFileBytes(libDir / "Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  LoadedLibrary lib(libDir.Path());
  const std::string root = Tree("t", {"a.txt", "s1/b.txt", "s2/c.bin"});
  // Code 22 gets no descend flag but goes into subfolders: s1, s2 and t make 3.
  EXPECT_EQ(lib.Call(22, root, "*.*"), 3);
  EXPECT_FALSE(Exists("t"));
}

}  // namespace
}  // namespace qb

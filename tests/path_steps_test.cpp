// The lexical test behind safe extraction: which paths lie strictly inside a folder.
#include <gtest/gtest.h>

#include "base/path_steps.h"

namespace qb {
namespace {

TEST(UnpackGuard, PathsStrictlyInsideAFolder) {
  const struct {
    const char* Path;
    const char* Folder;
    bool Inside;
  } cases[] = {
      {"/r/a.txt", "/r/", true},
      {"\\r\\sub\\a.txt", "/r", true},
      {"/r/sub/../a.txt", "/r/", true},
      {"/r/./a.txt", "/r/", true},
      {"/r//a.txt", "/r/", true},
      {"/r/", "/r/", false},  // the folder itself
      {"/r/sub/..", "/r/", false},
      {"/r/../a.txt", "/r/", false},
      {"/r/sub/../../a.txt", "/r/", false},
      {"/rx/a.txt", "/r/", false},
      {"/a.txt", "/r/", false},
      {"/../r/a.txt", "/r/", true},  // ".." stops at the root
      {"a.txt", "/r/", false},       // relative against rooted
      {".\\a.txt", ".\\", true},
      {"a.txt", ".\\", true},
      {"..\\a.txt", ".\\", false},
      {"out\\..\\..\\a.txt", "out\\", false},
      {"../up/a.txt", "../up/", true},
      {"C:\\r\\a.txt", "c:\\r\\", true},  // drive letters in either case
      {"C:\\r\\D:\\a.txt", "C:\\r\\", false},
      {"C:\\r\\x:y", "C:\\r\\", false},
      {"C:a.txt", "C:\\", false},  // drive-relative is not the drive's root
      {"D:\\r\\a.txt", "C:\\r\\", false},
      {"\\\\server\\share\\a.txt", "\\r\\", false},
      {"\\\\server\\share\\a.txt", "\\\\server\\share\\", true},
      {"/r/A.txt", "/R/", false},  // names compare as written
  };
  for (const auto& c : cases)
    EXPECT_EQ(PathStrictlyInside(c.Path, c.Folder), c.Inside) << c.Path << " in " << c.Folder;
}

TEST(UnpackGuard, DeviceAndStreamNamesBelowTheFolder) {
  const struct {
    const char* Path;
    const char* Hazard;  // "" for a plain file name
  } cases[] = {
      {"/r/CON", "names a device ('CON')"},
      {"/r/sub/nul.txt", "names a device ('nul.txt')"},
      {"/r/Aux.tar.gz", "names a device ('Aux.tar.gz')"},
      {"/r/PRN.", "names a device ('PRN.')"},
      {"/r/com1  ", "names a device ('com1  ')"},
      {"/r/LPT9 .log", "names a device ('LPT9 .log')"},
      {"/r/COM9/x.txt", "names a device ('COM9')"},
      {"/r/a.txt:evil", "names a stream ('a.txt:evil')"},
      {"/r/dir:x/a.txt", "names a stream ('dir:x')"},
      {"C:\\r\\a.txt", ""},  // the folder's own drive is no stream
      {"/r/CONSOLE", ""},
      {"/r/COM10", ""},
      {"/r/COM0", ""},
      {"/r/LPT", ""},
      {"/r/xnul", ""},
      {"/r/con-fig.txt", ""},
      {"/r/a.con", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowsNameHazard(c.Path, c.Path[0] == 'C' ? "C:\\r\\" : "/r/"), c.Hazard) << c.Path;
}

TEST(UnpackGuard, StepsAndPrefixes) {
  EXPECT_EQ(SplitPathSteps("C:\\a\\.\\b\\..\\c").Prefix, "C:\\");
  EXPECT_EQ(SplitPathSteps("C:\\a\\.\\b\\..\\c").Steps, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(SplitPathSteps("c:x").Prefix, "C:");
  EXPECT_EQ(SplitPathSteps("//host/share").Prefix, "\\\\");
  EXPECT_EQ(SplitPathSteps("../../x").Steps, (std::vector<std::string>{"..", "..", "x"}));
  EXPECT_EQ(SplitPathSteps("").Steps.size(), 0u);
}

}  // namespace
}  // namespace qb

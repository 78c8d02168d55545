// The lexical test behind safe extraction: which paths lie strictly inside a folder.
#include <gtest/gtest.h>

#include "archive/unpack_guard.h"

namespace qb {
namespace {

// What counts is the steps left once "." and ".." are resolved. "/r/sub/../a.txt" leaves r and
// a.txt, one step more than the folder's r, so it is inside; "/r/sub/.." leaves r alone, which is
// the folder itself and so not strictly inside.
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

TEST(UnpackGuard, StepsAndPrefixes) {
  EXPECT_EQ(SplitPathSteps("C:\\a\\.\\b\\..\\c").Prefix, "C:\\");
  EXPECT_EQ(SplitPathSteps("C:\\a\\.\\b\\..\\c").Steps, (std::vector<std::string>{"a", "c"}));
  // The missing backslash tells a drive-relative path from a rooted one, which is why "C:a.txt" is
  // not inside "C:\".
  EXPECT_EQ(SplitPathSteps("c:x").Prefix, "C:");
  EXPECT_EQ(SplitPathSteps("//host/share").Prefix, "\\\\");
  // Without a root there is nothing for a leading ".." to cancel, so both stay as steps.
  EXPECT_EQ(SplitPathSteps("../../x").Steps, (std::vector<std::string>{"..", "..", "x"}));
  EXPECT_EQ(SplitPathSteps("").Steps.size(), 0u);
}

}  // namespace
}  // namespace qb

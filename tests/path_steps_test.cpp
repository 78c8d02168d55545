// The lexical test behind safe extraction: which paths lie strictly inside a folder.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/path_steps.h"
#include "packager/unpack_guard.h"
#include "platform/platform.h"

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
      {"C:\\r\\a.txt", "c:\\r\\", true},      // drive letters in either case
      {"C:\\r\\D:\\a.txt", "C:\\r\\", true},  // a drive-like step is WindowsNameHazard's
      {"/r/Algorithm::Diff.3pm", "/r/", true},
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
      {"/r/man3/Algorithm::Diff.3pm", "names a stream ('Algorithm::Diff.3pm')"},
      {"C:\\r\\D:\\a.txt", "names a drive ('D:')"},
      {"C:\\r\\x:y", "names a drive ('x:y')"},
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

// Device, stream and drive names are hazards of Windows: refused where the unpacking
// system reads names as Windows does, plain names on Linux. Names that leave the root are
// refused everywhere.
TEST(UnpackGuard, WindowsHazardsAreRefusedWhereTheSystemIsWindows) {
  for (const char* name : {"aux.c", "sub\\CON", "Algorithm::Diff.3pm", "a.txt:s", "x\\D:\\y"}) {
    const std::string archived = std::string("%AppPath%") + name;
    const std::string target = std::string("/r/") + name;
    if (os::WindowsPathRules())
      EXPECT_THROW(CheckInsideRoot("item", archived, target, "/r/", ""), QbError) << name;
    else
      EXPECT_NO_THROW(CheckInsideRoot("item", archived, target, "/r/", "")) << name;
  }
  EXPECT_THROW(CheckInsideRoot("item", "%AppPath%..\\up", "/r/..\\up", "/r/", ""), QbError);
  EXPECT_THROW(CheckInsideRoot("item", "C:\\x", "C:\\x", "/r/", ""), QbError);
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

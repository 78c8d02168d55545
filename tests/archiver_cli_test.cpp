// The quenby tool as a packager's archiver: whole trees, reproducible archives, items
// picked by name, edits that copy untouched items byte for byte, CRC lists made from
// installed files, archive information, a chain cut short, and JSON that is valid UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/paths.h"
#include "integrity/crc32.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/archive_fixtures.h"
#include "support/env_scope.h"
#include "support/json.h"
#include "support/links.h"
#include "support/os_kind.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

// Drops the carriage returns so that expectations written with "\n" hold on every system. A test
// that must see "\r\n" reads Out from Quenby instead.
std::string Unix(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// True when every byte sequence of `text` is well-formed UTF-8: no overlong form, no
// surrogate, nothing above U+10FFFF.
bool ValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 0;
    if (n == 0 || i + n > text.size()) return false;
    uint32_t code = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if ((n > 1 && code < least[n]) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Sets a file's last-write time to a UTC calendar time.
void SetWriteTime(const std::string& path, int year, int month, int day) {
  os::LocalTime t;
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = 12;
  os::FileTime ft = 0;
  // A failing ASSERT leaves this helper only; the calling test goes on with the failure recorded.
  // The macro also requires the function to return void.
  ASSERT_TRUE(os::CalendarToFileTime(t, ft));
  os::File file;
  ASSERT_TRUE(file.Open(path, os::Access::ReadWrite, os::Share::None, os::Disposition::OpenExisting)) << path;
  ASSERT_TRUE(file.SetTimes(nullptr, nullptr, &ft)) << path;
}

// An archive made by hand: header, pack information and one file item per (name, content).
std::string HandMade(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string bytes =
      MakeHead(static_cast<int32_t>(files.size()), 1) + MakeItem(7, MakeBlock(std::string(859, '\0')), "");
  for (const auto& file : files)
    bytes += MakeItem(1, MakeBlock(FileInfoBytes("1", file.first, 0)), MakeBlock(file.second));
  return bytes;
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class Archiver : public ::testing::Test {
 protected:
  ProcessResult Quenby(const std::vector<std::string>& args, const std::string& workDir = "",
                       const std::string& input = "") {
    return RunProgram(BuiltBinDir() + (RunningOnWindows() ? "quenby.exe" : "quenby"), args, workDir, input);
  }

  // Standard error must be empty too, so a mere warning fails the test. Runs that should warn or
  // fail go through Quenby, which checks nothing itself.
  std::string QuenbyOk(const std::vector<std::string>& args, const std::string& workDir = "") {
    const ProcessResult run = Quenby(args, workDir);
    std::string text = "quenby";
    for (const std::string& a : args) text += " " + a;
    EXPECT_EQ(run.ExitCode, 0) << text << "\n" << run.Err;
    EXPECT_EQ(run.Err, "") << text;
    return Unix(run.Out);
  }

  // The exit code is a parameter because commands that report a finding still print JSON: check
  // ends with 1 when files differ. The encoding is checked on the raw bytes, before parsing.
  JsonValue Json(const std::vector<std::string>& args, int exitCode = 0) {
    const ProcessResult run = Quenby(args);
    EXPECT_EQ(run.ExitCode, exitCode) << run.Err;
    EXPECT_TRUE(ValidUtf8(run.Out)) << run.Out;
    JsonValue value;
    std::string error;
    EXPECT_TRUE(ParseJson(run.Out, value, error)) << error << "\n" << run.Out;
    return value;
  }

  // Index names of an archive's file items, in archive order.
  std::vector<std::string> Names(const std::string& archive) {
    std::vector<std::string> names;
    for (const JsonValue& item : Json({"list", archive, "--json"}).Items)
      names.push_back(item["name"].String);
    return names;
  }

  void MakeFolder(const std::string& name) { ASSERT_TRUE(ForceDirectories(dir / name)) << dir / name; }

  // src/ with two files on top, sub/ with a file and sub/deep/ with one, and build/ with
  // an object file to exclude.
  void MakeTree(const std::string& top) {
    // ForceDirectories makes missing parents as well, so this one call also provides the top
    // folder and sub/ for the files written below.
    MakeFolder(top + "/sub/deep");
    MakeFolder(top + "/build");
    dir.Write(top + "/a.txt", "alpha");
    dir.Write(top + "/z.ini", "[S]\r\nK=V\r\n");
    dir.Write(top + "/sub/s2.txt", "s2");
    dir.Write(top + "/sub/deep/d.bin", SampleBytes(5000));
    dir.Write(top + "/build/x.o", "object");
  }

  TempDir dir;
};

// ---------------------------------------------------------------- trees

TEST_F(Archiver, PackRecursiveNamesEveryFileByItsPathAndUnpackRecreatesTheTree) {
  MakeTree("src");
  // The archive inside the tree it packs is never packed into itself.
  const std::string archive = dir / "src/self.dat";
  QuenbyOk({"pack", "-q", "-r", archive, dir / "src", "--exclude", "*.o"});
  QuenbyOk({"pack", "-q", "-r", archive, dir / "src", "--exclude", "*.o"});
  const std::vector<std::string> names = Names(archive);
  const std::vector<std::string> sorted = [&] {
    std::vector<std::string> s = names;
    std::sort(s.begin(), s.end());
    return s;
  }();
  EXPECT_EQ(sorted, (std::vector<std::string>{"a.txt", "sub\\deep\\d.bin", "sub\\s2.txt", "z.ini"}));
  // A folder's files come before its subfolders' files.
  const auto at = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_LT(std::max(at("a.txt"), at("z.ini")), at("sub\\s2.txt"));
  EXPECT_LT(at("sub\\s2.txt"), at("sub\\deep\\d.bin"));

  QuenbyOk({"unpack", "-q", archive, "-C", dir / "out"});
  EXPECT_EQ(dir.Read("out/sub/deep/d.bin"), SampleBytes(5000));
  EXPECT_EQ(dir.Read("out/z.ini"), "[S]\r\nK=V\r\n");
  EXPECT_FALSE(os::FileExists(dir / "out/build/x.o"));
  EXPECT_FALSE(os::FileExists(dir / "out/self.dat"));

  // -C names the files relative to another folder; an excluded folder is not entered.
  QuenbyOk({"pack", "-q", "-r", dir / "c.dat", "-C", dir / "src", "sub"});
  std::vector<std::string> relative = Names(dir / "c.dat");
  std::sort(relative.begin(), relative.end());
  EXPECT_EQ(relative, (std::vector<std::string>{"sub\\deep\\d.bin", "sub\\s2.txt"}));
  QuenbyOk({"pack", "-q", "-r", dir / "c.dat", "-C", dir / "src", "sub", "--exclude", "sub/deep"});
  EXPECT_EQ(Names(dir / "c.dat"), std::vector<std::string>{"sub\\s2.txt"});
}

TEST_F(Archiver, PackRecursiveSkipsLinksToFoldersAndSpecialFilesWithAWarning) {
  if (RunningOnWindows()) GTEST_SKIP() << "Windows shows links and pipes as what they name";
  MakeTree("src");
  ASSERT_TRUE(MakeLink("sub", dir / "src/sublink", true));
  ASSERT_TRUE(MakeLink("a.txt", dir / "src/alink", false));
  ASSERT_TRUE(MakeFifo(dir / "src/pipe"));
  const ProcessResult run = Quenby({"pack", "-q", "-r", dir / "t.dat", dir / "src"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "warning: " + (dir / "src/sublink") + ": skipped, a link to a folder"))
      << run.Err;
  EXPECT_TRUE(Contains(run.Err, "warning: " + (dir / "src/pipe") + ": skipped, not a regular file"))
      << run.Err;
  const std::vector<std::string> names = Names(dir / "t.dat");
  EXPECT_EQ(std::count(names.begin(), names.end(), "alink"), 1) << "a link to a file packs the file";
  EXPECT_EQ(
      std::count_if(names.begin(), names.end(), [](const std::string& n) { return Contains(n, "sublink"); }),
      0);

  // A name that an archived name cannot hold stops the run and names the file.
  const std::string odd = dir.Path() + "src/back\\slash.txt";  // one name on Linux
  FILE* file = std::fopen(odd.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const ProcessResult bad = Quenby({"pack", "-q", "-r", dir / "u.dat", dir / "src"});
  EXPECT_EQ(bad.ExitCode, 3);
  EXPECT_TRUE(Contains(bad.Err, "back\\slash.txt")) << bad.Err;
  EXPECT_FALSE(os::FileExists(dir / "u.dat"));
  for (const char* made : {"src/sublink", "src/alink", "src/pipe"}) DropLink(dir / made);
  std::remove(odd.c_str());
}

TEST_F(Archiver, ANameOutsideTheCodePageStopsOnlyWhatWouldPackIt) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has the system's code page, and its names are made with POSIX calls here";
#else
  // This process names files in UTF-8 for the test, as the system does: "Café crème" has
  // a form in the tool's code page 936, "Über" none.
  const uint32_t codePage = os::AnsiCodePage();
  ASSERT_TRUE(os::SetAnsiCodePage(65001));
  const std::string top = dir.Path() + "tree/Caf\xC3\xA9 cr\xC3\xA8me";
  for (const std::string& folder : {dir.Path() + "tree", top, top + "/\xC3\x9C" + "ber"})
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
  WriteFileBytes(top + "/c.txt", "c");
  WriteFileBytes(top + "/\xC3\x9C" + "ber/x.txt", "x");
  const std::string hint =
      ": its name has no form in code page 936; use --codepage 65001, or leave it out with --exclude (pack "
      "-r, update)\n";

  const ProcessResult refused = Quenby({"pack", "-q", "-r", dir / "t.dat", dir / "tree"});
  EXPECT_EQ(refused.ExitCode, 3);
  EXPECT_EQ(refused.Err, "quenby: Cannot pack " + top + "/\xC3\x9C" + "ber" + hint);
  EXPECT_FALSE(os::FileExists(dir / "t.dat"));
  // The exclusion is matched before the name is needed, as a name or as a path.
  const std::string upperUmlaut = "\xC3\x9C";  // in UTF-8, as typed
  for (const std::string& pattern :
       {upperUmlaut + "ber", "*/" + upperUmlaut + "b?r", "Caf\xC3\xA9 cr\xC3\xA8me/" + upperUmlaut + "*"}) {
    QuenbyOk({"pack", "-q", "-r", dir / "t.dat", dir / "tree", "--exclude", pattern});
    const std::vector<std::string> names = Names(dir / "t.dat");
    EXPECT_EQ(names, std::vector<std::string>{"Caf\xC3\xA9 cr\xC3\xA8me\\c.txt"}) << pattern;
  }
  QuenbyOk({"pack", "-q", "-r", dir / "t.dat", dir / "tree",
            "--exclude=\xC3\x9C"
            "ber"});
  QuenbyOk({"update", dir / "t.dat", dir / "tree", "--exclude",
            "\xC3\x9C"
            "ber"});
  // A one-level pack wants the folder's files, not its subfolders' names.
  QuenbyOk({"pack", "-q", dir / "one.dat", top});
  EXPECT_EQ(Names(dir / "one.dat"), std::vector<std::string>{"c.txt"});
  // The refusal stays for a file that would be packed, and UTF-8 takes every name.
  WriteFileBytes(top + "/\xC3\x9C" + "ber.txt", "u");
  const ProcessResult file = Quenby({"pack", "-q", dir / "one.dat", top});
  EXPECT_EQ(file.ExitCode, 3);
  EXPECT_EQ(file.Err, "quenby: Cannot pack " + top + "/\xC3\x9C" + "ber.txt" + hint);
  QuenbyOk({"--codepage", "65001", "pack", "-q", "-r", dir / "u.dat", dir / "tree"});
  EXPECT_EQ(Json({"--codepage", "65001", "list", dir / "u.dat", "--json"}).Items.size(), 3u);
  EXPECT_TRUE(RemoveTree(dir / "tree"));
  os::SetAnsiCodePage(codePage);
#endif
}

TEST_F(Archiver, AFolderThatCannotBeReadStopsTheWalkUnlessExcluded) {
#ifdef _WIN32
  GTEST_SKIP() << "folder rights are set with POSIX calls";
#else
  // As an ordinary user, since root reads every folder (and the suites run as root).
  std::string program = BuiltBinDir() + "quenby";
  std::vector<std::string> prefix;
  if (::geteuid() == 0) {
    if (!os::FileExists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run the tool as nobody";
    prefix = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program};
    program = "/usr/bin/setpriv";
  }
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), prefix.begin(), prefix.end());
    return RunProgram(program, args);
  };
  MakeTree("src");
  MakeFolder("src/locked/in");
  dir.Write("src/locked/in/l.txt", "l");
  MakeFolder("out");
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "out").c_str(), 0777), 0);
  if (run({"pack", "-q", "-r", dir / "out/probe.dat", dir / "src/sub"}).ExitCode != 0)
    GTEST_SKIP() << "nobody cannot reach the test's folder";
  const std::string archive = dir / "out/t.dat";
  ASSERT_EQ(run({"pack", "-q", "-r", archive, dir / "src", "--exclude", "locked"}).ExitCode, 0);
  const std::string packed = ReadFileBytes(archive);
  // No rights at all, and reading without looking up (no "x"): the folder is left unread.
  for (const mode_t mode : {0000, 0600}) {
    ASSERT_EQ(::chmod((dir / "src/locked").c_str(), mode), 0);
    const std::string message =
        "quenby: Cannot read the folder " + (dir / "src/locked") + "/: Permission denied\n";
    const ProcessResult pack = run({"pack", "-q", "-r", dir / "out/u.dat", dir / "src"});
    EXPECT_EQ(pack.ExitCode, 3) << mode;
    EXPECT_EQ(pack.Err, message) << mode;
    EXPECT_FALSE(os::FileExists(dir / "out/u.dat"));
    const ProcessResult update = run({"update", archive, dir / "src"});
    EXPECT_EQ(update.ExitCode, 3) << mode;
    EXPECT_EQ(update.Err, message) << mode;
    EXPECT_EQ(ReadFileBytes(archive), packed) << mode;
    const ProcessResult excluded = run({"update", archive, dir / "src", "--exclude", "locked"});
    EXPECT_EQ(excluded.ExitCode, 0) << excluded.Err;
  }
  ASSERT_EQ(::chmod((dir / "src/locked").c_str(), 0755), 0);
#endif
}

// ---------------------------------------------------------------- reproducible archives

TEST_F(Archiver, ReproducibleArchivesAreTheSameBytesFromAnotherFolderAndAnotherTime) {
  MakeTree("one");
  MakeTree("two/deeper/copy");
  // Different times on each side, all later than the fixed time, but one file older.
  for (const char* name : {"a.txt", "z.ini", "sub/s2.txt", "sub/deep/d.bin", "build/x.o"}) {
    SetWriteTime(dir / ("one/" + std::string(name)), 2030, 1, 1);
    SetWriteTime(dir / ("two/deeper/copy/" + std::string(name)), 2031, 6, 1);
  }
  SetWriteTime(dir / "one/a.txt", 2001, 2, 3);
  SetWriteTime(dir / "two/deeper/copy/a.txt", 2001, 2, 3);

  const std::string epoch = "1700000000";  // 2023-11-14 22:13:20 UTC
  ASSERT_TRUE(os::SetEnv("SOURCE_DATE_EPOCH", epoch));
  QuenbyOk({"pack", "-q", "-j", "1", "-r", dir / "one.dat", dir / "one"});
  ASSERT_TRUE(os::SetEnv("SOURCE_DATE_EPOCH", ""));
  QuenbyOk({"pack", "-q", "-j", "4", "-r", dir / "two.dat", "."}, dir / "two/deeper/copy");
  const std::string withEnv = ReadFileBytes(dir / "one.dat");
  EXPECT_NE(withEnv, ReadFileBytes(dir / "two.dat")) << "without a fixed time the clock's times are written";

  QuenbyOk({"pack", "-q", "-j", "4", "-r", dir / "two.dat", ".", "--mtime", "@" + epoch},
           dir / "two/deeper/copy");
  EXPECT_EQ(withEnv, ReadFileBytes(dir / "two.dat"));
  QuenbyOk({"pack", "-q", "-r", dir / "three.dat", dir / "one", "--mtime", "2023-11-14 22:13:20"});
  EXPECT_EQ(withEnv, ReadFileBytes(dir / "three.dat"));

  const double fixed = 25569.0 + 1700000000.0 / 86400.0;  // that UTC time as a date-time
  EXPECT_NEAR(GetF64(withEnv, 28), fixed, 1e-9);
  EXPECT_EQ(GetF64(withEnv, 28), GetF64(withEnv, 36));
  const std::vector<RawItem> items = DecodeArchive(withEnv);
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(GetField(items[0].Description, 347, 512), " reproducible");
  EXPECT_EQ(GetF64(items[0].Description, 2), GetF64(withEnv, 28));
  for (size_t i = 1; i < items.size(); ++i) {
    const std::string name = GetField(items[i].Description, 16, 256);
    const double time = GetF64(items[i].Description, 272);
    if (name == "%AppPath%a.txt")
      EXPECT_LT(time, fixed - 365) << "an older file keeps its own time";
    else
      EXPECT_EQ(time, GetF64(withEnv, 28)) << name;
  }

  const ProcessResult bad =
      Quenby({"pack", "-q", "-r", dir / "bad.dat", dir / "one", "--mtime", "yesterday"});
  EXPECT_EQ(bad.ExitCode, 2);
  EXPECT_TRUE(Contains(bad.Err, "yesterday")) << bad.Err;
}

// With a fixed time every time is converted as UTC: a file older than the epoch keeps its
// own time as its UTC calendar time, so the zone of the packing machine does not show.
TEST_F(Archiver, ReproducibleArchivesAreTheSameBytesInEveryTimeZone) {
  if (RunningOnWindows()) GTEST_SKIP() << "Wine takes its zone from the Unix side when it starts";
  MakeTree("src");
  for (const char* name : {"a.txt", "z.ini", "sub/s2.txt", "sub/deep/d.bin", "build/x.o"})
    SetWriteTime(dir / ("src/" + std::string(name)), 2001, 2, 3);  // 12:00 UTC, before the epoch
  EnvScope epoch("SOURCE_DATE_EPOCH", "1700000000");
  std::string first;
  for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
    EnvScope tz("TZ", zone);
    for (const char* jobs : {"1", "4"}) {
      QuenbyOk({"pack", "-q", "-j", jobs, "-r", dir / "z.dat", dir / "src"});
      const std::string bytes = ReadFileBytes(dir / "z.dat");
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first) << zone << ", -j " << jobs;
    }
    // update compares times the same way: nothing has changed.
    EXPECT_EQ(QuenbyOk({"update", "-v", dir / "z.dat", dir / "src"}), dir / "z.dat" + ": up to date\n")
        << zone;
  }
  const std::vector<RawItem> items = DecodeArchive(first);
  ASSERT_EQ(items.size(), 6u);
  const double noonUtc = 25569.0 + (981201600.0) / 86400.0;  // 2001-02-03 12:00:00 UTC
  for (size_t i = 1; i < items.size(); ++i)
    EXPECT_NEAR(GetF64(items[i].Description, 272), noonUtc, 1e-9) << i;
}

// SOURCE_DATE_EPOCH as build systems export it: out of the format's years it is clamped
// (a note under -v), and only what is no number is refused.
TEST_F(Archiver, SourceDateEpochIsClampedToTheYearsAnArchiveHolds) {
  MakeFolder("src");
  dir.Write("src/a.txt", "alpha");
  const double earliest = 29221.0;                // 1980-01-01 00:00:00
  const double latest = 75972.0 - 2.0 / 86400.0;  // 2107-12-31 23:59:58
  const double within = 25569.0 + 1700000000.0 / 86400.0;
  struct Case {
    const char* Epoch;
    double Time;
    bool Note;
  };
  for (const Case& c : {Case{"0", earliest, true}, Case{"-86400", earliest, true},
                        Case{"315532799", earliest, true}, Case{"315532800", earliest, false},
                        Case{"1700000000", within, false}, Case{"4354819198", latest, false},
                        Case{"4354819199", latest, true}, Case{"99999999999999999999999", latest, true}}) {
    EnvScope epoch("SOURCE_DATE_EPOCH", c.Epoch);
    const ProcessResult quiet = Quenby({"pack", "-q", "-r", dir / "e.dat", dir / "src"});
    EXPECT_EQ(quiet.ExitCode, 0) << c.Epoch << "\n" << quiet.Err;
    EXPECT_EQ(quiet.Err, "") << c.Epoch << ": the note is for -v";
    EXPECT_NEAR(GetF64(ReadFileBytes(dir / "e.dat"), 28), c.Time, 1e-6) << c.Epoch;
    const ProcessResult verbose = Quenby({"pack", "-q", "-v", "-r", dir / "e.dat", dir / "src"});
    EXPECT_EQ(verbose.ExitCode, 0) << c.Epoch;
    EXPECT_EQ(Contains(verbose.Err, std::string("note: SOURCE_DATE_EPOCH=") + c.Epoch + " is "), c.Note)
        << c.Epoch << "\n"
        << verbose.Err;
  }
  for (const char* junk : {"12abc", "1.5", "-", "0x10", "1e9"}) {
    EnvScope epoch("SOURCE_DATE_EPOCH", junk);
    const ProcessResult run = Quenby({"pack", "-q", "-r", dir / "e.dat", dir / "src"});
    EXPECT_EQ(run.ExitCode, 3) << junk;
    EXPECT_TRUE(Contains(run.Err, std::string("SOURCE_DATE_EPOCH: ")) && Contains(run.Err, junk)) << run.Err;
  }
}

// ---------------------------------------------------------------- members

TEST_F(Archiver, UnpackAndListSelectItemsByTheNamesListShows) {
  MakeTree("src");
  const std::string archive = dir / "m.dat";
  QuenbyOk({"pack", "-q", "-r", archive, dir / "src"});

  struct Case {
    std::vector<std::string> Patterns;
    std::vector<std::string> Expected;  // sorted index names
  };
  const std::vector<Case> cases = {
      {{"sub/s2.txt"}, {"sub\\s2.txt"}},
      {{"sub\\s2.txt", "A.TXT"}, {"a.txt", "sub\\s2.txt"}},
      {{"sub"}, {"sub\\deep\\d.bin", "sub\\s2.txt"}},
      {{"*.txt"}, {"a.txt", "sub\\s2.txt"}},
      {{"sub/*/d.?in"}, {"sub\\deep\\d.bin"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"list", archive, "--json"};
    args.insert(args.end(), c.Patterns.begin(), c.Patterns.end());
    std::vector<std::string> listed;
    for (const JsonValue& item : Json(args).Items) listed.push_back(item["name"].String);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.Expected) << c.Patterns[0];
  }

  // A root that does not exist yet is made; only the selected items are written.
  QuenbyOk({"unpack", "-q", archive, "-C", dir / "new/root", "sub/s2.txt", "z.ini"});
  EXPECT_EQ(dir.Read("new/root/sub/s2.txt"), "s2");
  EXPECT_EQ(dir.Read("new/root/z.ini"), "[S]\r\nK=V\r\n");
  EXPECT_FALSE(os::FileExists(dir / "new/root/a.txt"));
  EXPECT_FALSE(os::DirectoryExists(dir / "new/root/build"));

  const ProcessResult missing =
      Quenby({"unpack", "-q", archive, "-C", dir / "new/root", "a.txt", "nothing.txt"});
  EXPECT_EQ(missing.ExitCode, 3);
  EXPECT_TRUE(Contains(missing.Err, "no item matches 'nothing.txt'")) << missing.Err;
  EXPECT_EQ(dir.Read("new/root/a.txt"), "alpha") << "the names that match are unpacked";
  EXPECT_EQ(Quenby({"list", archive, "nothing"}).ExitCode, 3);
}

TEST_F(Archiver, OverwriteKeepAndDryRunDecideOverExistingFiles) {
  // One item that replaces an existing file by its flag, one that keeps it.
  const std::string bytes =
      MakeHead(2, 1) + MakeItem(7, MakeBlock(std::string(859, '\0')), "") +
      MakeItem(1, MakeBlock(FileInfoBytes("1000000000000000", "%AppPath%replaced.txt", 0)),
               MakeBlock("new R")) +
      MakeItem(1, MakeBlock(FileInfoBytes("0000000000000000", "%AppPath%kept.txt", 0)), MakeBlock("new K"));
  dir.Write("f.dat", bytes);
  const auto reset = [&] {
    MakeFolder("root");
    dir.Write("root/replaced.txt", "old R");
    dir.Write("root/kept.txt", "old K");
  };
  struct Case {
    const char* Option;
    const char* Replaced;
    const char* Kept;
  };
  for (const Case& c : {Case{"", "new R", "old K"}, Case{"--overwrite", "new R", "new K"},
                        Case{"--keep", "old R", "old K"}}) {
    reset();
    std::vector<std::string> args = {"unpack", "-q", dir / "f.dat", "-C", dir / "root"};
    if (*c.Option) args.push_back(c.Option);
    QuenbyOk(args);
    EXPECT_EQ(dir.Read("root/replaced.txt"), c.Replaced) << c.Option;
    EXPECT_EQ(dir.Read("root/kept.txt"), c.Kept) << c.Option;
  }

  reset();
  const std::string plan =
      QuenbyOk({"unpack", dir / "f.dat", "-C", dir / "root", "--dry-run", "--overwrite"});
  EXPECT_TRUE(Contains(plan, "replaced.txt\n")) << plan;
  EXPECT_TRUE(Contains(plan, "kept.txt\n")) << plan;
  EXPECT_EQ(dir.Read("root/kept.txt"), "old K") << "a dry run writes nothing";
  const std::string kept = QuenbyOk({"unpack", dir / "f.dat", "-C", dir / "nowhere", "-n", "--keep"});
  EXPECT_TRUE(Contains(kept, "kept.txt\n")) << "a missing target would be written" << kept;
  EXPECT_FALSE(os::DirectoryExists(dir / "nowhere"));
  reset();
  EXPECT_TRUE(Contains(QuenbyOk({"unpack", dir / "f.dat", "-C", dir / "root", "-n", "--keep"}),
                       "kept.txt  (not written)\n"));
  EXPECT_EQ(Quenby({"unpack", dir / "f.dat", "--keep", "--overwrite"}).ExitCode, 2);
}

TEST_F(Archiver, CatAndGetTakeTheWholeNameBeforeTheLibrarysLookup) {
  // The library's lookup takes the last line holding the name: "README.FHS" holds
  // "README", "old\cfg\a.txt" holds "cfg\a.txt".
  dir.Write("e.dat", HandMade({{"%AppPath%doc\\README", "K=readme"},
                               {"%AppPath%doc\\README.FHS", "K=fhs"},
                               {"%AppPath%cfg\\a.txt", "K=exact"},
                               {"%AppPath%old\\cfg\\a.txt", "K=later"},
                               {"%AppPath%t\\x.txt", "K=small"},
                               {"%AppPath%t\\X.txt", "K=capital"}}));
  const std::string archive = dir / "e.dat";
  const struct {
    std::string Name, Content;
  } whole[] = {
      {"doc/README", "K=readme"}, {"doc\\README", "K=readme"}, {"cfg/a.txt", "K=exact"},
      {"CFG/A.TXT", "K=exact"},  // letters in either case, as Windows compares names
      {"t/x.txt", "K=small"},    // of two that differ only in case, the one as written
      {"t/X.txt", "K=capital"},   {"T/x.TXT", "K=capital"},  // else the last
  };
  for (const auto& c : whole) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(QuenbyOk({"cat", archive, c.Name}), c.Content);
    EXPECT_EQ(QuenbyOk({"cat", archive, c.Name, "--exact"}), c.Content);
    const std::string value = c.Content.substr(2) + "\n";
    EXPECT_EQ(QuenbyOk({"get", archive, c.Name, "K"}), value);
    EXPECT_EQ(QuenbyOk({"get", archive, c.Name, "k", "--exact"}), value);
  }

  // No item has the whole name: the library's lookup, and a warning naming what it took.
  const ProcessResult part = Quenby({"cat", archive, "README"});
  EXPECT_EQ(part.ExitCode, 0) << part.Err;
  EXPECT_EQ(part.Out, "K=fhs");
  EXPECT_TRUE(Contains(part.Err, "warning: ") && Contains(part.Err, "no item is named 'README'") &&
              Contains(part.Err, "'doc\\README.FHS'") && Contains(part.Err, "--exact"))
      << part.Err;
  EXPECT_EQ(Lines(Unix(part.Err)), 1u);
  const ProcessResult got = Quenby({"get", archive, "a.txt", "K"});
  EXPECT_EQ(got.ExitCode, 0) << got.Err;
  EXPECT_EQ(Unix(got.Out), "later\n");
  EXPECT_TRUE(Contains(got.Err, "'old\\cfg\\a.txt'")) << got.Err;

  // --exact refuses the lookup; a name no line holds fails either way.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"cat", archive, "README", "--exact"}, {"get", archive, "a.txt", "K", "--exact"}}) {
    const ProcessResult none = Quenby(args);
    EXPECT_EQ(none.ExitCode, 3) << args[0];
    EXPECT_TRUE(Contains(none.Err, "no item named '")) << none.Err;
    EXPECT_EQ(none.Out, "");
  }
  const ProcessResult nowhere = Quenby({"cat", archive, "nothing"});
  EXPECT_EQ(nowhere.ExitCode, 3);
  EXPECT_TRUE(Contains(nowhere.Err, "no item matches 'nothing'")) << nowhere.Err;
  EXPECT_EQ(Quenby({"get", archive, "cfg/a.txt", "Missing", "--exact"}).ExitCode, 3);
}

// ---------------------------------------------------------------- edits

TEST_F(Archiver, AddDeleteAndUpdateCopyUntouchedItemsByteForByte) {
  MakeTree("src");
  const std::string archive = dir / "e.dat";
  QuenbyOk({"pack", "-q", "-r", archive, dir / "src"});
  const auto raw = [](const std::string& bytes, const RawItem& item) {
    return bytes.substr(static_cast<size_t>(item.Position), static_cast<size_t>(item.NextPos));
  };
  // Every item of `after` named like one of `before` and not in `changed` is its bytes.
  const auto expectCopied = [&](const std::string& beforeBytes, const std::vector<std::string>& changed) {
    const std::string afterBytes = ReadFileBytes(archive);
    std::map<std::string, std::string> old;
    for (const RawItem& item : DecodeArchive(beforeBytes))
      if (item.Type == 1) old[GetField(item.Description, 16, 256)] = raw(beforeBytes, item);
    for (const RawItem& item : DecodeArchive(afterBytes)) {
      const std::string name = GetField(item.Description, 16, 256);
      if (item.Type != 1 || !old.count(name) || std::count(changed.begin(), changed.end(), name)) continue;
      EXPECT_EQ(raw(afterBytes, item), old[name]) << name;
    }
  };

  std::string bytes = ReadFileBytes(archive);
  dir.Write("extra.cfg", "extra");
  dir.Write("a2.txt", "replacement");
  QuenbyOk({"add", archive, dir / "extra.cfg", "--as", "conf/extra.cfg", "--flag", "0000000000000001"});
  QuenbyOk({"add", archive, dir / "a2.txt", "--as", "A.TXT"});
  expectCopied(bytes, {"%AppPath%a.txt"});
  const JsonValue listed = Json({"list", archive, "--json"});
  ASSERT_EQ(listed.Items.size(), 6u);  // five files, one added, one replaced
  EXPECT_EQ(listed.Items.back()["name"].String, "conf\\extra.cfg");
  EXPECT_EQ(listed.Items.back()["flag"].String, "0000000000000001");
  EXPECT_EQ(QuenbyOk({"cat", archive, "A.TXT", "--exact"}), "replacement");

  bytes = ReadFileBytes(archive);
  QuenbyOk({"delete", archive, "build", "conf/*.cfg"});
  expectCopied(bytes, {});
  std::vector<std::string> left = Names(archive);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"A.TXT", "sub\\deep\\d.bin", "sub\\s2.txt", "z.ini"}));

  // A name that selects nothing leaves the archive as it was.
  bytes = ReadFileBytes(archive);
  const ProcessResult none = Quenby({"delete", archive, "a.txt", "nothing"});
  EXPECT_EQ(none.ExitCode, 3);
  EXPECT_TRUE(Contains(none.Err, "nothing")) << none.Err;
  EXPECT_EQ(ReadFileBytes(archive), bytes);
  EXPECT_EQ(Quenby({"add", archive, dir / "no-such-file"}).ExitCode, 3);
  EXPECT_EQ(ReadFileBytes(archive), bytes);

  // update: a file changed in size, one changed in time, one new, and a.txt, whose item
  // (A.TXT) another file replaced; the rest stays.
  dir.Write("src/sub/s2.txt", "s2 grown");
  SetWriteTime(dir / "src/z.ini", 2029, 3, 4);
  dir.Write("src/sub/new.txt", "new");
  bytes = ReadFileBytes(archive);
  const std::string out =
      QuenbyOk({"update", archive, dir / "src", "--exclude", "build", "--exclude", "e.dat", "-v"});
  EXPECT_TRUE(Contains(out, "replaced sub\\s2.txt\n")) << out;
  EXPECT_TRUE(Contains(out, "replaced z.ini\n")) << out;
  EXPECT_TRUE(Contains(out, "added    sub\\new.txt\n")) << out;
  EXPECT_TRUE(Contains(out, "replaced A.TXT\n")) << out;
  EXPECT_TRUE(Contains(out, "3 replaced, 1 added, 0 deleted, 1 copied unchanged")) << out;
  expectCopied(bytes, {"%AppPath%sub\\s2.txt", "%AppPath%z.ini", "%AppPath%A.TXT"});
  EXPECT_EQ(QuenbyOk({"cat", archive, "sub/s2.txt", "--exact"}), "s2 grown");
  EXPECT_EQ(QuenbyOk({"update", archive, dir / "src", "--exclude", "build", "--exclude", "e.dat", "-v"}),
            archive + ": up to date\n");
  EXPECT_TRUE(Contains(QuenbyOk({"test", archive}), "no errors"));
}

// Items whose names differ only in case (libffi8's Index.html and index.html, valgrind's
// FAQ.html and faq.html): two files on Linux, so every edit takes the name as written
// first, and only a name that no item has so takes one without regard to case.
TEST_F(Archiver, EditsTakeTheNameAsWrittenFirst) {
  dir.Write("t.dat", HandMade({{"%AppPath%html\\index.html", "lower"},
                               {"%AppPath%html\\Index.html", "upper"},
                               {"%AppPath%c.dat", "c"}}));
  const std::string archive = dir / "t.dat";
  dir.Write("new.html", "new");
  const std::string before = ReadFileBytes(archive);
  const ProcessResult added = Quenby({"add", "-v", archive, dir / "new.html", "--as", "html/index.html"});
  EXPECT_EQ(added.ExitCode, 0) << added.Err;
  EXPECT_TRUE(Contains(added.Out, "1 replaced, 0 added, 0 deleted, 2 copied unchanged")) << added.Out;
  // The new item and the other twin would be one file on Windows.
  EXPECT_TRUE(Contains(added.Err, "warning: ") && Contains(added.Err, "'html\\index.html'") &&
              Contains(added.Err, "'html\\Index.html'") && Contains(added.Err, "differs only in case"))
      << added.Err;
  EXPECT_EQ(QuenbyOk({"cat", archive, "html/index.html"}), "new");
  EXPECT_EQ(QuenbyOk({"cat", archive, "html/Index.html"}), "upper");
  const std::vector<RawItem> old = DecodeArchive(before), now = DecodeArchive(ReadFileBytes(archive));
  ASSERT_EQ(now.size(), old.size());
  EXPECT_EQ(now[2].Description, old[2].Description) << "the twin is copied unchanged";

  QuenbyOk({"delete", archive, "c.dat", "html/index.html"});
  EXPECT_EQ(Names(archive), std::vector<std::string>{"html\\Index.html"});
  // No item is named so as written: the name in other letters takes the one there is.
  QuenbyOk({"add", archive, dir / "new.html", "--as", "HTML/INDEX.HTML"});
  EXPECT_EQ(Names(archive), std::vector<std::string>{"HTML\\INDEX.HTML"});
  QuenbyOk({"delete", archive, "html/index.html"});
  EXPECT_EQ(Names(archive), std::vector<std::string>{});

  // Patterns too: one that matches names as written selects only those.
  dir.Write("g.dat", HandMade({{"%AppPath%a.TXT", "1"}, {"%AppPath%b.txt", "2"}, {"%AppPath%B.TXT", "3"}}));
  QuenbyOk({"delete", dir / "g.dat", "*.TXT"});
  EXPECT_EQ(Names(dir / "g.dat"), std::vector<std::string>{"b.txt"});
  QuenbyOk({"delete", dir / "g.dat", "B*"});
  EXPECT_EQ(Names(dir / "g.dat"), std::vector<std::string>{});
}

TEST_F(Archiver, CaseTwinsOfATreeKeepAnItemEach) {
  if (RunningOnWindows()) GTEST_SKIP() << "a Windows folder cannot hold names that differ only in case";
  MakeFolder("src/html");
  dir.Write("src/html/index.html", "lower");
  dir.Write("src/html/Index.html", "upper");
  dir.Write("src/c.dat", "c");
  const std::string archive = dir / "t.dat";
  const ProcessResult packed = Quenby({"pack", "-q", "-r", archive, dir / "src"});
  EXPECT_EQ(packed.ExitCode, 0) << packed.Err;
  EXPECT_EQ(Lines(packed.Err), 1u) << packed.Err;
  EXPECT_TRUE(
      Contains(packed.Err, "warning: " + (dir / "src/html/index.html") + ": the name 'html\\index.html'") &&
      Contains(packed.Err, "differs only in case from 'html\\Index.html' (" + (dir / "src/html/Index.html") +
                               "): unpacked on Windows, the later replaces the earlier"))
      << packed.Err;
  std::vector<std::string> names = Names(archive);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c.dat", "html\\Index.html", "html\\index.html"}));

  // The unchanged tree changes nothing; a changed twin replaces its own item alone.
  EXPECT_EQ(QuenbyOk({"update", "-v", archive, dir / "src"}), archive + ": up to date\n");
  dir.Write("src/html/Index.html", "upper, longer");
  const ProcessResult updated = Quenby({"update", "-v", archive, dir / "src"});
  EXPECT_EQ(updated.ExitCode, 0) << updated.Err;
  EXPECT_TRUE(Contains(updated.Out, "replaced html\\Index.html\n")) << updated.Out;
  EXPECT_TRUE(Contains(updated.Out, "1 replaced, 0 added, 0 deleted, 2 copied unchanged")) << updated.Out;
  EXPECT_TRUE(Contains(updated.Err, "differs only in case")) << updated.Err;
  EXPECT_EQ(QuenbyOk({"cat", archive, "html/index.html"}), "lower");
  EXPECT_EQ(QuenbyOk({"cat", archive, "html/Index.html"}), "upper, longer");

  // An archive packed on Windows holds one of them, in yet other letters: one file takes
  // its item, the other is added, and neither is lost.
  dir.Write("old.html", "old");
  const std::string windows = dir / "w.dat";
  QuenbyOk({"add", windows, dir / "old.html", "--as", "html/INDEX.HTML"});
  const ProcessResult merged = Quenby({"update", "-v", windows, dir / "src"});
  EXPECT_EQ(merged.ExitCode, 0) << merged.Err;
  EXPECT_TRUE(Contains(merged.Out, "1 replaced, 2 added")) << merged.Out;
  names = Names(windows);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c.dat", "html\\INDEX.HTML", "html\\index.html"}));
  EXPECT_EQ(QuenbyOk({"cat", windows, "html/index.html"}), "lower");
  EXPECT_EQ(QuenbyOk({"cat", windows, "html/INDEX.HTML"}), "upper, longer");

  // --strict-names: an error, and nothing written.
  const ProcessResult strict = Quenby({"pack", "-q", "-r", dir / "s.dat", dir / "src", "--strict-names"});
  EXPECT_EQ(strict.ExitCode, 3);
  EXPECT_TRUE(Contains(strict.Err, "'html\\index.html'") && Contains(strict.Err, "--strict-names"))
      << strict.Err;
  EXPECT_FALSE(Contains(strict.Err, "warning:")) << strict.Err;
  EXPECT_FALSE(os::FileExists(dir / "s.dat"));
  const std::string bytes = ReadFileBytes(archive);
  dir.Write("src/html/INDEX.html", "third");
  EXPECT_EQ(Quenby({"update", archive, dir / "src", "--strict-names"}).ExitCode, 3);
  EXPECT_EQ(ReadFileBytes(archive), bytes);
}

// Names a Linux tree holds and Windows cannot (634 Perl manual pages named like
// "Algorithm::Diff.3pm.gz", "aux.c"): packed with a warning naming each, refused with
// --strict-names, so the packager learns of them at pack time.
TEST_F(Archiver, PackingWarnsAboutNamesWindowsCannotHold) {
  const struct {
    const char* Name;  // as archived, below %AppPath%
    const char* Why;   // "" for a name Windows holds
  } cases[] = {
      {"man3\\Algorithm::Diff.3pm.gz", "'Algorithm::Diff.3pm.gz' holds \":\""},
      {"aux.c", "it is a device name"},
      {"sub\\CON\\x.txt", "'CON' is a device name"},
      {"lpt1 .log", "it is a device name"},
      {"a<b", "it holds \"<\""},
      {"a>b", "it holds \">\""},
      {"say \"hi\"", "it holds \"\"\""},
      {"a|b", "it holds \"|\""},
      {"why?", "it holds \"?\""},
      {"star*", "it holds \"*\""},
      {"trail.", "it ends in a dot"},
      {"dir. \\x", "'dir. ' ends in a blank"},
      {"auxiliary.c", ""},
      {"com10.txt", ""},
      {"x.aux", ""},
  };
  dir.Write("plain.txt", "plain");
  std::string list;
  for (const auto& c : cases) list += "1 1 " + (dir / "plain.txt") + "^%AppPath%" + c.Name + "^\r\n";
  dir.Write("names.lst", list);
  const ProcessResult packed = Quenby({"pack", "-q", dir / "n.dat", "--list", dir / "names.lst"});
  EXPECT_EQ(packed.ExitCode, 0) << packed.Err;
  size_t warned = 0, line = 0;
  for (const auto& c : cases) {
    ++line;
    const std::string expected = "warning: line " + std::to_string(line) + " of " + (dir / "names.lst") +
                                 ": Windows cannot hold the name '" + c.Name + "': " + c.Why + "\n";
    EXPECT_EQ(Contains(Unix(packed.Err), expected), *c.Why != 0) << c.Name << "\n" << packed.Err;
    warned += *c.Why != 0;
  }
  EXPECT_EQ(Lines(Unix(packed.Err)), warned) << packed.Err;
  EXPECT_EQ(Names(dir / "n.dat").size(), std::size(cases));

  const ProcessResult strict =
      Quenby({"pack", "-q", dir / "s.dat", "--list", dir / "names.lst", "--strict-names"});
  EXPECT_EQ(strict.ExitCode, 3);
  EXPECT_EQ(Lines(Unix(strict.Err)), warned + 1) << strict.Err;
  EXPECT_FALSE(os::FileExists(dir / "s.dat"));
  // add warns the same way.
  const ProcessResult added = Quenby({"add", dir / "n.dat", dir / "plain.txt", "--as", "nul"});
  EXPECT_EQ(added.ExitCode, 0) << added.Err;
  EXPECT_TRUE(Contains(added.Err, "Windows cannot hold the name 'nul': it is a device name")) << added.Err;
  EXPECT_EQ(Quenby({"add", dir / "z.dat", dir / "plain.txt", "--as", "nul", "--strict-names"}).ExitCode, 3);
  EXPECT_FALSE(os::FileExists(dir / "z.dat")) << "an archive made for the edit goes with it";

  if (RunningOnWindows()) return;
  // A tree that holds them: each named by its path.
  MakeFolder("src/man3");
  dir.Write("src/man3/Algorithm::Diff.3pm.gz", "pod");
  dir.Write("src/aux.c", "c");
  dir.Write("src/ok.txt", "ok");
  const ProcessResult tree = Quenby({"pack", "-q", "-r", dir / "t.dat", dir / "src"});
  EXPECT_EQ(tree.ExitCode, 0) << tree.Err;
  EXPECT_TRUE(
      Contains(tree.Err, "warning: " + (dir / "src/aux.c") + ": Windows cannot hold the name 'aux.c'"))
      << tree.Err;
  EXPECT_TRUE(Contains(tree.Err, "warning: " + (dir / "src/man3/Algorithm::Diff.3pm.gz") + ": ")) << tree.Err;
  EXPECT_EQ(Lines(tree.Err), 2u) << tree.Err;
  EXPECT_EQ(Quenby({"pack", "-q", "-r", dir / "u.dat", dir / "src", "--strict-names"}).ExitCode, 3);
  EXPECT_FALSE(os::FileExists(dir / "u.dat"));
}

// The tool never cuts a name and says where a packing list goes wrong: the line, in a
// list file, standard input or an INI file's [FileList] key.
TEST_F(Archiver, PackingListErrorsNameTheLine) {
  dir.Write("a.txt", "a");
  const std::string source = dir / "a.txt";
  const std::string longName = "%AppPath%" + std::string(300, 'n');  // 309 characters
  const struct {
    std::string List, Says;
  } cases[] = {
      {"1 1 " + source + "^%AppPath%ok^\r\n\r\n// comment\r\n1 1 " + source + "^" + longName + "^\r\n",
       "line 4 of LIST: the archived name is 309 characters long, more than the 256 an archived name holds"},
      {"1 1 " + source + "^%AppPath%ok^\n\nx 1 " + source + "^x^\n", "line 3 of LIST: "},
      {"1 1 " + source + "^%AppPath%ok^\r1 1 no-caret\r", "line 2 of LIST: "},
      {"1 1 " + (dir / "missing.txt") + "^%AppPath%m^\n",
       "line 1 of LIST: no such file: " + (dir / "missing.txt")},
      {"1 1 " + dir.Path() + "^%AppPath%d^\n", "line 1 of LIST: is a folder: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Says);
    dir.Write("bad.lst", c.List);
    const ProcessResult run = Quenby({"pack", "-q", dir / "x.dat", "--list", dir / "bad.lst"});
    EXPECT_EQ(run.ExitCode, 3);
    std::string says = c.Says;
    says.replace(says.find("LIST"), 4, dir / "bad.lst");
    EXPECT_TRUE(Contains(run.Err, "quenby: " + says)) << run.Err;
    EXPECT_EQ(Lines(Unix(run.Err)), 1u) << run.Err;
    EXPECT_FALSE(os::FileExists(dir / "x.dat"));
    const ProcessResult piped = Quenby({"pack", "-q", dir / "x.dat", "--list", "-"}, "", c.List);
    EXPECT_EQ(piped.ExitCode, 3);
    says = c.Says;
    says.replace(says.find("LIST"), 4, "standard input");
    EXPECT_TRUE(Contains(piped.Err, says)) << piped.Err;
  }
  dir.Write("setup.ini", "[FileList]\r\nFile1=1 1 " + source + "^%AppPath%ok^\r\nFile2=1 1 " + source + "^" +
                             longName + "^\r\n");
  const ProcessResult ini = Quenby({"pack", "-q", dir / "x.dat", "--ini", dir / "setup.ini"});
  EXPECT_EQ(ini.ExitCode, 3);
  EXPECT_TRUE(Contains(ini.Err, (dir / "setup.ini") + " [FileList] File2: the archived name is 309"))
      << ini.Err;
  EXPECT_FALSE(os::FileExists(dir / "x.dat"));

  // add and a one-level folder pack refuse too; 256 characters are taken whole.
  EXPECT_EQ(Quenby({"add", dir / "y.dat", source, "--as", std::string(248, 'n')}).ExitCode, 3);
  EXPECT_FALSE(os::FileExists(dir / "y.dat"));
  QuenbyOk({"add", dir / "y.dat", source, "--as", std::string(247, 'n')});
  EXPECT_EQ(Names(dir / "y.dat"), std::vector<std::string>{std::string(247, 'n')});
}

// ---------------------------------------------------------------- CRC lists

TEST_F(Archiver, CrclistMakesAListThatCheckAndRefreshWorkOn) {
  MakeFolder("app/bin");
  dir.Write("app/bin/Scan.dll", "code");
  dir.Write("app/Device.ini", "[Scanner]");
  const std::string archive = dir / "app/ZmData1.dat";
  QuenbyOk({"pack", "-q", archive, dir / "app"});
  EXPECT_EQ(Quenby({"check", archive}).ExitCode, 3) << "no list yet";

  QuenbyOk({"crclist", archive, dir / "app/bin/Scan.dll", dir / "app/Device.ini"});
  EXPECT_EQ(Quenby({"cat", archive, "~Crc.Zm~"}).Out,
            "[FileList]\r\nbin\\Scan.dll=" + GetFileCrcHex(dir / "app/bin/Scan.dll") +
                "\r\nDevice.ini=" + GetFileCrcHex(dir / "app/Device.ini") + "\r\n");
  EXPECT_EQ(QuenbyOk({"check", archive}), "0 mismatches\n");

  dir.Write("app/Device.ini", "[Scanner]\r\nModel=2");
  const JsonValue changed = Json({"check", archive, "--json"}, 1);
  ASSERT_EQ(changed["mismatches"].Items.size(), 1u);
  EXPECT_EQ(changed["mismatches"].Items[0]["name"].String, "Device.ini");
  EXPECT_EQ(changed["mismatches"].Items[0]["current"].String, GetFileCrcHex(dir / "app/Device.ini"));
  QuenbyOk({"refresh", archive});
  EXPECT_EQ(QuenbyOk({"check", archive}), "0 mismatches\n");

  // Again for a file already listed: its entry is replaced where it stands. Names are
  // relative to the archive's folder whatever the current folder is.
  dir.Write("app/bin/Scan.dll", "code 2");
  QuenbyOk({"crclist", "ZmData1.dat", "bin/Scan.dll"}, dir / "app");
  EXPECT_EQ(QuenbyOk({"check", archive}), "0 mismatches\n");
  EXPECT_EQ(
      QuenbyOk({"cat", archive, "~Crc.Zm~"}).find("bin\\Scan.dll=" + GetFileCrcHex(dir / "app/bin/Scan.dll")),
      11u);

  dir.Write("outside.txt", "x");
  const ProcessResult outside = Quenby({"crclist", archive, dir / "outside.txt"});
  EXPECT_EQ(outside.ExitCode, 3);
  EXPECT_TRUE(Contains(outside.Err, "outside.txt")) << outside.Err;
}

// ---------------------------------------------------------------- info, test, JSON

TEST_F(Archiver, TestTellsAChainEndingAtTheFileEndFromACutAndInfoShowsIt) {
  MakeTree("src");
  const std::string archive = dir / "c.dat";
  QuenbyOk({"pack", "-q", "-r", archive, dir / "src", "--mtime", "@1700000000"});
  const JsonValue info = Json({"info", archive, "--json"});
  EXPECT_EQ(info["ident"].String, "ZmIntl");
  EXPECT_EQ(info["item_count"].Number, 5);
  EXPECT_EQ(info["items_found"].Number, 5);
  EXPECT_EQ(info["leading_items"].Number, 1);
  EXPECT_EQ(info["pack_time"].String, "2023-11-14 22:13:20");
  EXPECT_EQ(info["exe_title"].String, "Tessaron");
  EXPECT_EQ(info["exe_file"].String, " reproducible");
  EXPECT_EQ(info["chain"].String, "complete");
  EXPECT_TRUE(Contains(QuenbyOk({"info", archive}), "item_count:       5\n"));

  // Cut at an item boundary: as a list's comment lines give it, unless --strict.
  const JsonValue items = Json({"list", archive, "--json"});
  const std::string bytes = ReadFileBytes(archive);
  WriteFileBytes(archive, bytes.substr(0, static_cast<size_t>(items.Items[3]["offset"].Number)));
  EXPECT_EQ(QuenbyOk({"test", "-q", archive}),
            archive +
                ": 2 of the 5 header counts found the end of the file (a packing list's blank and comment "
                "lines count too)\n" +
                archive + ": 4 items tested, no errors\n");
  const ProcessResult strict = Quenby({"test", archive, "--strict"});
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_TRUE(Contains(strict.Err, "after 3 of the 5 items the header counts")) << strict.Err;
  const JsonValue json = Json({"test", archive, "--json", "--strict"}, 1);
  EXPECT_FALSE(json["ok"].Bool);
  EXPECT_EQ(json["tested"].Number, 4);
  EXPECT_EQ(Json({"test", archive, "--json"})["counts_past_end"].Number, 2);
  EXPECT_EQ(Json({"info", archive, "--json"})["chain"].String, "short");
  EXPECT_EQ(Quenby({"test", archive, "--allow-short"}).ExitCode, 0);
  EXPECT_EQ(Quenby({"test", archive, "--allow-short", "--strict"}).ExitCode, 2);
  // The readers themselves still take such an archive, as the library does.
  QuenbyOk({"unpack", "-q", archive, "-C", dir / "out"});
  EXPECT_EQ(Json({"list", archive, "--json"}).Items.size(), 3u);

  // Cut inside the next item's header: damage with or without --strict.
  WriteFileBytes(archive, bytes.substr(0, static_cast<size_t>(items.Items[3]["offset"].Number) + 5));
  for (const char* strictness : {"--allow-short", "--strict"}) {
    const ProcessResult cut = Quenby({"test", "-q", archive, strictness});
    EXPECT_EQ(cut.ExitCode, 1) << strictness;
    EXPECT_TRUE(
        Contains(cut.Err, "after 3 of the 5 items the header counts: the archive is cut inside an item"))
        << cut.Err;
    EXPECT_TRUE(Contains(cut.Out, "4 items tested, 1 damaged")) << cut.Out;
  }
}

TEST_F(Archiver, TestTakesAnArchivePackedFromAListWithCommentAndBlankLines) {
  dir.Write("a.txt", "alpha");
  dir.Write("b.txt", "beta");
  dir.Write("files.lst", "// the list's own comment\r\n1 1000000000000000 " + (dir / "a.txt") +
                             "^%AppPath%a.txt^\r\n\r\n1 1000000000000000 " + (dir / "b.txt") +
                             "^%AppPath%b.txt^\r\n");
  const std::string archive = dir / "l.dat";
  QuenbyOk({"pack", "-q", archive, "--list", dir / "files.lst"});
  EXPECT_EQ(Json({"info", archive, "--json"})["item_count"].Number, 4);
  const ProcessResult run = Quenby({"test", "-q", archive});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_TRUE(Contains(Unix(run.Out), archive + ": 2 of the 4 header counts found the end of the file"))
      << run.Out;
  EXPECT_TRUE(Contains(Unix(run.Out), archive + ": 3 items tested, no errors\n")) << run.Out;
  const JsonValue json = Json({"test", archive, "--json"});
  EXPECT_TRUE(json["ok"].Bool);
  EXPECT_EQ(json["counts_past_end"].Number, 2);
  EXPECT_EQ(Quenby({"test", "-q", archive, "--strict"}).ExitCode, 1);

  // A negative count reads no items: nothing is missing.
  const std::string none = dir / "none.dat";
  WriteFileBytes(none, MakeHead(-3, 1) + MakeItem(7, MakeBlock(std::string(859, '\0')), ""));
  EXPECT_EQ(QuenbyOk({"test", "-q", none}), none + ": 1 item tested, no errors\n");
}

// An archive of one file item named "%AppPath%" + `name`, holding "abc".
std::string OneItemArchive(const std::string& name) {
  return MakeHead(1, 1) + MakeItem(7, MakeBlock(std::string(859, '\0')), "") +
         MakeItem(1, MakeBlock(FileInfoBytes("1", "%AppPath%" + name, 0)), MakeBlock("abc"));
}

TEST_F(Archiver, JsonIsValidUtf8WhateverTheNamesHold) {
  // Windows reads names in the system's code page (1252 under Wine): every byte but five is
  // a character there, so only the Linux code pages are tried byte by byte.
  if (RunningOnWindows()) GTEST_SKIP() << "the code page is the system's";
  const struct {
    std::string codePage, name, shown;
  } cases[] = {
      {"65001", "a\x81.txt", "a\\x81.txt"},
      {"65001", "\xFF", "\\xFF"},
      {"65001", "s\xED\xA0\x80", "s\\xED\\xA0\\x80"},      // a surrogate
      {"65001", "o\xC0\xAF", "o\\xC0\\xAF"},               // "/" in an overlong form
      {"65001", "\xE4\xB8\xAD\xC3", "\xE4\xB8\xAD\\xC3"},  // 中 and a cut sequence
      {"936", "caf\xE9.txt", "caf\\xE9.txt"},              // a lead byte before "."
      {"936", "\xD6\xD0\x81", "\xE4\xB8\xAD\\x81"},        // 中 and a lone lead byte at the end
      {"1252", "caf\xE9.txt", "caf\xC3\xA9.txt"},
  };
  for (const auto& c : cases) {
    dir.Write("n.dat", OneItemArchive(c.name));
    const JsonValue listed = Json({"--codepage", c.codePage, "list", dir / "n.dat", "--json"});
    ASSERT_EQ(listed.Items.size(), 1u) << c.codePage << " " << c.shown;
    EXPECT_EQ(listed.Items[0]["name"].String, c.shown) << c.codePage;
    EXPECT_EQ(listed.Items[0]["archived_name"].String, "%AppPath%" + c.shown) << c.codePage;
    // test names a damaged item the same way (the last byte is the data's Adler-32).
    std::string bytes = ReadFileBytes(dir / "n.dat");
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    dir.Write("n.dat", bytes);
    const JsonValue tested = Json({"--codepage", c.codePage, "test", dir / "n.dat", "--json"}, 1);
    ASSERT_EQ(tested["errors"].Items.size(), 1u) << c.codePage << " " << c.shown;
    EXPECT_EQ(tested["errors"].Items[0]["item"].String, c.shown) << c.codePage;
  }
}

TEST_F(Archiver, JsonIsValidUtf8AndCrcSpeaksTheStandardForm) {
  // "é" in code page 1252 (the Latin-1 byte): a character of the system's code page under
  // Wine, a lead byte without its second byte in the tool's default code page on Linux.
  dir.Write("u.dat", OneItemArchive("caf\xE9.txt"));
  const JsonValue listed = Json({"list", dir / "u.dat", "--json"});
  ASSERT_EQ(listed.Items.size(), 1u);
  EXPECT_EQ(listed.Items[0]["name"].String, RunningOnWindows() ? "caf\xC3\xA9.txt" : "caf\\xE9.txt");
  Json({"info", dir / "u.dat", "--json"});
  if (!RunningOnWindows()) {
    // The tool's default code page on Linux is 936: a GBK name comes out as its characters.
    dir.Write("g.dat", MakeHead(1, 1) + MakeItem(7, MakeBlock(std::string(859, '\0')), "") +
                           MakeItem(1, MakeBlock(FileInfoBytes("1", "%AppPath%\xD6\xD0\xCE\xC4.txt", 0)),
                                    MakeBlock("")));
    EXPECT_EQ(Json({"list", dir / "g.dat", "--json"}).Items.at(0)["name"].String,
              "\xE4\xB8\xAD\xE6\x96\x87.txt");
  }
  EXPECT_TRUE(Json({"test", dir / "u.dat", "--json"})["ok"].Bool);

  dir.Write("abc.txt", "abc");
  dir.Write("digits.txt", "123456789");
  dir.Write("empty.txt", "");
  EXPECT_EQ(QuenbyOk({"crc", "--format", "std", dir / "abc.txt", dir / "empty.txt"}),
            "352441c2\t" + (dir / "abc.txt") + "\n00000000\t" + (dir / "empty.txt") + "\n");
  const JsonValue digests = Json({"crc", "--json", dir / "digits.txt", dir / "empty.txt"});
  ASSERT_EQ(digests.Items.size(), 2u);
  EXPECT_EQ(digests.Items[0]["crc"].String, "CBF43926");
  EXPECT_EQ(digests.Items[0]["crc32"].String, "cbf43926");
  EXPECT_EQ(digests.Items[1]["crc"].String, "");
  EXPECT_EQ(Json({"crc", "--json", "--string", "abc"})["crc"].String, "3B893697");

  // -c reads both forms; a changed or missing file fails.
  dir.Write("std.lst", "352441c2\t" + (dir / "abc.txt") + "\n00000000  " + (dir / "empty.txt") + "\n");
  dir.Write("code10.lst", QuenbyOk({"crc", dir / "digits.txt", dir / "empty.txt"}));
  EXPECT_EQ(QuenbyOk({"crc", "-c", dir / "std.lst"}),
            (dir / "abc.txt") + ": OK\n" + (dir / "empty.txt") + ": OK\n");
  EXPECT_EQ(QuenbyOk({"crc", "-c", dir / "code10.lst"}),
            (dir / "digits.txt") + ": OK\n" + (dir / "empty.txt") + ": OK\n");
  dir.Write("abc.txt", "abd");
  const ProcessResult failed = Quenby({"crc", "-c", dir / "std.lst"});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_EQ(Unix(failed.Out), (dir / "abc.txt") + ": FAILED\n" + (dir / "empty.txt") + ": OK\n");
  EXPECT_TRUE(Contains(failed.Err, "1 of 2 files did not match")) << failed.Err;
  EXPECT_EQ(Quenby({"crc", "--format", "hex", dir / "abc.txt"}).ExitCode, 2);
}

}  // namespace
}  // namespace qb

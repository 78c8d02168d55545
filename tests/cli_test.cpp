// The quenby tool, run as its own process the way people run it: every command against
// archives made in the test, its output, exit statuses and JSON, hostile archives that try
// to write outside the extraction root, and damage that `test` must name.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "integrity/crc32.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/archive_fixtures.h"
#include "support/json.h"
#include "support/links.h"
#include "support/os_kind.h"
#include "support/process.h"
#include "support/registry_sandbox.h"
#include "support/tempdir.h"
#include "tools/quenby/progress_text.h"

namespace qb {
namespace {

using namespace test;

// Starts the built quenby program as a child process and compares its exit status, output, error
// text and the files it leaves with what each command promises; only the progress text is tested
// by a direct call. The fixture holds a temporary folder and the launchers: Quenby hands back the
// raw result, QuenbyOk also demands status 0 and a silent standard error, and ListJson builds on
// QuenbyOk. Archives come from the tool's own pack command or from HandMadeArchive, which stores
// names and flags just as a test gives them. Tests that set environment variables do so before the
// launch, because the child takes its environment from this process.
std::string QuenbyPath() { return BuiltBinDir() + (RunningOnWindows() ? "quenby.exe" : "quenby"); }

// Standard output and error with Windows' CR LF turned into LF.
std::string Unix(std::string text) {
  // Takes out each CR, not just those before an LF, so this suits text output only. A test of
  // exact bytes has to compare the raw Out instead, as the one for cat does.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// One line "quenby: ..." that holds every one of `parts`.
void ExpectOneErrorLine(const ProcessResult& run, const std::vector<std::string>& parts = {}) {
  const std::string err = Unix(run.Err);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(err.rfind("quenby: ", 0), 0u) << err;
  // Exactly one LF means one message: a second diagnostic, or a message without its line end,
  // fails here even when the parts below are found.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  for (const std::string& part : parts) EXPECT_NE(err.find(part), std::string::npos) << part << " in " << err;
}

// Every file below `dir`, as paths relative to it with "/" between folders.
void ListTree(const std::string& dir, const std::string& prefix, std::set<std::string>& out) {
  // The search pattern is made by appending "*", so dir must already end with a separator; Tree
  // adds it for the first call and the recursion adds it for deeper ones. The prefix keeps "/" on
  // both systems, which lets tests spell expected names one way.
  os::DirSearch search;
  os::DirEntry entry;
  for (bool found = search.First(dir + "*", entry); found; found = search.Next(entry)) {
    // Without this skip the recursion would enter the same folder again and again.
    if (entry.Name == "." || entry.Name == "..") continue;
    // A folder is entered but not recorded itself, so an empty folder leaves no trace in the
    // result. Tests that care about a folder ask os::DirectoryExists.
    if (entry.Attributes & os::kAttrDirectory)
      ListTree(dir + entry.Name + NativePath("/"), prefix + entry.Name + "/", out);
    else
      out.insert(prefix + entry.Name);
  }
}

// Returns a set, so a comparison doesn't depend on the order in which the system lists a folder.
// Comparing the whole set also catches files that should not have appeared, which single existence
// checks would miss.
std::set<std::string> Tree(const std::string& dir) {
  std::set<std::string> files;
  ListTree(IncludeTrailingDelimiter(dir), "", files);
  return files;
}

// An archive made by hand: header, pack information and one file item per entry.
struct Entry {
  std::string Name;
  std::string Content;
  // Sixteen digits. The tests rely on the leading 1 for a file that is written, on all zeros for
  // one that leaves an existing file alone, and on a second 1 for a component that --register
  // registers.
  std::string Flag = "1000000000000000";
};

std::string HandMadeArchive(const std::vector<Entry>& entries) {
  // The head is given the number of file entries alone. The pack information item placed before
  // them isn't counted there, although the test command counts it among the items it tested.
  std::string bytes =
      MakeHead(static_cast<int32_t>(entries.size()), 1) + MakeItem(7, MakeBlock(std::string(859, '\0')), "");
  // Items are stored in the order of the entries, and the refusal tests need that: they check that
  // what stands before a refused name was written and what follows it was not. The names don't
  // pass through pack, so ones it might not produce can be stored.
  for (const Entry& e : entries)
    bytes += MakeItem(1, MakeBlock(FileInfoBytes(e.Flag, e.Name, 0)), MakeBlock(e.Content));
  return bytes;
}

// gtest builds a new fixture for each TEST_F, so no test sees files another one made.
class Cli : public ::testing::Test {
 protected:
  // Judges nothing, so failing runs use it directly. Both output streams come back as the process
  // wrote them, with CR LF on Windows; pass them through Unix before comparing text. The input
  // string is what the child reads from standard input.
  ProcessResult Quenby(const std::vector<std::string>& args, const std::string& workDir = "",
                       const std::string& input = "") {
    return RunProgram(QuenbyPath(), args, workDir, input);
  }

  // Runs and expects exit status 0 with nothing on standard error.
  std::string QuenbyOk(const std::vector<std::string>& args, const std::string& workDir = "",
                       const std::string& input = "") {
    // Fatal assertions need a function that returns void, so these are EXPECTs: after a failure
    // the output is still returned and the test runs on.
    const ProcessResult run = Quenby(args, workDir, input);
    EXPECT_EQ(run.ExitCode, 0) << ArgsText(args) << "\n" << run.Err;
    EXPECT_EQ(run.Err, "") << ArgsText(args);
    return Unix(run.Out);
  }

  // Only a label for failure messages. Arguments are joined by blanks without quotes, so one that
  // holds a blank looks like two.
  static std::string ArgsText(const std::vector<std::string>& args) {
    std::string text = "quenby";
    for (const std::string& a : args) text += " " + a;
    return text;
  }

  // When parsing fails the value is still returned, holding whatever the parser left in it.
  // Callers therefore ASSERT the number of items before they index into it.
  JsonValue ListJson(const std::string& archive) {
    const std::string out = QuenbyOk({"list", archive, "--json"});
    JsonValue value;
    std::string error;
    EXPECT_TRUE(ParseJson(out, value, error)) << error << "\n" << out;
    EXPECT_EQ(value.Type, JsonValue::Kind::Array) << out;
    return value;
  }

  // A failed ASSERT leaves this helper, not the test that called it: the test is marked as failed
  // but goes on without the folder.
  void MakeFolder(const std::string& name) { ASSERT_TRUE(ForceDirectories(dir / name)) << dir / name; }

  TempDir dir;
};

// ---------------------------------------------------------------- conventions

TEST_F(Cli, HelpAndVersion) {
  const std::string help = QuenbyOk({"--help"});
  EXPECT_EQ(help.rfind("usage: quenby COMMAND", 0), 0u) << help;
  // The line break and two blanks before the name and the blank after it tie the match to the
  // command's own row. A bare "pack" would also be found inside "unpack", and "crc" in the text on
  // exit statuses.
  for (const char* command : {"pack", "unpack", "list", "cat", "test", "crc", "check", "refresh", "get",
                              "scramble", "unscramble", "rmdir"})
    EXPECT_NE(help.find(std::string("\n  ") + command + " "), std::string::npos) << command << " in " << help;

  // Holds only while the test and the tool are built with the same QB_VERSION.
  EXPECT_EQ(QuenbyOk({"--version"}), std::string("quenby ") + QB_VERSION + "\n");

  const std::string unpackHelp = QuenbyOk({"unpack", "--help"});
  EXPECT_EQ(unpackHelp.rfind("usage: quenby unpack ARCHIVE", 0), 0u) << unpackHelp;
  for (const char* option :
       {"--allow-outside", "--windir DIR", "--register", "-C, --directory ROOT", "-q, --quiet"})
    EXPECT_NE(unpackHelp.find(option), std::string::npos) << option;
  // Help wins over missing arguments.
  EXPECT_NE(QuenbyOk({"get", "-h"}).find("usage: quenby get ARCHIVE ITEM KEY"), std::string::npos);
  EXPECT_EQ(QuenbyOk({"help", "unpack"}), unpackHelp);
  EXPECT_EQ(QuenbyOk({"help"}), help);
  // The exit statuses are listed where a pipeline's author looks for them.
  for (const char* row :
       {"\n  0      success\n", "\n  1      test, check or crc -c", "\n  2      a wrong command line\n",
        "\n  3      an input or system failure", "\n  128+N  stopped by signal N"})
    EXPECT_NE(help.find(row), std::string::npos) << row;
}

TEST_F(Cli, OptionsClusterTakeAttachedValuesAndEndAtDoubleDash) {
  MakeFolder("src");
  MakeFolder("-root");
  dir.Write("src/a.txt", "alpha");
  const std::string archive = dir / "o.dat";
  // -qv is -q -v; -j2 and -C... carry their values attached, and -qvj1 ends in one.
  EXPECT_EQ(QuenbyOk({"pack", "-qvj2", archive, dir / "src"}),
            "%AppPath%a.txt  <-  " + (dir / "src/a.txt") + "\n");
  // C takes the rest of the word as its value, so it can only stand last in a cluster; the letters
  // of the path after it are not read as options.
  EXPECT_EQ(QuenbyOk({"unpack", "-qvC" + (dir / "-root"), archive}), (dir / "-root/a.txt") + "\n");
  EXPECT_EQ(dir.Read("-root/a.txt"), "alpha");
  QuenbyOk({"unpack", "-j1", "-C", dir / "-root", archive});

  // After "--" a word that looks like an option is an argument: here a file named "-x".
  dir.Write("-x", "123456789");
  // CBF43926 is the well-known CRC-32 check value of the digits 1 to 9. The run starts in the
  // temporary folder so that the bare name "-x" finds the file.
  EXPECT_EQ(QuenbyOk({"crc", "--", "-x"}, dir.Path()), "CBF43926  -x\n");
  // The same word without "--" is read as an unknown option, which is a wrong command line and not
  // a missing file.
  EXPECT_EQ(Quenby({"crc", "-x"}, dir.Path()).ExitCode, 2);

  // "-" as the packing list is standard input.
  const std::string list = "1 1000000000000000 " + (dir / "src/a.txt") + "^%AppPath%in\\a.txt^\r\n";
  // The empty third argument is the working folder; the list itself goes in through standard
  // input.
  QuenbyOk({"pack", dir / "stdin.dat", "--list", "-"}, "", list);
  EXPECT_EQ(QuenbyOk({"cat", dir / "stdin.dat", "in\\a.txt"}), "alpha");
}

TEST_F(Cli, WrongCommandLinesExitWithTwo) {
  // Status 2 is for faults seen in the words alone, so none of the files named here has to exist.
  // The cases cover a missing or unknown command, too few or too many arguments, unknown options
  // alone and in a cluster, a value given to an option that takes none, an option without its
  // value at the end of a line or cluster, and two sources given at once.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frob"},
      {"list"},
      {"list", "--bogus", "a.dat"},
      {"list", "--json=yes", "a.dat"},
      {"unpack", "a.dat", "-C"},
      {"pack", "a.dat"},
      {"pack", "a.dat", "folder", "--list", "list.txt"},
      {"crc"},
      {"crc", "file", "--string", "abc"},
      {"get", "a.dat", "item"},
      {"scramble"},
      {"pack", "-qx", "a.dat", "folder"},
      {"pack", "a.dat", "folder", "-j"},
      {"unpack", "a.dat", "-qC"},
      {"help", "frob"},
      {"help", "pack", "unpack"},
  };
  for (const auto& args : cases) {
    const ProcessResult run = Quenby(args);
    EXPECT_EQ(run.ExitCode, 2) << ArgsText(args);
    // The usage hint belongs on standard error; a pipeline reading standard output must get
    // nothing from a failed call.
    EXPECT_EQ(run.Out, "") << ArgsText(args);
    // The expected part stops after the program's name, so it fits a hint at the general help as
    // well as one at a command's own.
    ExpectOneErrorLine(run, {"try 'quenby "});
  }
}

TEST(QuenbyProgress, ShowsBytesDoneOfTotalAndTheRate) {
  // The arguments are bytes done, bytes in total and milliseconds. Half of 1 MiB fills 10 of the
  // 20 marks, and 512 KiB in 2000 ms gives 256.0 KiB/s.
  EXPECT_EQ(quenby::ProgressText(512 * 1024, 1024 * 1024, 2000),
            "[##########..........]  512.0 KiB of 1.0 MiB  50%  256.0 KiB/s");
  // With no time passed there is no rate to compute, so it is left out instead of dividing by
  // zero. 3000 / 1024 is 2.93, shown as 2.9.
  EXPECT_EQ(quenby::ProgressText(3000, 3000, 0), "[####################]  2.9 KiB of 2.9 KiB  100%");
  // A total of 0 means there is nothing to measure against: bar, total and percentage go, while
  // the count and the rate stay. Amounts below 1024 show no decimals.
  EXPECT_EQ(quenby::ProgressText(5, 0, 1000), "5 B  5 B/s");
  // More than the total (a file that grew) shows as the total.
  EXPECT_EQ(quenby::ProgressText(200, 100, 0), "[####################]  100 B of 100 B  100%");
}

// ---------------------------------------------------------------- pack, list, unpack

TEST_F(Cli, PackedFolderListsAsTableAndJson) {
  MakeFolder("src/sub");
  const std::string big = SampleBytes(70000);
  dir.Write("src/a.txt", "alpha\r\n");
  dir.Write("src/big.bin", big);
  dir.Write("src/empty.txt", "");
  dir.Write("src/sub/deeper.txt", "not packed: directory packing takes the top folder only");
  const std::string archive = dir / "out.dat";
  QuenbyOk({"pack", "-q", archive, dir / "src"});

  const JsonValue items = ListJson(archive);
  ASSERT_EQ(items.Items.size(), 3u);
  // The map points into items, so items must stay alive and unchanged while it is used. Its size,
  // checked below, proves that the three names differ.
  std::map<std::string, const JsonValue*> byName;
  for (const JsonValue& item : items.Items) byName[item["name"].String] = &item;
  ASSERT_EQ(byName.size(), 3u);
  const std::map<std::string, size_t> sizes = {{"a.txt", 7}, {"big.bin", big.size()}, {"empty.txt", 0}};
  // -1 marks that no item has been seen yet. The first file item has no predecessor in the listing
  // because the pack information before it isn't listed, so its offset isn't compared.
  int64_t previousEnd = -1;
  for (const JsonValue& item : items.Items) {
    const std::string name = item["name"].String;
    ASSERT_EQ(sizes.count(name), 1u) << name;
    EXPECT_EQ(item["archived_name"].String, "%AppPath%" + name);
    // Packing a folder gives each file this flag; a packing list states the flag on its lines
    // instead.
    EXPECT_EQ(item["flag"].String, "1011000000000011");
    EXPECT_EQ(item["size"].Number, static_cast<double>(sizes.at(name))) << name;
    // Only the length is checked, since the time itself depends on when the test wrote the file.
    EXPECT_EQ(item["time"].String.size(), 19u) << item["time"].String;
    // Items follow each other; the data block ends where the next item begins.
    const int64_t offset = static_cast<int64_t>(item["offset"].Number);
    const int64_t data = static_cast<int64_t>(item["data_offset"].Number);
    if (previousEnd >= 0) {
      EXPECT_EQ(offset, previousEnd) << name;
    }
    // An item starts with 12 fixed bytes, then its packed description, then the data. Data
    // beginning beyond offset + 12 therefore proves that the description isn't empty.
    EXPECT_GT(data, offset + 12) << name;
    previousEnd = data + static_cast<int64_t>(item["compressed_size"].Number);
  }
  // An empty file gets no data block at all, not the few bytes that packing nothing would give.
  EXPECT_EQ(byName["empty.txt"]->operator[]("compressed_size").Number, 0);
  // The last data block ends exactly at the end of the archive, so nothing follows the chain of
  // items.
  EXPECT_EQ(previousEnd, static_cast<int64_t>(ReadFileBytes(archive).size()));

  const std::string table = QuenbyOk({"list", archive});
  EXPECT_EQ(table.rfind("TIME", 0), 0u) << table;
  EXPECT_NE(table.find("       70000  "), std::string::npos) << table;
  EXPECT_NE(table.find("1011000000000011  big.bin\n"), std::string::npos) << table;
  // 7 + 70000 + 0 bytes; the file in the subfolder would show up here as a fourth file.
  EXPECT_NE(table.find("\n3 files, 70007 bytes, "), std::string::npos) << table;
}

TEST_F(Cli, NamesInTheCodePageShownInTheTerminalsEncoding) {
  if (RunningOnWindows()) GTEST_SKIP() << "Windows has the system's code page only";
  // The child's idea of the terminal's encoding comes from LC_ALL, so it is set for the runs and
  // put back at the end for the tests that follow in this process.
  const std::string savedLocale = os::GetEnv("LC_ALL");
  os::SetEnv("LC_ALL", "C.UTF-8");
  MakeFolder("src");
  dir.Write("src/淺.txt", "q");  // on disk in UTF-8
  // Spelled as escapes so that these bytes don't depend on the encoding of this source. They are
  // the name as it stands on disk and as the terminal shows it.
  const std::string utf8 = "\xE6\xB7\xBA.txt";
  QuenbyOk({"pack", "-q", dir / "a.dat", dir / "src"});
  QuenbyOk({"--codepage", "65001", "pack", "-q", dir / "u.dat", dir / "src"});
  // Each archive is read back with the code page it was packed with. The stored bytes differ
  // between the two cases, yet list shows and cat accepts the same UTF-8 name in both.
  const struct {
    std::vector<std::string> codePage;
    std::string archive, storedName;
  } cases[] = {{{}, "a.dat", "%AppPath%淺.txt"}, {{"--codepage=65001"}, "u.dat", "%AppPath%" + utf8}};
  for (const auto& c : cases) {
    const std::vector<RawItem> items = DecodeArchive(ReadFileBytes(dir / c.archive));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(GetField(items[1].Description, 16, 256), c.storedName);
    // The code page option belongs to the tool as a whole, so it goes before the command.
    std::vector<std::string> args = c.codePage;
    args.insert(args.end(), {"list", dir / c.archive});
    EXPECT_NE(QuenbyOk(args).find("  " + utf8 + "\n"), std::string::npos) << c.archive;
    args = c.codePage;
    args.insert(args.end(), {"cat", dir / c.archive, utf8});
    EXPECT_EQ(QuenbyOk(args), "q") << c.archive;
  }
  const ProcessResult wrong = Quenby({"--codepage", "12", "list", dir / "a.dat"});
  // An unusable code page number is a fault of the command line, hence 2 and not the 3 of an input
  // failure.
  EXPECT_EQ(wrong.ExitCode, 2);
  ExpectOneErrorLine(wrong, {"--codepage", "'12'"});
  os::SetEnv("LC_ALL", savedLocale);
}

TEST_F(Cli, PackingListsAndIniFilesUnpackIntoRootWithBackslashNames) {
  MakeFolder("src");
  MakeFolder("root");
  dir.Write("src/a.txt", "from the list");
  dir.Write("src/b b.txt", "a blank in the name");
  // The comment and the blank line are skipped. A source path ends at "^", not at a blank, so "b
  // b.txt" needs no quotes. The second line leaves its target empty, and the file then goes by its
  // own name under "%AppPath%", as the verbose output below shows.
  dir.Write("list.txt", "// a comment\r\n\r\n1 1000000000000000 " + (dir / "src/a.txt") +
                            "^%AppPath%docs\\a.txt^\r\n" + "1 1000000000000000 " + (dir / "src/b b.txt") +
                            "^^\r\n");
  const std::string archive = dir / "list.dat";
  const ProcessResult verbose = Quenby({"pack", archive, "--list", dir / "list.txt", "-v"});
  EXPECT_EQ(verbose.ExitCode, 0) << verbose.Err;
  EXPECT_EQ(Unix(verbose.Out), "%AppPath%docs\\a.txt  <-  " + (dir / "src/a.txt") +
                                   "\n%AppPath%b b.txt  <-  " + (dir / "src/b b.txt") + "\n");

  // Names are stored with "\", whichever system packed them.
  const JsonValue items = ListJson(archive);
  ASSERT_EQ(items.Items.size(), 2u);
  EXPECT_EQ(items.Items[0]["archived_name"].String, "%AppPath%docs\\a.txt");
  // The short name drops the "%AppPath%" prefix only and keeps the folder part; cat and get take
  // this form.
  EXPECT_EQ(items.Items[0]["name"].String, "docs\\a.txt");

  const std::string unpacked = QuenbyOk({"unpack", archive, "-C", dir / "root", "-v"});
  EXPECT_NE(unpacked.find((dir / "root/docs/a.txt") + "\n"), std::string::npos) << unpacked;
  EXPECT_EQ(dir.Read("root/docs/a.txt"), "from the list");
  EXPECT_EQ(dir.Read("root/b b.txt"), "a blank in the name");

  // The same lines as the values of an INI file's [FileList] section.
  dir.Write("pack.ini",
            "[FileList]\r\nf1=1 1000000000000000 " + (dir / "src/a.txt") + "^%AppPath%ini\\a.txt^\r\n");
  QuenbyOk({"pack", dir / "ini.dat", "--ini", dir / "pack.ini"});
  QuenbyOk({"unpack", dir / "ini.dat", "--directory=" + (dir / "root")});
  EXPECT_EQ(dir.Read("root/ini/a.txt"), "from the list");
}

TEST_F(Cli, UnpackDefaultsToTheCurrentFolderAndKeepsUnflaggedFiles) {
  MakeFolder("work");
  dir.Write("work/kept.txt", "already here");
  dir.Write("a.dat", HandMadeArchive({{"%AppPath%\\new.txt", "new"},
                                      {"%AppPath%\\kept.txt", "replacement", "0000000000000000"}}));
  // No -C is given, so the process's working folder serves as the root.
  const std::string out = QuenbyOk({"unpack", dir / "a.dat", "-v"}, dir / "work");
  // A file left alone is still reported, and the run counts as a success.
  EXPECT_NE(out.find("kept.txt  (not written)\n"), std::string::npos) << out;
  EXPECT_EQ(dir.Read("work/new.txt"), "new");
  EXPECT_EQ(dir.Read("work/kept.txt"), "already here");
}

TEST_F(Cli, FailuresExitWithThreeAndNameTheFile) {
  MakeFolder("src");
  dir.Write("src/a.txt", "a");
  dir.Write("junk.dat", std::string(100, 'x'));
  dir.Write("list.txt", "1 1000000000000000 " + (dir / "src/missing.txt") + "^%AppPath%m.txt^\r\n");
  dir.Write("old.dat", "previous archive");
  dir.Write("one.dat", HandMadeArchive({{"%AppPath%a.txt", "a"}}));
  MakeFolder("dst/a.txt");  // a folder where the file goes
  // Named is the path the user has to look at, which isn't always the archive: a missing source is
  // named and not the target, and a root that can't be made below a plain file is named even
  // though the archive given with it is junk too.
  const struct {
    std::vector<std::string> Args;
    std::string Named;
  } cases[] = {
      {{"pack", dir / "x.dat", dir / "nofolder"}, dir / "nofolder"},
      {{"pack", dir / "x.dat", "--ini", dir / "none.ini"}, dir / "none.ini"},
      {{"pack", dir / "old.dat", "--list", dir / "list.txt"}, dir / "src/missing.txt"},
      {{"unpack", dir / "none.dat"}, dir / "none.dat"},
      {{"unpack", dir / "junk.dat", "-C", dir / "src"}, dir / "junk.dat"},
      {{"unpack", dir / "junk.dat", "-C", dir / "junk.dat/root"}, dir / "junk.dat/root"},
      {{"list", dir / "junk.dat"}, dir / "junk.dat"},
      {{"list", dir / "none.dat"}, dir / "none.dat"},
      {{"test", dir / "junk.dat"}, dir / "junk.dat"},
      {{"cat", dir / "junk.dat", "a"}, dir / "junk.dat"},
      // The joined path, shown with the system's separators.
      {{"unpack", dir / "one.dat", "-C", dir / "dst"}, dir / "dst/a.txt"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = Quenby(c.Args);
    EXPECT_EQ(run.ExitCode, 3) << ArgsText(c.Args);
    ExpectOneErrorLine(run, {c.Named});
  }
  // A failed pack leaves the previous archive whole.
  EXPECT_EQ(dir.Read("old.dat"), "previous archive");

  // Targets that could never take the new archive fail before anything is packed.
  dir.Write("ro.dat", "read-only archive");
  // The attribute is set after writing, since a read-only file could not be written here.
  ASSERT_TRUE(os::SetFileAttributes(dir / "ro.dat", os::kAttrReadOnly));
  // The source folder is sound in these cases, so the fault can only lie in the target. For a
  // missing folder the message names the folder and not the archive inside it.
  const struct {
    std::string Target, Named, Why;
  } targets[] = {
      {dir / "src", dir / "src", "is a folder"},
      {dir / "ro.dat", dir / "ro.dat", "is read-only"},
      {dir / "nofolder/x.dat", dir / "nofolder", "no such folder"},
  };
  for (const auto& t : targets) {
    const ProcessResult run = Quenby({"pack", t.Target, dir / "src"});
    EXPECT_EQ(run.ExitCode, 3) << t.Target;
    ExpectOneErrorLine(run, {t.Named, t.Why});
  }
  EXPECT_EQ(dir.Read("ro.dat"), "read-only archive");
}

// ---------------------------------------------------------------- safe extraction

TEST_F(Cli, UnpackRefusesItemsThatWouldLeaveTheRoot) {
  const std::string outside = dir / "outside/evil.txt";  // absolute, beside the root
  // The climbing names are counted step by step: sub\..\..\evil.txt goes down one level and up
  // two, so it ends above the root although it starts inside. Both separators are tried because
  // "\" must count as one on Linux too. The last three resolve to the root itself, which can't be
  // a file.
  const std::vector<std::string> hostile = {
      "%AppPath%..\\evil.txt",
      "%AppPath%\\..\\..\\evil.txt",
      "%AppPath%sub\\..\\..\\evil.txt",
      "%AppPath%sub/../../evil.txt",
      "..\\evil.txt",
      "evil.txt",  // relative to the current folder, not to the root
      outside,
      "\\evil.txt",
      "C:\\evil.txt",
      "C:evil.txt",
      "\\\\server\\share\\evil.txt",
      "//server/share/evil.txt",
      "%windir%\\evil.txt",
      "%AppPath%sub\\%WINDIR%\\evil.txt",
      "%AppPath%",  // the root itself
      "%AppPath%\\.",
      "%AppPath%sub\\..",
  };
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    TempDir run;
    // The root lies two levels down, so a name that climbs one or two levels still lands inside
    // this run's folder, where the comparison of the whole tree sees it.
    ASSERT_TRUE(ForceDirectories(run / "w/root"));
    // A working folder apart from the root shows the difference between the two: a bare "evil.txt"
    // written by mistake would turn up here.
    ASSERT_TRUE(ForceDirectories(run / "cwd"));
    run.Write("a.dat",
              HandMadeArchive({{"%AppPath%good.txt", "good"}, {name, "evil"}, {"%AppPath%later.txt", "x"}}));
    const ProcessResult result = Quenby({"unpack", run / "a.dat", "-C", run / "w/root"}, run / "cwd");
    EXPECT_EQ(result.ExitCode, 3);
    ExpectOneErrorLine(result, {"Refused", "'" + name + "'"});
    // The item before it was written, nothing for it nor after it, and nothing outside.
    EXPECT_EQ(Tree(run.Path()), (std::set<std::string>{"a.dat", "w/root/good.txt"}));
  }
}

// Names that stay inside the root but on Windows reach a device, a file's stream or
// another drive: refused by quenby.exe in the form of the other refusals, written as the
// plain names they are on Linux (634 Perl manual pages are named "Algorithm::Diff.3pm.gz"
// and the like).
TEST_F(Cli, DeviceAndStreamNamesAreRefusedOnWindowsAndPlainNamesOnLinux) {
  // Written keeps blanks and dots at the end of a name just as stored; only "\" changes, into a
  // folder separator. In the last case "C:" is then an ordinary folder name below the root, while
  // the same text without "%AppPath%" is refused on both systems.
  const struct {
    std::string Name, Written;  // the file on Linux, relative to the root
  } cases[] = {
      {"%AppPath%CON", "CON"},
      {"%AppPath%com1.txt", "com1.txt"},
      {"%AppPath%sub\\Nul", "sub/Nul"},
      {"%AppPath%AUX. ", "AUX. "},
      {"%AppPath%lpt3 .log", "lpt3 .log"},
      {"%AppPath%aux.c", "aux.c"},
      {"%AppPath%good.txt:hidden", "good.txt:hidden"},
      {"%AppPath%sub:x\\a.txt", "sub:x/a.txt"},
      {"%AppPath%man3\\Algorithm::Diff.3pm.gz", "man3/Algorithm::Diff.3pm.gz"},
      {"%AppPath%C:\\evil.txt", "C:/evil.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir run;
    ASSERT_TRUE(ForceDirectories(run / "root"));
    run.Write("a.dat", HandMadeArchive({{"%AppPath%good.txt", "good"}, {c.Name, "plain"}}));
    const ProcessResult result = Quenby({"unpack", run / "a.dat", "-C", run / "root"});
    if (RunningOnWindows()) {
      EXPECT_EQ(result.ExitCode, 3);
      ExpectOneErrorLine(result, {"Refused", "'" + c.Name + "'"});
      EXPECT_EQ(Tree(run.Path()), (std::set<std::string>{"a.dat", "root/good.txt"}));
    } else {
      EXPECT_EQ(result.ExitCode, 0) << result.Err;
      // The file and nothing else: no folder made of the part before a ":".
      EXPECT_EQ(Tree(run.Path()), (std::set<std::string>{"a.dat", "root/good.txt", "root/" + c.Written}));
      EXPECT_EQ(run.Read("root/" + c.Written), "plain");
    }
  }
  if (RunningOnWindows()) return;
  // ":" ends no folder: neither safe extraction nor the library's own (--allow-outside)
  // makes a stray folder "Algorithm::".
  for (const char* option : {"--overwrite", "--allow-outside"}) {
    // The root isn't made beforehand here, so these runs also show that unpack creates it.
    TempDir run;
    run.Write("a.dat", HandMadeArchive({{"%AppPath%man3\\Algorithm::Diff.3pm.gz", "pod"}}));
    QuenbyOk({"unpack", run / "a.dat", "-C", run / "root", option});
    EXPECT_EQ(run.Read("root/man3/Algorithm::Diff.3pm.gz"), "pod") << option;
    EXPECT_FALSE(os::DirectoryExists(run / "root/man3/Algorithm::")) << option;
  }
}

// Links already in the root: a folder link on the way is refused, whatever the text says
// (POSIX resolves "d1\.." after the link); a file link in the target's own place is
// replaced by the file, and what it names stays as it was.
TEST_F(Cli, UnpackRefusesToWriteThroughALinkInTheRoot) {
  // False means that the system or its user can't make links, and the test is skipped. Relative
  // link texts count from the link's own folder: ../outside from w/root and ../../outside from
  // w/root/a both reach w/outside.
  const auto makeRoot = [](const TempDir& run) {
    EXPECT_TRUE(ForceDirectories(run / "w/root/a"));
    EXPECT_TRUE(ForceDirectories(run / "w/outside"));
    run.Write("w/outside/keep.txt", "keep");
    return MakeLink("../outside", run / "w/root/d1", true) &&
           MakeLink("../../outside", run / "w/root/a/b", true) &&
           MakeLink("../outside/keep.txt", run / "w/root/flink.txt", false);
  };
  // Wine cannot remove every link itself.
  const auto dropLinks = [](const TempDir& run) {
    for (const char* link : {"w/root/d1", "w/root/a/b", "w/root/flink.txt"}) DropLink(run / link);
  };
  // "d1\..\evil.txt" is the subtle one. Worked out as text it is w/root/evil.txt, but resolved on
  // a POSIX disk the ".." applies after the link and gives w/evil.txt. The name is refused for
  // passing the link, and both places are checked below.
  for (const std::string name :
       {"%AppPath%d1\\evil.txt", "%AppPath%d1/evil.txt", "%AppPath%d1\\..\\evil.txt",
        "%AppPath%a\\b\\evil.txt", "%AppPath%d1\\new\\evil.txt", "%AppPath%a/./b/evil.txt"}) {
    SCOPED_TRACE(name);
    TempDir run;
    // The skip comes from the test body itself because GTEST_SKIP only leaves the function it
    // stands in; inside the lambda the test would run on.
    if (!makeRoot(run)) GTEST_SKIP() << "no links here";
    run.Write("a.dat", HandMadeArchive({{"%AppPath%good.txt", "good"}, {name, "evil"}}));
    const ProcessResult result = Quenby({"unpack", run / "a.dat", "-C", run / "w/root"});
    EXPECT_EQ(result.ExitCode, 3);
    ExpectOneErrorLine(result, {"Refused", "'" + name + "'", "leads through the link"});
    EXPECT_EQ(Tree(run / "w/outside"), (std::set<std::string>{"keep.txt"}));
    EXPECT_FALSE(os::FileExists(run / "w/evil.txt"));
    EXPECT_FALSE(os::FileExists(run / "w/root/evil.txt"));
    EXPECT_EQ(run.Read("w/root/good.txt"), "good");
    dropLinks(run);
  }

  TempDir run;
  if (!makeRoot(run)) GTEST_SKIP() << "no links here";
  run.Write("a.dat", HandMadeArchive({{"%AppPath%flink.txt", "new"}, {"%AppPath%a\\plain.txt", "plain"}}));
  QuenbyOk({"unpack", run / "a.dat", "-C", run / "w/root"});
  EXPECT_EQ(run.Read("w/root/flink.txt"), "new");
  // New content alone would not prove a replacement, since reading through a link shows the same.
  // This checks that the link is gone, and the next line that its old target was not written.
  EXPECT_FALSE(os::OpensElsewhere(run / "w/root/flink.txt"));
  EXPECT_EQ(run.Read("w/outside/keep.txt"), "keep");
  EXPECT_EQ(run.Read("w/root/a/plain.txt"), "plain");

  // --allow-outside writes where the disk leads, as the library does.
  run.Write("d.dat", HandMadeArchive({{"%AppPath%d1\\through.txt", "through"}}));
  QuenbyOk({"unpack", run / "d.dat", "-C", run / "w/root", "--allow-outside"});
  EXPECT_EQ(run.Read("w/outside/through.txt"), "through");

  // The folder that stands for "%windir%" is guarded the same way.
  ASSERT_TRUE(ForceDirectories(run / "w/win"));
  ASSERT_TRUE(MakeLink("../outside", run / "w/win/sys", true));
  run.Write("win.dat", HandMadeArchive({{"%windir%sys\\x.ini", "w"}}));
  const ProcessResult win =
      Quenby({"unpack", run / "win.dat", "-C", run / "w/root", "--windir", run / "w/win"});
  EXPECT_EQ(win.ExitCode, 3);
  ExpectOneErrorLine(win, {"Refused", "leads through the link"});
  EXPECT_FALSE(os::FileExists(run / "w/outside/x.ini"));
  DropLink(run / "w/win/sys");
  dropLinks(run);
}

TEST_F(Cli, NamesThatStayInsideTheRootAreWritten) {
  MakeFolder("root");
  // The prefix is matched without regard to case. "sub\.." cancels out and leaves up.txt in the
  // root, a "." step vanishes, and doubled separators count as one, so ".." is refused by where it
  // leads and not for being there.
  dir.Write("a.dat", HandMadeArchive({{"%APPPATH%sub\\..\\up.txt", "1"},
                                      {"%AppPath%.\\dot\\x.txt", "2"},
                                      {"%apppath%\\\\twice\\y.txt", "3"}}));
  QuenbyOk({"unpack", dir / "a.dat", "-C", dir / "root"});
  EXPECT_EQ(Tree(dir / "root"), (std::set<std::string>{"up.txt", "dot/x.txt", "twice/y.txt"}));
}

TEST_F(Cli, AllowOutsideAndWindirRestoreTheOtherTargets) {
  MakeFolder("w/root");
  MakeFolder("win");
  dir.Write("up.dat", HandMadeArchive({{"%AppPath%..\\up.txt", "up"}}));
  QuenbyOk({"unpack", dir / "up.dat", "-C", dir / "w/root", "--allow-outside"});
  EXPECT_EQ(dir.Read("w/up.txt"), "up");

  dir.Write("win.dat", HandMadeArchive({{"%windir%\\system32\\x.ini", "w"}, {"%AppPath%a.txt", "a"}}));
  QuenbyOk({"unpack", dir / "win.dat", "-C", dir / "w/root", "--windir", dir / "win"});
  EXPECT_EQ(dir.Read("win/system32/x.ini"), "w");
  EXPECT_EQ(dir.Read("w/root/a.txt"), "a");

  // A "%windir%" name stays inside the folder that stands for it.
  dir.Write("climb.dat", HandMadeArchive({{"%windir%..\\climbed.txt", "c"}}));
  const ProcessResult run =
      Quenby({"unpack", dir / "climb.dat", "-C", dir / "w/root", "--windir", dir / "win"});
  EXPECT_EQ(run.ExitCode, 3);
  ExpectOneErrorLine(run, {"'%windir%..\\climbed.txt'"});
  EXPECT_FALSE(os::FileExists(dir / "climbed.txt"));
}

TEST_F(Cli, ComponentsAreRegisteredOnlyWithRegister) {
  RegistrySandbox sandbox;
  const std::string component = ReadFileBytes(BuiltBinDir() + NativePath("components/okcomp.dll"));
  ASSERT_FALSE(component.empty());
  dir.Write("c.dat", HandMadeArchive({{"%AppPath%okcomp.dll", component, "1100000000000000"}}));
  const std::string log = dir / "component.log";
  // The component, once loaded into the child, writes to the file this variable names. No log
  // after the first run therefore means that it was not even loaded, which a look at the registry
  // alone could not show.
  ASSERT_TRUE(os::SetEnv("QB_COMPONENT_LOG", log));
  MakeFolder("plain");
  MakeFolder("reg");
  QuenbyOk({"unpack", dir / "c.dat", "-C", dir / "plain"});
  EXPECT_EQ(dir.Read("plain/okcomp.dll"), component);
  EXPECT_FALSE(os::FileExists(log)) << "loaded without --register";

  const std::string out = QuenbyOk({"unpack", dir / "c.dat", "-C", dir / "reg", "--register", "-v"});
  EXPECT_NE(out.find("(registered)"), std::string::npos) << out;
  os::SetEnv("QB_COMPONENT_LOG", "");
  EXPECT_NE(ReadFileBytes(log).find("register\n"), std::string::npos);
}

// ---------------------------------------------------------------- reading and testing

TEST_F(Cli, CatWritesTheBytesUnchanged) {
  std::string all;
  // All 256 byte values, then mixed line ends: any translation of text on the way to standard
  // output would change the length or the bytes.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += "\r\n\n\r";
  dir.Write("a.dat", HandMadeArchive({{"%AppPath%bytes.bin", all}, {"%AppPath%empty.txt", ""}}));
  const ProcessResult bytes = Quenby({"cat", dir / "a.dat", "bytes.bin"});
  EXPECT_EQ(bytes.ExitCode, 0) << bytes.Err;
  // Compared without Unix, since taking out CRs would hide the very fault looked for.
  EXPECT_EQ(bytes.Out, all);

  const ProcessResult empty = Quenby({"cat", dir / "a.dat", "empty.txt"});
  // An empty item is a success with no output and differs from a missing one, which exits with 3.
  EXPECT_EQ(empty.ExitCode, 0) << empty.Err;
  EXPECT_EQ(empty.Out, "");

  const ProcessResult missing = Quenby({"cat", dir / "a.dat", "nothing.txt"});
  EXPECT_EQ(missing.ExitCode, 3);
  ExpectOneErrorLine(missing, {"nothing.txt", dir / "a.dat"});
}

TEST_F(Cli, TestPassesASoundArchiveAndNamesADamagedItem) {
  MakeFolder("src");
  dir.Write("src/one.bin", SampleBytes(30000, 1));
  dir.Write("src/two.bin", SampleBytes(30000, 2));
  dir.Write("src/three.bin", SampleBytes(30000, 3));
  const std::string archive = dir / "t.dat";
  QuenbyOk({"pack", archive, dir / "src"});
  const std::string sound = QuenbyOk({"test", archive, "-v"});
  EXPECT_NE(sound.find("OK       two.bin\n"), std::string::npos) << sound;
  // Three files and the pack information item make 4.
  EXPECT_NE(sound.find(": 4 items tested, no errors\n"), std::string::npos) << sound;

  const JsonValue items = ListJson(archive);
  ASSERT_EQ(items.Items.size(), 3u);
  // The middle item, so the check has to go on past the damage to reach the last one.
  const JsonValue& victim = items.Items[1];
  const std::string soundBytes = ReadFileBytes(archive);
  std::string bytes = soundBytes;
  const size_t at = static_cast<size_t>(victim["data_offset"].Number + victim["compressed_size"].Number / 2);
  // One flipped bit in the middle of the packed data. No length changes, so the chain of items can
  // still be followed and the total stays at 4.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
  WriteFileBytes(archive, bytes);

  const ProcessResult damaged = Quenby({"test", archive});
  EXPECT_EQ(damaged.ExitCode, 1);
  ExpectOneErrorLine(damaged, {victim["name"].String + ": Damaged"});
  EXPECT_NE(Unix(damaged.Out).find(": 4 items tested, 1 damaged\n"), std::string::npos) << damaged.Out;

  // A damaged description is one fault too, counted once.
  const JsonValue& third = items.Items[2];
  // Starts again from the sound bytes; otherwise the first damage would be counted here as well.
  std::string description = soundBytes;
  // Skips the 12 fixed bytes, which hold the chain together; the flip goes halfway between there
  // and the data. With its description unreadable the item has no name to show, so the message
  // gives its offset.
  const double descriptionStart = third["offset"].Number + 12;
  const size_t in =
      static_cast<size_t>(descriptionStart + (third["data_offset"].Number - descriptionStart) / 2);
  description[in] = static_cast<char>(description[in] ^ 0x10);
  WriteFileBytes(archive, description);
  const ProcessResult badDescription = Quenby({"test", archive});
  EXPECT_EQ(badDescription.ExitCode, 1);
  ExpectOneErrorLine(badDescription,
                     {"item at offset " + std::to_string(static_cast<int64_t>(third["offset"].Number))});
  EXPECT_NE(Unix(badDescription.Out).find(": 4 items tested, 1 damaged\n"), std::string::npos)
      << badDescription.Out;

  // A chain cut short is damage too, named by its offset.
  WriteFileBytes(archive, bytes.substr(0, at));
  const ProcessResult cut = Quenby({"test", archive});
  EXPECT_EQ(cut.ExitCode, 1);
  EXPECT_NE(cut.Err.find("Truncated"), std::string::npos) << cut.Err;
}

TEST_F(Cli, CrcOfFilesAndTexts) {
  dir.Write("digits.txt", "123456789");
  dir.Write("empty.txt", "");
  // An empty file has an empty digest, so its line starts with the two blanks that separate digest
  // and path.
  EXPECT_EQ(QuenbyOk({"crc", dir / "digits.txt", dir / "empty.txt"}),
            "CBF43926  " + (dir / "digits.txt") + "\n  " + (dir / "empty.txt") + "\n");
  // A text's digest isn't computed like a file's: the usual CRC-32 of "abc" is 352441C2. The two
  // kinds of digest can't be compared with each other.
  EXPECT_EQ(QuenbyOk({"crc", "--string", "abc"}), "3B893697\n");
  EXPECT_EQ(QuenbyOk({"crc", "--string="}), "FFFFFFF7\n");

  const ProcessResult missing = Quenby({"crc", dir / "digits.txt", dir / "none.txt"});
  EXPECT_EQ(missing.ExitCode, 3);
  // Results found before the failure are still printed; the bad file only adds its error and the
  // status.
  EXPECT_EQ(Unix(missing.Out), "CBF43926  " + (dir / "digits.txt") + "\n");
  ExpectOneErrorLine(missing, {dir / "none.txt"});
}

TEST_F(Cli, CheckCountsMismatchesAndRefreshRecordsTheCurrentDigests) {
  MakeFolder("app");
  MakeFolder("src");
  dir.Write("app/a.txt", "first");
  dir.Write("app/b.txt", "second");
  // The list holds the right digests of two files and an entry for a file that doesn't exist. It
  // is packed under its own name into an archive in app, because check compares the files beside
  // the archive.
  dir.Write("src/~Crc.Zm~", "[FileList]\r\na.txt=" + GetFileCrcHex(dir / "app/a.txt") +
                                "\r\nb.txt=" + GetFileCrcHex(dir / "app/b.txt") + "\r\ngone.txt=123456\r\n");
  dir.Write("list.txt", "1 1000000000000000 " + (dir / "src/~Crc.Zm~") + "^%AppPath%~Crc.Zm~^\r\n");
  const std::string archive = dir / "app/data.dat";
  QuenbyOk({"pack", archive, "--list", dir / "list.txt"});

  // Must be taken before the file changes: the report shows the recorded digest first and the
  // current one after the comma.
  const std::string oldDigest = GetFileCrcHex(dir / "app/b.txt");
  dir.Write("app/b.txt", "changed");
  // A missing file has no current digest, so its line ends after the recorded one. It counts as a
  // mismatch all the same, which makes 2.
  const std::string mismatches =
      "b.txt=!" + oldDigest + "," + GetFileCrcHex(dir / "app/b.txt") + "\ngone.txt=!123456\n";
  const ProcessResult check = Quenby({"check", archive});
  EXPECT_EQ(check.ExitCode, 1) << check.Err;
  EXPECT_EQ(Unix(check.Out), mismatches + "2 mismatches\n");
  // The log appears only on request and takes its name from the archive: data.dat gives ~data.log.
  EXPECT_FALSE(os::FileExists(dir / "app/~data.log"));
  EXPECT_EQ(Quenby({"check", archive, "--log"}).ExitCode, 1);
  EXPECT_EQ(Unix(ReadFileBytes(dir / "app/~data.log")), mismatches);

  QuenbyOk({"refresh", archive});
  // The changed file now has its new digest on record, and the missing one no longer counts
  // because its entry became a comment.
  EXPECT_EQ(QuenbyOk({"check", archive}), "0 mismatches\n");
  // The refreshed list: the missing file's entry became a comment.
  const std::string list = QuenbyOk({"cat", archive, "~Crc.Zm~"});
  EXPECT_NE(list.find(";gone.txt=123456"), std::string::npos) << list;

  dir.Write("app/plain.dat", HandMadeArchive({{"%AppPath%a.txt", "no list"}}));
  // No list to check against is an input failure, not a mismatch.
  const ProcessResult noList = Quenby({"check", dir / "app/plain.dat"});
  EXPECT_EQ(noList.ExitCode, 3);
  ExpectOneErrorLine(noList, {"~Crc.Zm~"});
}

TEST_F(Cli, GetReadsSettingsOutOfArchivedTexts) {
  MakeFolder("data");
  // Err2 has blanks on both sides of its value to show that they are trimmed. The keys and the
  // section are asked for below in another case than they are stored in.
  dir.Write("data/s.dat",
            HandMadeArchive({{"%AppPath%\\ScanErr.txt", "Err1=paper jam\r\nErr2=  feeder open \r\n"},
                             {"%AppPath%\\Device.ini", "[Scanner]\r\nmodel=X100\r\n[Other]\r\nk=v\r\n"}}));
  const std::string archive = dir / "data/s.dat";
  EXPECT_EQ(QuenbyOk({"get", archive, "ScanErr.txt", "err1"}), "paper jam\n");
  EXPECT_EQ(QuenbyOk({"get", archive, "ScanErr.txt", "Err2"}), "feeder open\n");
  EXPECT_EQ(QuenbyOk({"get", archive, "Device.ini", "Model", "--section", "scanner"}), "X100\n");

  // The key k exists, but under [Other]: a search must stop where the section ends. The expected
  // part names what was missed, be it the key, the item or the archive.
  const struct {
    std::vector<std::string> Args;
    std::string Named;
  } misses[] = {
      {{"get", archive, "ScanErr.txt", "Err3"}, "Err3"},
      {{"get", archive, "Device.ini", "k", "--section", "Scanner"}, "k"},
      {{"get", archive, "Nothing.txt", "Err1"}, "Nothing.txt"},
      {{"get", dir / "none.dat", "ScanErr.txt", "Err1"}, dir / "none.dat"},
  };
  for (const auto& m : misses) {
    const ProcessResult run = Quenby(m.Args);
    EXPECT_EQ(run.ExitCode, 3) << ArgsText(m.Args);
    ExpectOneErrorLine(run, {m.Named});
  }
}

TEST_F(Cli, ReadingCommandsWriteNothingAndNoCommandUsesThePerUserFolder) {
  // An application folder set up for per-user mode, with the log switches on.
  MakeFolder("app");
  MakeFolder("home");
  dir.Write("app/Syscfg.ini", "[Comm]\r\nMultiClient=1\r\n");
  dir.Write("app/Quenby", "");
  dir.Write("app/Quenby1", "");
  dir.Write("app/a.txt", "installed");
  dir.Write("crc.lst", "[FileList]\r\na.txt=" + GetFileCrcHex(dir / "app/a.txt") + "\r\n");
  dir.Write("app/d.dat", HandMadeArchive({{"%AppPath%~Crc.Zm~", ReadFileBytes(dir / "crc.lst")},
                                          {"%AppPath%ScanErr.txt", "Err12=paper jam\r\n"}}));
  const std::string archive = dir / "app/d.dat";
  const std::string oldDrive = os::GetEnv("homedrive"), oldPath = os::GetEnv("homePath");
  // The home folder is put together from these two variables. With an empty drive the second one
  // alone is the full path, which leads into the temporary folder on both systems.
  ASSERT_TRUE(os::SetEnv("homedrive", ""));
  ASSERT_TRUE(os::SetEnv("homePath", dir / "home"));

  // Compared by name after the reading commands, so a log or a copy left anywhere below the
  // temporary folder, the home folder included, makes the sets differ.
  const std::set<std::string> before = Tree(dir.Path());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"list", archive},
                                             {"cat", archive, "ScanErr.txt"},
                                             {"get", archive, "ScanErr.txt", "Err12"},
                                             {"test", archive},
                                             {"check", archive}})
    QuenbyOk(args, dir / "app");
  EXPECT_EQ(Tree(dir.Path()), before);

  // The commands that write keep to the application folder and the temporary folder.
  QuenbyOk({"refresh", archive}, dir / "app");
  QuenbyOk({"unpack", archive, "-C", dir / "app"}, dir / "app");
  // Checked after refresh and unpack, which do write, so the home folder must still be empty at
  // this point.
  EXPECT_EQ(Tree(dir / "home"), std::set<std::string>());
  os::SetEnv("homedrive", oldDrive);
  os::SetEnv("homePath", oldPath);
}

// ---------------------------------------------------------------- codec and folders

TEST_F(Cli, ScrambledTextsTurnBack) {
  for (const bool hex : {false, true}) {
    std::vector<std::string> args = {"scramble", "Scan A4 300dpi"};
    if (hex) args.push_back("--hex");
    const std::string scrambled = QuenbyOk(args);
    ASSERT_FALSE(scrambled.empty());
    // Cuts off the line end that the tool prints after the scrambled text; left in, it would
    // become part of the argument.
    std::vector<std::string> back = {"unscramble", scrambled.substr(0, scrambled.size() - 1)};
    if (hex) back.push_back("--hex");
    EXPECT_EQ(QuenbyOk(back), "Scan A4 300dpi\n") << scrambled;
  }
  // The doubled blank leaves an empty field between two numbers, and that is not an integer.
  const ProcessResult bad = Quenby({"unscramble", "7 1  2"});
  EXPECT_EQ(bad.ExitCode, 3);
  ExpectOneErrorLine(bad, {"not a valid integer"});
}

TEST_F(Cli, RmdirDeletesMatchingFilesAndTheFoldersThatEmptied) {
  MakeFolder("r/sub/deep");
  dir.Write("r/a.txt", "a");
  dir.Write("r/sub/b.tmp", "b");
  // The capitals check that the mask "*.tmp" matches without regard to case.
  dir.Write("r/sub/deep/c.TMP", "c");
  dir.Write("r/sub/ro.txt", "read-only");
  ASSERT_TRUE(os::SetFileAttributes(dir / "r/sub/ro.txt", os::kAttrReadOnly));

  // A dry run names what would go, folders after the files, and deletes nothing.
  const std::string dry = QuenbyOk({"rmdir", "-n", dir / "r", "--mask", "*.tmp"});
  // Only deep would become empty: sub still holds ro.txt, which the mask doesn't match. Folders
  // are shown with their final separator.
  const std::string gone = "would remove " + (dir / "r/sub/deep/") + "\n";
  // The two files may be named in either order, so the text isn't compared as a whole. The total
  // length, both lines and the fixed ending together leave no room for anything else.
  EXPECT_EQ(dry.size(), ("would delete " + (dir / "r/sub/b.tmp") + "\nwould delete " +
                         (dir / "r/sub/deep/c.TMP") + "\n" + gone)
                            .size())
      << dry;
  EXPECT_NE(dry.find("would delete " + (dir / "r/sub/b.tmp") + "\n"), std::string::npos) << dry;
  EXPECT_NE(dry.find("would delete " + (dir / "r/sub/deep/c.TMP") + "\n"), std::string::npos) << dry;
  // The smaller of the two sizes keeps the unsigned subtraction from wrapping round when the
  // output is shorter than expected.
  EXPECT_EQ(dry.substr(dry.size() - std::min(dry.size(), gone.size())), gone) << dry;
  EXPECT_EQ(Tree(dir / "r").size(), 4u);

  // A mask that took every file it names has done what was asked: the folders that still
  // hold other files stay, and that is success.
  EXPECT_EQ(QuenbyOk({"rmdir", dir / "r", "--mask", "*.tmp", "-v"}), "1 folder removed\n");
  EXPECT_EQ(Tree(dir / "r"), (std::set<std::string>{"a.txt", "sub/ro.txt"}));
  // The mask finds no file any more. That is still a success, and the dry run has nothing to name.
  EXPECT_EQ(QuenbyOk({"rmdir", dir / "r", "--mask", "*.tmp", "--dry-run"}), "");

  // Without a mask the remaining files go too, the read-only one included, and then the folders
  // sub and r, which makes 2.
  EXPECT_EQ(QuenbyOk({"rmdir", dir / "r", "-v"}), "2 folders removed\n");
  EXPECT_FALSE(os::DirectoryExists(dir / "r"));

  const ProcessResult missing = Quenby({"rmdir", dir / "r"});
  EXPECT_EQ(missing.ExitCode, 3);
  ExpectOneErrorLine(missing, {dir / "r"});
}

// A link given as the folder, with its final separator too, goes itself: the dry run
// names it alone, and what it points to stays.
TEST_F(Cli, RmdirOfALinkNamedWithItsSeparatorTakesTheLinkAlone) {
  MakeFolder("t");
  dir.Write("t/keep.txt", "kept");
  if (!MakeLink(dir / "t", dir / "l", true)) GTEST_SKIP() << "no links here";
  // "/" binds tighter than "+", so this is the link's path with a separator at its end. On POSIX
  // such a path leads to the folder behind the link, so it tests that the link itself is what
  // goes.
  const std::string given = dir / "l" + "/";
  EXPECT_EQ(QuenbyOk({"rmdir", "-n", given}), "would remove " + os::DisplayPath(given) + "\n");
  const ProcessResult removed = Quenby({"rmdir", given});
  // Checked whether or not the removal worked: no outcome may touch the linked folder's files.
  EXPECT_EQ(ReadFileBytes(dir / "t/keep.txt"), "kept");
  // Wine cannot remove every link: where it stays, the run says so.
  EXPECT_EQ(removed.ExitCode == 0, !os::DirectoryExists(dir / "l")) << removed.Err;
  if (!RunningOnWindows()) {
    EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
  }
  // A link that stayed is dropped here, before the temporary folder is cleared.
  if (os::DirectoryExists(dir / "l")) DropLink(dir / "l");
}

}  // namespace
}  // namespace qb

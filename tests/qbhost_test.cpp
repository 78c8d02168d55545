#include "tools/qbhost/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/os_kind.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qbhost::Escape;
using qbhost::Unescape;

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

TEST(QbhostEscape, WritesTheListedForms) {
  // A backslash in the input is doubled, so the four characters \x41 become \\x41 and cannot be
  // mistaken for the escape of one byte.
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"plain text ~!", "plain text ~!"},
      {"a\\b", "a\\\\b"},
      {"\r\n\t", "\\r\\n\\t"},
      {std::string(1, '\0'), "\\x00"},
      {"\x1b\x1f\x7f\x80\xab\xff", "\\x1B\\x1F\\x7F\\x80\\xAB\\xFF"},
      {"\\x41", "\\\\x41"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Escape(c.bytes), c.text) << c.text;
}

TEST(QbhostEscape, EveryByteRoundTripsThroughPrintableText) {
  const std::string all = AllBytes();
  const std::string text = Escape(all);
  for (char c : text) ASSERT_TRUE(c >= 32 && c <= 126) << text;
  std::string back, error;
  ASSERT_TRUE(Unescape(text, back, error)) << error;
  EXPECT_EQ(back, all);
}

TEST(QbhostEscape, ReadsHexOfEitherCase) {
  std::string bytes, error;
  ASSERT_TRUE(Unescape("\\xab\\xAB\\x0a-", bytes, error)) << error;
  EXPECT_EQ(bytes, "\xAB\xAB\n-");
}

TEST(QbhostEscape, RejectsBrokenEscapes) {
  // The texts end too early, have a wrong digit in either place or name an unknown escape; a
  // capital X and a C-style \0 count as unknown.
  for (const char* text : {"\\", "abc\\", "\\q", "\\x", "\\x4", "\\xG0", "\\x0G", "\\X41", "\\0"}) {
    std::string bytes, error;
    EXPECT_FALSE(Unescape(text, bytes, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

using Args = std::vector<std::string>;

std::string Host() {
  return qb::test::BuiltBinDir() + (qb::test::RunningOnWindows() ? "qbhost.exe" : "qbhost");
}
std::string Library() {
  return qb::test::BuiltBinDir() + (qb::test::RunningOnWindows() ? "Quenby.dll" : "libquenby.so");
}

qb::test::ProcessResult RunQbhost(const Args& args) { return qb::test::RunProgram(Host(), args); }

// Nothing on standard output and one line starting "qbhost: " on standard error.
void ExpectOneMessageLine(const qb::test::ProcessResult& run) {
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err.rfind("qbhost: ", 0), 0u) << run.Err;
  // For empty text size() - 1 wraps to npos, which is also what find returns, so the comparison
  // below would pass on its own.
  ASSERT_FALSE(run.Err.empty());
  EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
}

TEST(QbhostProgram, WrongArgumentsExitWithTwo) {
  const std::string library = Library();
  // After the library come groups of three: a number and two texts. The case with 99999999999 has
  // a valid first group, yet nothing may be printed, so all groups must be checked before the
  // first call.
  const Args cases[] = {
      {},
      {"-x", library, "100", "a", "b"},
      {library},
      {library, "100", "a"},
      {library, "100", "a", "b", "100"},
      {library, "x", "a", "b"},
      {library, "100", "a", "b", "99999999999", "a", "b"},
      {"-e", library, "100", "\\q", "b"},
      {"-e", library, "100", "a", "b\\x4"},
  };
  for (const Args& args : cases) {
    const qb::test::ProcessResult run = RunQbhost(args);
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    ExpectOneMessageLine(run);
  }
}

TEST(QbhostProgram, MissingLibraryExitsWithOne) {
  const std::string missing = qb::test::BuiltBinDir() + "NoSuchLibrary.dll";
  const qb::test::ProcessResult run = RunQbhost({missing, "100", "a", "b"});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  ExpectOneMessageLine(run);
  EXPECT_NE(run.Err.find("cannot load " + missing), std::string::npos) << run.Err;
}

TEST(QbhostProgram, LibraryWithoutTheExportExitsWithOne) {
  // Any system library serves: none of them exports QbFun1.
  std::string library;
  for (const char* candidate : {"C:\\windows\\system32\\kernel32.dll", "/lib/x86_64-linux-gnu/libz.so.1",
                                "/usr/lib/x86_64-linux-gnu/libz.so.1"}) {
    if (qb::os::FileExists(candidate)) {
      library = candidate;
      break;
    }
  }
  if (library.empty()) GTEST_SKIP() << "no system library found to load";
  const qb::test::ProcessResult run = RunQbhost({library, "100", "a", "b"});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  ExpectOneMessageLine(run);
  EXPECT_NE(run.Err.find("no export QbFun1"), std::string::npos) << run.Err;
}

TEST(QbhostProgram, PrintsEachCallOfOneProcessEscaped) {
  // Code 100 writes nothing back, so the buffer shows what qbhost put into it.
  qb::test::ProcessResult run = RunQbhost({"-e", Library(), "100", "", "a\\tb\\xC9~", "100", "", ""});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Each line holds the result, a space and the escaped buffer; the space stays even when the
  // buffer is empty.
  EXPECT_EQ(run.Out, "0 a\\tb\\xC9~\n0 \n");

  // Without -e the backslash is an ordinary character and comes out doubled.
  run = RunQbhost({Library(), "100", "", "a\\tb"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "0 a\\\\tb\n");
}

TEST(QbhostProgram, FindsQbFun1ByOrdinalOneOnWindows) {
  if (!qb::test::RunningOnWindows()) GTEST_SKIP() << "shared objects have no export ordinals";
  const qb::test::ProcessResult run = RunQbhost({"--ordinal", Library(), "100", "", "ZmData1.dat"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "0 ZmData1.dat\n");
}

TEST(QbhostProgram, SizesIoTextFromTheArchiveForTextsAndIndexesOverFourMebibytes) {
  using namespace qb::test;
  TempDir app;
  app.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n[Quenby]\r\nCheckCrc=0\r\n");
  const std::string library = app / BuiltLibraryPath().substr(BuiltLibraryPath().find_last_of("\\/") + 1);
  ASSERT_TRUE(qb::os::CopyFile(BuiltLibraryPath(), library, false)) << qb::os::LastErrorText();

  std::string text;
  for (int i = 0; text.size() < (5u << 20); ++i)
    text += "line " + std::to_string(i) + " of a long archived text\r\n";
  const std::string value(5u << 20, 'v');
  const int kShortItems = 20000;  // each with a 200-byte name: an index of about 5 MB
  std::string archive =
      MakeHead(kShortItems + 2, 1) + MakeItem(7, MakeBlock(std::string(859, '\0')), "") +
      MakeItem(1, MakeBlock(FileInfoBytes("1", "%AppPath%big.txt", 0)), MakeBlock(text)) +
      MakeItem(1, MakeBlock(FileInfoBytes("1", "%AppPath%set.txt", 0)), MakeBlock("K=" + value));
  const std::string shortItem =
      MakeItem(1, MakeBlock(FileInfoBytes("1", "%AppPath%" + std::string(200, 'n'), 0)), "");
  for (int i = 0; i < kShortItems; ++i) archive += shortItem;
  WriteFileBytes(app / "ZmData1.dat", archive);

  // On Windows a bare name is found in the program's folder, not in the current one.
  std::string host = Host(), named = library, workDir;
  TempDir elsewhere;
  if (RunningOnWindows()) {
    host = app / "qbhost.exe";
    ASSERT_TRUE(qb::os::CopyFile(BuiltHostPath(), host, false)) << qb::os::LastErrorText();
    named = library.substr(library.find_last_of("\\/") + 1);
    workDir = elsewhere.Path();
  }
  const ProcessResult run = RunProgram(
      host,
      {named, "21", app / "ZmData1.dat", "big.txt", "15", "set.txt", "K", "23", app / "ZmData1.dat", "|"},
      workDir);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const size_t first = run.Out.find('\n'), second = run.Out.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_TRUE(run.Out.substr(0, first + 1) == "0 " + Escape(text) + "\n") << run.Out.substr(0, 200);
  EXPECT_TRUE(run.Out.substr(first + 1, second - first) == "0 " + Escape(value) + "\n");
  const std::string index = run.Out.substr(second + 1);
  EXPECT_GT(index.size(), 4u << 20);
  size_t lines = 0;
  for (size_t at = index.find("\\r\\n"); at != std::string::npos; at = index.find("\\r\\n", at + 1)) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kShortItems + 2));
  EXPECT_EQ(index.rfind("0 big.txt|", 0), 0u) << index.substr(0, 100);
}

}  // namespace

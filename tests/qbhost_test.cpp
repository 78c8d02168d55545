#include "tools/qbhost/escape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

using qbhost::Escape;
using qbhost::Unescape;

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

TEST(QbhostEscape, WritesTheListedForms) {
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
  for (const char* text : {"\\", "abc\\", "\\q", "\\x", "\\x4", "\\xG0", "\\x0G", "\\X41", "\\0"}) {
    std::string bytes, error;
    EXPECT_FALSE(Unescape(text, bytes, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Runs qbhost with `arguments` (quoted for both sh and cmd) and gives its exit code and
// its standard output and error together.
struct HostRun {
  int ExitCode = -1;
  std::string Output;
};

std::string BinDir() {
#ifdef _WIN32
  // The suite runs from the folder qbhost.exe is built in; under Wine that folder has a
  // drive-letter name only the running program knows.
  const std::string self = qb::os::OwnModuleFileName();
  return self.substr(0, self.find_last_of("\\/") + 1);
#else
  return QB_BIN_DIR "/";
#endif
}

#ifdef _WIN32
const char kHost[] = "qbhost.exe";
const char kLibrary[] = "Quenby.dll";
#else
const char kHost[] = "qbhost";
const char kLibrary[] = "libquenby.so";
#endif

HostRun RunQbhost(const std::string& arguments) {
  HostRun run;
  std::string command = "\"" + BinDir() + kHost + "\" " + arguments + " 2>&1";
#ifdef _WIN32
  // cmd /c drops the first and the last quote of a line holding more than two.
  command = "\"" + command + "\"";
#endif
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.Output.append(chunk, n);
  const int status = pclose(pipe);
#ifdef _WIN32
  run.ExitCode = status;
#else
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return run;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// One line starting "qbhost: ".
void ExpectOneMessageLine(const std::string& output) {
  EXPECT_EQ(output.rfind("qbhost: ", 0), 0u) << output;
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

TEST(QbhostProgram, WrongArgumentsExitWithTwo) {
  const std::string library = Quoted(BinDir() + kLibrary);
  const std::string cases[] = {
      "",
      "-x " + library + " 100 a b",
      library,
      library + " 100 a",
      library + " 100 a b 100",
      library + " x a b",
      library + " 100 a b 99999999999 a b",
      "-e " + library + " 100 \"\\q\" b",
      "-e " + library + " 100 a \"b\\x4\"",
  };
  for (const std::string& arguments : cases) {
    const HostRun run = RunQbhost(arguments);
    EXPECT_EQ(run.ExitCode, 2) << arguments << "\n" << run.Output;
    ExpectOneMessageLine(run.Output);
  }
}

TEST(QbhostProgram, MissingLibraryExitsWithOne) {
  const std::string missing = BinDir() + "NoSuchLibrary.dll";
  const HostRun run = RunQbhost(Quoted(missing) + " 100 a b");
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  ExpectOneMessageLine(run.Output);
  EXPECT_NE(run.Output.find("cannot load " + missing), std::string::npos) << run.Output;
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
  const HostRun run = RunQbhost(Quoted(library) + " 100 a b");
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  ExpectOneMessageLine(run.Output);
  EXPECT_NE(run.Output.find("no export QbFun1"), std::string::npos) << run.Output;
}

TEST(QbhostProgram, PrintsEachCallOfOneProcessEscaped) {
  // Code 100 writes nothing back, so the buffer shows what qbhost put into it.
  const std::string library = Quoted(BinDir() + kLibrary);
  HostRun run = RunQbhost("-e " + library + " 100 \"\" \"a\\tb\\xC9~\" 100 \"\" \"\"");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output, "0 a\\tb\\xC9~\n0 \n");

  run = RunQbhost(library + " 100 \"\" \"a\\tb\"");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output, "0 a\\\\tb\n");
}

}  // namespace

// QbFun1 through the real library, loaded from a folder of its own the way the host loads
// it: the gate, the dispatcher's rules and the codec protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/platform.h"
#include "support/env_scope.h"
#include "support/host_pages.h"
#include "support/os_kind.h"
#include "support/library.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using test::EnvScope;
using test::HostPages;
using test::LoadedLibrary;
using test::TempDir;

// Checks the exported entry function by return code and by what it leaves in the in-out text
// buffer. A test first writes settings into a temporary application folder, then loads the library
// from it and makes calls, so the files must be there before loading. With the gate shut, calls
// end in -5006; this text opens it, so that -1 then means an unknown code or a caught failure. The
// codec tests depend on call order, because one call stores a result that a later one fetches.
constexpr const char* kGateOff = "[Quenby]\r\nCheckCrc=0\r\n";

class LibraryTest : public ::testing::Test {
 protected:
  // Outlives the library object in a test body, so the library is unloaded before its folder is
  // removed.
  TempDir app;
};

TEST_F(LibraryTest, GateRefusesEveryCallButCode100WhileTheArchiveIsMissing) {
  // No Syscfg.ini was written, so the gate is on by default.
  LoadedLibrary lib(app.Path());
  std::string io = "ZmData1.dat";
  EXPECT_EQ(lib.Call(100, "", io), 0);
  for (int code : {0, 7, 11, 23, 30, -1}) {
    SCOPED_TRACE(code);
    io = "keep";
    // Unknown codes such as 7 and -1 get -5006 too, not the -1 of the dispatcher: the gate answers
    // first.
    EXPECT_EQ(lib.Call(code, "abc", io), -5006);
    EXPECT_EQ(io, "keep");
  }
}

TEST_F(LibraryTest, GateSwitchedOffLetsCallsThroughAndLogsItsStateOnce) {
  app.Write("Syscfg.ini", kGateOff);
  // An empty file of this name in the application folder turns logging on.
  app.Write("Quenby", "");
  LoadedLibrary lib(app.Path());
  std::string io = "untouched";
  EXPECT_EQ(lib.Call(7, "", io), -1);
  EXPECT_EQ(io, "untouched");
  EXPECT_EQ(lib.Call(9, "", io), -1);
  const std::string log = app.Read("~Quenby.txt");
  EXPECT_NE(log.find(" FQuenby=1\r\n"), std::string::npos) << log;
  // The first and last occurrence coincide, so the second call did not log the state again.
  EXPECT_EQ(log.find("FQuenby"), log.rfind("FQuenby")) << log;
}

TEST_F(LibraryTest, AnyCheckCrcOtherThanOneSwitchesTheGateOff) {
  for (const char* value : {"0", "yes", ""}) {
    SCOPED_TRACE(value);
    // A new folder and a new load for each value keep one setting from affecting the next.
    TempDir dir;
    dir.Write("Syscfg.ini", std::string("[Quenby]\r\nCheckCrc=") + value + "\r\n");
    LoadedLibrary lib(dir.Path());
    EXPECT_EQ(lib.Call(7), -1);
  }
}

// Syscfg.ini as editors save it: bare CR line ends, and Notepad's "Unicode" (UTF-16LE with
// a byte-order mark).
TEST_F(LibraryTest, TheGateReadsSyscfgAsTheSystemReadsIt) {
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string(kGateOff)) utf16 += std::string{c, '\0'};
  for (const std::string& content : {std::string("[Quenby]\rCheckCrc=0\r"), utf16}) {
    TempDir dir;
    dir.Write("Syscfg.ini", content);
    LoadedLibrary lib(dir.Path());
    EXPECT_EQ(lib.Call(7), -1) << content;
  }
}

TEST_F(LibraryTest, EmptyArchiveNameKeepsTheGateShut) {
  app.Write("ZmData1.dat", "not an archive");
  LoadedLibrary lib(app.Path());
  // Code 100 returns 0 even when the name is empty, so its result does not tell whether the gate
  // opened; the next call does.
  EXPECT_EQ(lib.Call(100, "", ""), 0);
  EXPECT_EQ(lib.Call(7), -5006);
}

TEST_F(LibraryTest, UnknownCodesGiveMinusOneAndLeaveTheBuffer) {
  app.Write("Syscfg.ini", kGateOff);
  LoadedLibrary lib(app.Path());
  // Picks gaps between known codes, neighbours of 100, negative values and the largest int.
  for (int code : {7, 9, 12, 17, 24, 32, 99, 101, -1, -100, 0x7FFFFFFF}) {
    SCOPED_TRACE(code);
    std::string io = "buffer";
    EXPECT_EQ(lib.Call(code, "in", io), -1);
    EXPECT_EQ(io, "buffer");
  }
}

// The codec protocol as a host drives it, one call a row, each returning 0. A text written
// "$name" is one an earlier row kept under that name from what came back in the buffer.
TEST_F(LibraryTest, CodecStoresAndFetchesAcrossCalls) {
  struct Call {
    int code;
    const char* in;
    const char* io;
    const char* expected;  // in the buffer afterwards; null: not checked
    const char* keep;      // the name to keep the buffer under; null: none
  };
  const Call script[] = {
      {30, "", "-2", "", nullptr},  // nothing stored yet
      {30, "Scan A4", "-1", nullptr, "$length"},
      {30, "", "-2", nullptr, "$scrambled"},
      {31, "", "-1", "$scrambled", nullptr},  // code 31 fetches what code 30 stored
      {31, "$scrambled", "-2", "7", nullptr},
      {31, "", "-1", "Scan A4", nullptr},
      {31, "$scrambled", "anything", "Scan A4", nullptr},
      // The hexadecimal form and back.
      {30, "hex", "-1", nullptr, nullptr},
      {30, "", "-16", nullptr, "$hex"},
      {31, "$hex", "-16", "3", nullptr},
      {31, "", "-1", "hex", nullptr},
  };
  app.Write("Syscfg.ini", kGateOff);
  LoadedLibrary lib(app.Path());
  std::map<std::string, std::string> kept;
  const auto text = [&](const char* t) { return t[0] == '$' ? kept.at(t) : std::string(t); };
  int row = 0;
  for (const Call& call : script) {
    SCOPED_TRACE("row " + std::to_string(++row));
    std::string io = text(call.io);
    ASSERT_EQ(lib.Call(call.code, text(call.in), io), 0);
    if (call.expected) {
      EXPECT_EQ(io, text(call.expected));
    }
    if (call.keep) kept[call.keep] = io;
  }
  EXPECT_EQ(kept.at("$length"), std::to_string(kept.at("$scrambled").size()));
  EXPECT_EQ(kept.at("$hex").size(), 8u);
}

TEST_F(LibraryTest, ConversionErrorBecomesMinusOneWithTheBufferUntouched) {
  app.Write("Syscfg.ini", kGateOff);
  LoadedLibrary lib(app.Path());
  std::string io = "x";
  // "4x" is not a number, so the conversion fails as a whole and no partial result reaches the
  // buffer.
  EXPECT_EQ(lib.Call(31, "12 40 4x 41", io), -1);
  EXPECT_EQ(io, "x");
  io = "-16";
  EXPECT_EQ(lib.Call(31, "GG00", io), -1);
  EXPECT_EQ(io, "-16");
}

TEST_F(LibraryTest, NullTextsReadAsEmpty) {
  app.Write("Syscfg.ini", kGateOff);
  LoadedLibrary lib(app.Path());
  char buffer[16] = "";
  // Proc gives the raw function, since null pointers must arrive as they are.
  EXPECT_EQ(lib.Proc()(11, nullptr, buffer), 0);
  EXPECT_STREQ(buffer, "FFFFFFF7");
  // With no buffer to write to, the call still succeeds and the result is dropped.
  EXPECT_EQ(lib.Proc()(11, nullptr, nullptr), 0);
  EXPECT_EQ(lib.Proc()(7, nullptr, nullptr), -1);
  EXPECT_EQ(lib.Proc()(100, nullptr, nullptr), 0);
}

// An access fault on the host's texts is caught, reported and turned into -1, as any other
// failure; the library then serves the next call as if nothing had happened.
TEST_F(LibraryTest, AccessFaultsOnTheHostsTextsGiveMinusOneAndTheLibraryGoesOn) {
  if (!HostPages::Supported()) GTEST_SKIP() << "only Windows reports a fault on the host's memory";
  app.Write("Syscfg.ini", kGateOff);
  LoadedLibrary lib(app.Path());
  HostPages pages;
  char buffer[16] = "";
  char* readOnly = pages.Page(HostPages::Access::ReadOnly, "kept");
  const struct {
    const char* what;
    int code;
    const char* in;
    char* io;
  } cases[] = {
      {"InText on a page without access", 11, pages.Page(HostPages::Access::None), buffer},
      {"InText on a guard page", 11, pages.Page(HostPages::Access::Guard, "abc"), buffer},
      {"InText running into a page without access", 11, pages.Unterminated(), buffer},
      {"IoText on a guard page", 31, "abc", pages.Page(HostPages::Access::Guard, "-1")},
      {"IoText read-only, written", 11, "abc", readOnly},
      {"IoText read-only, written by the codec", 30, "abc", readOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lib.Proc()(c.code, c.in, c.io), -1);
    std::string io;
    EXPECT_EQ(lib.Call(11, "abc", io), 0);
    EXPECT_EQ(io, "3B893697");
  }
  EXPECT_STREQ(readOnly, "kept");

  try {
    os::ReadHostText(pages.Page(HostPages::Access::None), "InText");
    ADD_FAILURE() << "no fault";
  } catch (const os::HostMemoryFault& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("Access violation: the host's InText cannot be read at address 0x", 0),
        0u)
        << e.what();
  }
  try {
    os::WriteHostText(readOnly, "text", "IoText");
    ADD_FAILURE() << "no fault";
  } catch (const os::HostMemoryFault& e) {
    EXPECT_NE(std::string(e.what()).find("IoText cannot be written"), std::string::npos) << e.what();
  }
}

TEST_F(LibraryTest, Code16ChecksItsSectionAndKeyText) {
  app.Write("Syscfg.ini", kGateOff);
  LoadedLibrary lib(app.Path());
  // The buffer must hold a section, a line feed and a key. Missing line feed, empty section, empty
  // key and blanks on both sides are refused alike.
  for (const char* io : {"no line feed", "\nKEY", "SECTION\n", "  \r\n  "}) {
    SCOPED_TRACE(io);
    std::string buffer = io;
    EXPECT_EQ(lib.Call(16, "Device.ini", buffer), -5011);
    EXPECT_EQ(buffer, io);
  }
}

// An installed libquenby.so lies in a system folder; QUENBY_APPDIR names the folder it
// serves. Each copy of the DLL stays its own application.
TEST_F(LibraryTest, QuenbyAppdirNamesTheApplicationFolderOnLinuxOnly) {
  TempDir data;
  data.Write("Syscfg.ini", kGateOff);
  data.Write("Quenby", "");
  std::string folder = data.Path();
  folder.pop_back();  // as a user sets it, without a final separator
  const bool honoured = !test::RunningOnWindows();
  for (const std::string& value : {folder, data.Path()}) {
    SCOPED_TRACE(value);
    EnvScope appdir("QUENBY_APPDIR", value);
    LoadedLibrary lib(app.Path());
    std::string io = "a";
    EXPECT_EQ(lib.Call(11, "abc", io), honoured ? 0 : -5006);
    lib.Unload();
    EXPECT_EQ(os::FileExists(data.Path() + "~Quenby.txt"), honoured);
    EXPECT_FALSE(os::FileExists(app.Path() + "~Quenby.txt"));
    if (honoured) os::DeleteFile(data.Path() + "~Quenby.txt");
  }
}

TEST_F(LibraryTest, StateLivesFromLoadToUnload) {
  app.Write("Syscfg.ini", kGateOff);
  {
    LoadedLibrary lib(app.Path());
    std::string io = "-1";
    EXPECT_EQ(lib.Call(30, "kept", io), 0);
    io = "-2";
    EXPECT_EQ(lib.Call(30, "", io), 0);
    // Proves that something was stored before the unload, so the empty answer after reloading
    // means it was lost.
    EXPECT_FALSE(io.empty());
  }
  // Same folder, new load: the stored codec text lives in the library's memory and not on disk.
  LoadedLibrary again(app.Path());
  std::string io = "-2";
  EXPECT_EQ(again.Call(30, "", io), 0);
  EXPECT_EQ(io, "");
}

}  // namespace
}  // namespace qb

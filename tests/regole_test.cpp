// Component self-registration against the helper components: which entry is called, what
// is logged and recorded, and that the library is always unloaded again.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/strings.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "services/zmpub.h"
#include "support/registry_sandbox.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using test::RegistrySandbox;
using test::TempDir;

// QB_BIN_DIR is a string literal set by the build; the helper components lie in a folder below it.
std::string Component(const std::string& name) { return std::string(QB_BIN_DIR) + "/components/" + name; }

// Works on copies of the components in a temporary application folder and observes them from
// outside: through the file they report to, the service log and the registry record.
class RegOleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreePubObj();
    SetAppFolder(app.Path());
    pub = GetPubObj(nullptr, false);
    UseFreshAppName();
    for (const char* file : {"okcomp.dll", "okcomp.ocx", "nocomp.dll"})
      ASSERT_TRUE(os::CopyFile(Component(file), app / file, false)) << file << ": " << os::LastErrorText();
    // Exists but cannot be loaded, unlike "missing.dll", which is never created.
    app.Write("fake.ocx", "not a library");
    // The component learns through the environment where to report and whether to fail. The report
    // lies outside the application folder, in a folder of its own.
    os::SetEnv("QB_COMPONENT_LOG", calls / "calls.txt");
    os::SetEnv("QB_COMPONENT_FAIL", "");
  }
  void TearDown() override {
    os::fault::DisarmAll();
    // The environment belongs to the process and would otherwise carry over into later tests.
    os::SetEnv("QB_COMPONENT_LOG", "");
    os::SetEnv("QB_COMPONENT_FAIL", "");
    FreePubObj();
    SetAppFolder("");
  }

  // What the component reported, one word a line; empty when it never ran.
  std::string Calls() const {
    return os::FileExists(calls / "calls.txt") ? calls.Read("calls.txt") : std::string();
  }
  // Reports pile up over several loads, so a test that wants to see only its next call clears them
  // first.
  void ForgetCalls() const { os::DeleteFile(calls / "calls.txt"); }
  // The texts of the log lines, without their time stamps.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    const std::string log = app / ("~" + pub->AppName() + ".txt");
    if (!os::FileExists(log)) return texts;
    for (const std::string& line : SplitLines(app.Read("~" + pub->AppName() + ".txt"))) {
      // "yyyy/mm/dd hh:nn:ss:zzz ELAPSED TEXT": the text starts after the third blank.
      size_t at = 0;
      // Starting each search at `at + 1` steps past the blank just found. Only the third blank is
      // cut off, so a text that begins with a blank keeps it, as the expected texts below do.
      for (int blank = 0; blank < 3 && at != std::string::npos; ++blank) at = line.find(' ', at + 1);
      texts.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return texts;
  }
  // A name whose registry key and log are new, with logging on.
  void UseFreshAppName() {
    const std::string name = sandbox.FreshAppName();
    // The empty file named like the application is in place before SetAppName runs; the assertion
    // then confirms that logging is on under the new name.
    app.Write(name, "");
    pub->SetAppName(name);
    ASSERT_TRUE(pub->LogEnabled());
  }
  std::string Record(const std::string& name) { return pub->ReadAppRegString(name, "<none>", true); }

  TempDir app, calls;
  RegistrySandbox sandbox;
  TZmPubObj* pub = nullptr;
};

TEST_F(RegOleTest, ActionsCallTheirEntryLogAndRecord) {
  const struct {
    const char* before;  // record before the call, "" for none
    uint8_t action;
    const char* file;
    bool fail;  // the component's entry answers with a negative status
    bool result;
    const char* calls;
    const char* logText;  // followed by the path; "" for no line
    const char* after;
  } cases[] = {
      {"", 1, "okcomp.dll", false, true, "load\nregister\nunload\n", " RegOleFile Success OleAction=1 ", "1"},
      {"0", 1, "okcomp.dll", false, true, "load\nregister\nunload\n", " RegOleFile Success OleAction=1 ",
       "1"},
      {"1", 1, "okcomp.dll", false, true, "", " RegOleFileExit OleAction=1 ", "1"},
      {"1", 1, "missing.dll", false, true, "", " RegOleFileExit OleAction=1 ", "1"},
      {"1", 2, "okcomp.dll", false, true, "load\nregister\nunload\n", " RegOleFile Success OleAction=2 ",
       "1"},
      {"", 2, "okcomp.ocx", false, true, "load\nregister\nunload\n", " RegOleFile Success OleAction=2 ", "1"},
      {"1", 0, "okcomp.dll", false, true, "load\nunregister\nunload\n", " RegOleFile Success OleAction=0 ",
       "0"},
      {"", 7, "okcomp.dll", false, true, "load\nregister\nunload\n", " RegOleFile Success OleAction=7 ", "7"},
      {"0", 2, "okcomp.dll", true, false, "load\nregister\nunload\n", "", "0"},
      {"1", 0, "okcomp.dll", true, false, "load\nunregister\nunload\n", "", "1"},
      {"", 2, "nocomp.dll", false, false, "", "", "<none>"},
      {"0", 0, "nocomp.dll", false, false, "", "", "0"},
      {"", 2, "fake.ocx", false, false, "", "", "<none>"},
      {"", 1, "missing.dll", false, false, "", "", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " action " + std::to_string(c.action) + " record '" + c.before + "'");
    UseFreshAppName();
    ForgetCalls();
    if (*c.before) pub->WriteAppRegString(c.file, c.before);
    os::SetEnv("QB_COMPONENT_FAIL", c.fail ? "1" : "");

    const std::string path = app / c.file;
    EXPECT_EQ(pub->RegOleFile(path, c.action), c.result);
    EXPECT_EQ(Calls(), c.calls);
    const std::vector<std::string> log = LogTexts();
    if (*c.logText) {
      EXPECT_EQ(log, std::vector<std::string>{c.logText + path});
    } else {
      EXPECT_TRUE(log.empty()) << log.front();
    }
    EXPECT_EQ(Record(c.file), c.after);
  }
}

// Record and calls move together: register stores "1", the repeat is skipped, unregister stores
// "0", and the third action 1 loads the library again.
TEST_F(RegOleTest, UnregisteringLetsTheNextConditionalRegistrationRun) {
  const std::string path = app / "okcomp.dll";
  EXPECT_TRUE(pub->RegOleFile(path, 1));
  EXPECT_TRUE(pub->RegOleFile(path, 1));  // recorded: not loaded again
  EXPECT_EQ(Calls(), "load\nregister\nunload\n");
  EXPECT_TRUE(pub->RegOleFile(path, 0));
  EXPECT_EQ(Record("okcomp.dll"), "0");
  EXPECT_TRUE(pub->RegOleFile(path, 1));
  EXPECT_EQ(Calls(), "load\nregister\nunload\nload\nunregister\nunload\nload\nregister\nunload\n");
  EXPECT_EQ(Record("okcomp.dll"), "1");
}

// The record is named by the file name alone, so registering one copy makes action 1 skip a copy
// in another folder.
TEST_F(RegOleTest, OneRecordServesTheSameNameInEveryFolder) {
  ASSERT_TRUE(os::CreateDir(app / "other"));
  ASSERT_TRUE(os::CopyFile(Component("okcomp.dll"), app / "other/okcomp.dll", false));
  EXPECT_TRUE(pub->RegOleFile(app / "okcomp.dll", 2));
  ForgetCalls();
  EXPECT_TRUE(pub->RegOleFile(app / "other/okcomp.dll", 1));
  EXPECT_EQ(Calls(), "");
  // The log also holds the success line of the first call, hence back().
  EXPECT_EQ(LogTexts().back(), " RegOleFileExit OleAction=1 " + (app / "other/okcomp.dll"));
}

TEST_F(RegOleTest, RecordOfAnotherTypeRaisesBeforeTheFileIsLoaded) {
  // Stores the record as an integer, while RegOleFile reads it as text and fails on the type
  // before it loads anything.
  pub->WriteRegValue(4, pub->AppRegKey(), "okcomp.dll", "1");
  try {
    pub->RegOleFile(app / "okcomp.dll", 1);
    ADD_FAILURE() << "no error";
  } catch (const QbError& e) {
    EXPECT_STREQ(e.what(), "不能读取'okcomp.dll'的数据");
  }
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(RegOleTest, RecordThatCannotBeWrittenRaisesAfterTheLibraryIsUnloaded) {
  // The registry is first written when the result is recorded, so the fault strikes after the
  // component has run.
  os::fault::Arm(os::fault::Kind::RegWrite, 1);
  try {
    pub->RegOleFile(app / "okcomp.dll", 2);
    ADD_FAILURE() << "no error";
  } catch (const QbError& e) {
    EXPECT_STREQ(e.what(), "不能写 'okcomp.dll'");
  }
  os::fault::DisarmAll();
  // The registration is not taken back: no "unregister" follows, although the record stays
  // missing.
  EXPECT_EQ(Calls(), "load\nregister\nunload\n");
  EXPECT_EQ(Record("okcomp.dll"), "<none>");
}

}  // namespace
}  // namespace qb

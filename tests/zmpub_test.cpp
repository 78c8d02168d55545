// The service object: paths, per-user mode, configuration and the log.
#include <regex>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "services/zmpub.h"
#include "support/env_scope.h"
#include "support/os_kind.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using test::TempDir;

// Runs the service object against a temporary application folder and checks the paths, settings
// and log files that result. Files written to that folder steer the object: Syscfg.ini holds the
// settings, and an empty file named like the application switches the log on. The object, the
// application folder and the two home variables outlive a single test, so the fixture resets them
// on both sides of each one. Most tests write their files first and call Load afterwards, because
// the log switch is looked up when the names are set, not at each Log call.
class ZmPubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreePubObj();
    SetAppFolder(app.Path());
    savedDrive = os::GetEnv("homedrive");
    savedPath = os::GetEnv("homePath");
  }
  void TearDown() override {
    FreePubObj();
    // The temporary folder is removed only after TearDown, when the fixture's members are
    // destroyed, so by then neither the object nor the folder setting refers to it.
    SetAppFolder("");
    os::SetEnv("homedrive", savedDrive);
    os::SetEnv("homePath", savedPath);
  }
  // A fresh object named like the library, as the load step makes it.
  TZmPubObj* Load() {
    TZmPubObj* pub = GetPubObj(nullptr, false);
    pub->SetAppName("Quenby");
    return pub;
  }
  // The per-user folder below `home`, with `home` given as the environment does.
  void SetHome(const TempDir& home) {
    std::string dir = home.Path();
    dir.pop_back();  // the variables name the folder without a final separator
    // The whole path goes into one variable and the other stays empty, so the two joined give the
    // folder.
    os::SetEnv("homedrive", dir);
    os::SetEnv("homePath", "");
  }
  static std::string UserDir(const TempDir& home) {
    const std::string& dir = home.Path();
    // Drops the final separator because the literal brings its own: "C:\t\" becomes
    // "C:\t\Application Data\Dravenix\".
    return dir.substr(0, dir.size() - 1) + "\\Application Data\\Dravenix\\";
  }

  TempDir app;
  std::string savedDrive, savedPath;
};

TEST_F(ZmPubTest, AppPathIsTheLibraryFolderWithOneFinalSeparator) {
  TZmPubObj* pub = Load();
  EXPECT_EQ(pub->GetAppPath(), app.Path());
  EXPECT_EQ(pub->GetWorkPath(), app.Path());
  EXPECT_EQ(pub->GetConfigFile(), app.Path() + "Syscfg.ini");
  EXPECT_EQ(pub->AppName(), "Quenby");
}

TEST_F(ZmPubTest, RelativeQuenbyAppdirIsTakenFromTheCurrentFolderAtLoad) {
  if (test::RunningOnWindows()) GTEST_SKIP() << "QUENBY_APPDIR is for the Linux library";
  SetAppFolder("");
  test::EnvScope appdir("QUENBY_APPDIR", "data/app");
  const std::string current = os::CurrentDirectory();
  EXPECT_EQ(Load()->GetAppPath(), IncludeTrailingDelimiter(current + "/data/app"));
}

TEST_F(ZmPubTest, OnlyMultiClientOneSelectsPerUserMode) {
  TempDir home;
  SetHome(home);
  // "2" and "yes" rule out a test for any true-looking value, and "11" rules out a comparison of
  // the first character alone.
  for (const char* value : {"", "0", "2", "yes", "11"}) {
    SCOPED_TRACE(value);
    // Each value needs a new object, or a path kept from the previous round could answer for this
    // one.
    FreePubObj();
    app.Write("Syscfg.ini", std::string("[Comm]\r\nMultiClient=") + value + "\r\n");
    EXPECT_EQ(Load()->GetWorkPath(), app.Path());
  }
}

TEST_F(ZmPubTest, PerUserModeCreatesTheFolderAndCopiesSettingsWithoutOverwriting) {
  TempDir home;
  SetHome(home);
  app.Write("Syscfg.ini", "[Comm]\r\nMultiClient=1\r\nJsTime=1\r\n");
  app.Write("scanparam.cfg", "from-app");
  TZmPubObj* pub = Load();
  const std::string user = UserDir(home);
  EXPECT_EQ(pub->GetWorkPath(), user);
  EXPECT_TRUE(os::DirectoryExists(user));
  EXPECT_EQ(home.Read("Application Data/Dravenix/scanparam.cfg"), "from-app");
  EXPECT_EQ(pub->GetConfigFile(), user + "Syscfg.ini");

  // A second library life finds the copies in place and leaves them.
  FreePubObj();
  home.Write("Application Data/Dravenix/scanparam.cfg", "user-edited");
  app.Write("scanparam.cfg", "from-app-2");
  // The result is dropped; the call gives the new object its chance to copy again, which would
  // replace "user-edited" with "from-app-2".
  Load()->GetWorkPath();
  EXPECT_EQ(home.Read("Application Data/Dravenix/scanparam.cfg"), "user-edited");
}

TEST_F(ZmPubTest, MultiClientComesFromTheAppCopyAndJsTimeFromTheWorkCopy) {
  TempDir home;
  SetHome(home);
  app.Write("Syscfg.ini", "[Comm]\r\nMultiClient=1\r\nJsTime=1\r\n");
  ASSERT_TRUE(os::CreateDir(home / "Application Data"));
  ASSERT_TRUE(os::CreateDir(home / "Application Data/Dravenix"));
  // The per-user copy says "not per-user" and "no elapsed time": only the second counts.
  home.Write("Application Data/Dravenix/Syscfg.ini", "[Comm]\r\nMultiClient=0\r\nJsTime=0\r\n");
  // The switch exists only in the per-user folder, so the log read below also shows that the
  // switch is looked up there.
  home.Write("Application Data/Dravenix/Quenby", "");
  TZmPubObj* pub = Load();
  EXPECT_EQ(pub->GetWorkPath(), UserDir(home));
  pub->Log("line");
  const std::string log = home.Read("Application Data/Dravenix/~Quenby.txt");
  // No number stands between the milliseconds and the text: JsTime=0 of the per-user copy won over
  // JsTime=1 of the application copy.
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} line\r\n)"))) << log;
}

TEST_F(ZmPubTest, EmptyHomeGivesAnEmptyWorkPathThatIsNotCached) {
  app.Write("Syscfg.ini", "[Comm]\r\nMultiClient=1\r\n");
  os::SetEnv("homedrive", "");
  os::SetEnv("homePath", "");
  TZmPubObj* pub = Load();
  EXPECT_EQ(pub->GetWorkPath(), "");
  EXPECT_EQ(pub->GetConfigFile(), "Syscfg.ini");
  TempDir home;
  SetHome(home);
  // The same object answers with the real folder once the variables are set; no new Load is
  // needed.
  EXPECT_EQ(pub->GetWorkPath(), UserDir(home));
}

TEST_F(ZmPubTest, IniReadsKeepAnEmptyValueAndDefaultOnlyWhenMissing) {
  app.Write("Syscfg.ini", "[Comm]\r\nEmpty=\r\nValue=  padded  \r\n");
  TZmPubObj* pub = Load();
  EXPECT_EQ(pub->ReadConfig("Comm", "Empty", "dflt", false), "");
  EXPECT_EQ(pub->ReadConfig("Comm", "Value", "dflt", false), "padded");
  EXPECT_EQ(pub->ReadConfig("Comm", "Missing", "dflt", false), "dflt");
  EXPECT_EQ(pub->ReadConfig("Other", "Value", "dflt", false), "dflt");
  // Write-back fills an empty value with the default and stores it.
  EXPECT_EQ(pub->ReadConfig("Comm", "Empty", "dflt", true), "dflt");
  // Reads without write-back, so a default that had been returned but not stored would show here
  // as an empty string.
  EXPECT_EQ(pub->ReadConfig("Comm", "Empty", "other", false), "dflt");
}

TEST_F(ZmPubTest, TempFilesAreNewAndReservedUntilTheCallerTakesThem) {
  TZmPubObj* pub = Load();
  const std::string a = pub->GetTempFile();
  const std::string b = pub->GetTempFile();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // The empty files stay, so no other process can be given the same names meanwhile.
  EXPECT_EQ(FileSizeOf(a), 0);
  // A missing file would give -1, so 0 means that the file exists and is empty.
  EXPECT_EQ(FileSizeOf(b), 0);
  os::DeleteFile(a);
  os::DeleteFile(b);
  EXPECT_NE(a.find("~Zm"), std::string::npos) << a;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(a.rfind(pub->GetTempDir(), 0), 0u) << a;
}

// ---------------------------------------------------------------- log

TEST_F(ZmPubTest, NoSwitchFileNoLogFile) {
  TZmPubObj* pub = Load();
  EXPECT_FALSE(pub->LogEnabled());
  pub->Log("nothing");
  EXPECT_FALSE(os::FileExists(app / "~Quenby.txt"));
}

TEST_F(ZmPubTest, LogLineCarriesStampElapsedTimeAndText) {
  app.Write("Quenby", "");
  TZmPubObj* pub = Load();
  ASSERT_TRUE(pub->LogEnabled());
  pub->Log("first");
  // An empty text still writes a full line, with the blank after the elapsed time kept.
  pub->Log("");
  const std::string log = app.Read("~Quenby.txt");
  const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} \d+ first\r\n)"
                        R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} \d+ \r\n)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST_F(ZmPubTest, JsTimeZeroDropsTheElapsedTime) {
  app.Write("Quenby", "");
  app.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n");
  Load()->Log("text with  blanks");
  const std::string log = app.Read("~Quenby.txt");
  EXPECT_TRUE(
      std::regex_match(log, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} text with  blanks\r\n)")))
      << log;
}

TEST_F(ZmPubTest, OversizedLogIsDeletedWhenLoggingStarts) {
  app.Write("Quenby", "");
  // Exactly 1000000 bytes is still allowed; the other log, one byte larger, is over the limit.
  app.Write("~Quenby.txt", std::string(1000000, 'x'));
  app.Write("~Quenby1.txt", std::string(1000001, 'x'));
  app.Write("Quenby1", "");
  TZmPubObj* pub = Load();
  EXPECT_EQ(FileSizeOf(app / "~Quenby.txt"), 1000000);
  { ArchiveLogScope archiveLog; }
  EXPECT_EQ(FileSizeOf(app / "~Quenby1.txt"), -1);
  EXPECT_FALSE(os::FileExists(app / "~Quenby1.txt"));
  pub->Log("x");
  // Leaving the scope started this log again at exactly the limit, so it stayed. Log then appends
  // past the limit without deleting, since the size counts only at a start.
  EXPECT_GT(FileSizeOf(app / "~Quenby.txt"), 1000000);
}

TEST_F(ZmPubTest, SwitchFileCountsOnlyAtTheNextStart) {
  TZmPubObj* pub = Load();
  app.Write("Quenby", "");
  pub->SetAppName("Quenby");  // the same name: no restart
  pub->Log("lost");
  EXPECT_FALSE(os::FileExists(app / "~Quenby.txt"));
  {
    ArchiveLogScope archiveLog;  // switches to Quenby1 (absent) ...
    EXPECT_FALSE(pub->LogEnabled());
    EXPECT_EQ(pub->LogName(), "~Quenby1");
  }
  // ... and back, which finds the switch now.
  EXPECT_TRUE(pub->LogEnabled());
  EXPECT_EQ(pub->LogSwitch(), "Quenby");
  EXPECT_EQ(pub->LogName(), "~Quenby");
  pub->Log("kept");
  EXPECT_NE(app.Read("~Quenby.txt").find(" kept\r\n"), std::string::npos);
}

TEST_F(ZmPubTest, EmptyNamesStoreTheDefaults) {
  TZmPubObj* pub = Load();
  pub->SetLogSwitch("");
  pub->SetLogName("");
  EXPECT_EQ(pub->LogSwitch(), "bLog");
  EXPECT_EQ(pub->LogName(), "log");
}

TEST_F(ZmPubTest, CreationLogsWhenBLogExists) {
  app.Write("bLog", "");
  // Skips Load, whose SetAppName would replace the default names this test relies on.
  TZmPubObj* pub = GetPubObj(nullptr, false);
  EXPECT_TRUE(pub->LogEnabled());
  pub->Log("early");
  EXPECT_NE(app.Read("~log.txt").find(" early\r\n"), std::string::npos);
}

TEST(CodePage936, ChineseTextsAreCompiledToGbk) {
  // Holds only when the compiler stores narrow literals in GBK, two bytes for each of these four
  // characters; UTF-8 would give twelve bytes instead of eight.
  const std::string caption = "系统警告";
  EXPECT_EQ(caption, "\xCF\xB5\xCD\xB3\xBE\xAF\xB8\xE6");
}

}  // namespace
}  // namespace qb

#include "services/zmpub.h"

#include "base/paths.h"
#include "base/strings.h"
#include "services/debris.h"

namespace qb {
namespace {

TZmPubObj* instance = nullptr;
std::string appFolder;
bool toolMode = false;
bool toolLogAllowed = true;
uint32_t fixedCodePage = 0;  // 0: the configuration's

// The code page of the library's own messages.
constexpr uint32_t kDefaultCodePage = 936;

}  // namespace

TZmPubObj::TZmPubObj(WindowHandle owner, bool recordPaths) : FOwner(owner) {
  UseConfiguredCodePage();
  FLogEnabled = LogAllowed() && os::FileExists(GetAppPath() + FLogSwitch);
  FRecordPaths = recordPaths;
  if (FRecordPaths) WriteAppRegString("AppPath", GetAppPath());
  FLastTick = os::TickCount();
  // Reading the configuration resolves the work path, so per-user mode is set up here.
  FElapsedInLog = ReadConfig(FCommSection, "JsTime", "1", false) == "1";
}

TZmPubObj::~TZmPubObj() = default;

// Where the code page is the library's to choose (Linux), "CodePage" of section "Quenby"
// names it. Syscfg.ini is found in the default one; the paths found on the way are
// forgotten, so creation finds them again in the code page named, and records them.
void TZmPubObj::UseConfiguredCodePage() {
  if (!os::AnsiCodePageIsConfigurable()) return;
  if (fixedCodePage != 0) {
    os::SetAnsiCodePage(fixedCodePage);
    return;
  }
  os::SetAnsiCodePage(kDefaultCodePage);
  int32_t value = 0;
  const std::string text = Trim(ReadConfig("Quenby", "CodePage", std::to_string(kDefaultCodePage), false));
  // A value that is no code page the system can convert leaves the default.
  if (TryStrToInt(text, value) && value > 0) os::SetAnsiCodePage(static_cast<uint32_t>(value));
  FAppPath.clear();
  FWorkPath.clear();
}

std::string TZmPubObj::GetAppPath() {
  if (FAppPath.empty()) {
    std::string folder = appFolder;
    if (folder.empty()) folder = os::AppFolderFromEnvironment();
    if (folder.empty()) folder = ExtractFilePath(os::OwnModuleFileName());
    FAppPath = IncludeTrailingDelimiter(folder);
  }
  return FAppPath;
}

std::string TZmPubObj::GetWorkPath() {
  if (!FWorkPath.empty()) return FWorkPath;
  // Always the application folder's copy: the per-user copy cannot decide where it lives.
  const std::string multiClient =
      toolMode ? "0" : ReadIniString(GetAppPath() + FCfgFile, FCommSection, "MultiClient", "0", false);
  if (multiClient == "1") {
    const std::string home = os::GetEnv("homedrive") + os::GetEnv("homePath");
    if (home.empty()) return std::string();  // nothing cached: the next call looks again
    const std::string userDir = home + "\\Application Data\\Dravenix\\";
    if (!os::DirectoryExists(userDir)) ForceDirectories(userDir);
    FWorkPath = userDir;
    if (!os::FileExists(userDir + FCfgFile)) os::CopyFile(GetAppPath() + FCfgFile, userDir + FCfgFile, true);
    if (!os::FileExists(userDir + FScanParamFile))
      os::CopyFile(GetAppPath() + FScanParamFile, userDir + FScanParamFile, true);
  } else {
    FWorkPath = GetAppPath();
  }
  if (FRecordPaths) WriteAppRegString("WorkPath", FWorkPath);
  return FWorkPath;
}

std::string TZmPubObj::GetConfigFile() {
  if (FCfgFile.size() >= 3 && FCfgFile.compare(1, 2, ":\\") == 0) return FCfgFile;
  return GetWorkPath() + FCfgFile;
}

std::string TZmPubObj::GetTempDir() {
  if (FTempPath.empty()) FTempPath = Trim(os::TempPath());
  return FTempPath;
}

std::string TZmPubObj::GetTempFile() {
  // The empty file the system creates stays: it reserves the name, so another process
  // asking at the same moment cannot be handed the same one. Callers overwrite it.
  return TempFileIn(GetTempDir());
}

void TZmPubObj::SetAppName(const std::string& name) {
  if (name == FAppName) return;
  FAppName = name;
  StartLog(FAppName, "~" + FAppName, false);
}

std::string TZmPubObj::ReadIniString(const std::string& fileName, const std::string& section,
                                     const std::string& key, const std::string& defaultValue,
                                     bool writeBack) {
  std::string result = os::IniRead(fileName, section, key, defaultValue);
  if (writeBack) {
    if (result.empty()) result = defaultValue;
    WriteIniString(fileName, section, key, result);
  }
  return result;
}

bool TZmPubObj::WriteIniString(const std::string& fileName, const std::string& section,
                               const std::string& key, const std::string& value) {
  return os::IniWrite(fileName, section, key, value);
}

std::string TZmPubObj::ReadConfig(const std::string& section, const std::string& key,
                                  const std::string& defaultValue, bool writeBack) {
  return ReadIniString(GetConfigFile(), section, key, defaultValue, writeBack);
}

TZmPubObj* GetPubObj(WindowHandle owner, bool recordPaths) {
  if (instance == nullptr) instance = new TZmPubObj(owner, recordPaths);
  return instance;
}

void FreePubObj() {
  delete instance;
  instance = nullptr;
}

void SetAppFolder(const std::string& folder) { appFolder = folder; }

void SetToolMode(bool logAllowed) {
  toolMode = true;
  toolLogAllowed = logAllowed;
}

bool TZmPubObj::LogAllowed() { return !toolMode || toolLogAllowed; }

bool InToolMode() { return toolMode; }

bool FixCodePage(uint32_t codePage) {
  if (!os::SetAnsiCodePage(codePage)) return false;
  fixedCodePage = codePage;
  return true;
}

std::string PubGetAppPath() { return GetPubObj()->GetAppPath(); }

std::string PubReadConfig(const std::string& section, const std::string& key, const std::string& defaultValue,
                          bool writeBack) {
  return GetPubObj()->ReadConfig(section, key, defaultValue, writeBack);
}

}  // namespace qb

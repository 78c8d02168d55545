// TZmPubObj: the process-wide service object (unit ZmPubU). It knows the library's name,
// its folders, Syscfg.ini, the registry key of the application and the log.
//
// Bodies by subject: zmpub.cpp (creation, paths, configuration), zmpub_log.cpp (log and
// warning box), zmpub_reg.cpp (registry values), zmpub_regole.cpp (component
// self-registration), zmpub_dir.cpp (directory listing and removal).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qb {

using WindowHandle = void*;

class TZmPubObj {
 public:
  TZmPubObj(WindowHandle owner, bool recordPaths);  // Create
  ~TZmPubObj();                                     // Destroy
  TZmPubObj(const TZmPubObj&) = delete;
  TZmPubObj& operator=(const TZmPubObj&) = delete;

  // ---- paths and configuration (zmpub.cpp)
  // Folder of the library's own module file, ending in "\" (cached).
  std::string GetAppPath();
  // The application path, or the per-user folder when "MultiClient" is "1"; may be empty.
  std::string GetWorkPath();
  std::string GetConfigFile();
  std::string GetTempDir();
  // A fresh unique name in the temporary folder ("~Zm" prefix; TempFileIn). The empty file
  // of that name is kept to reserve it; the caller overwrites it and deletes it when it
  // gives up. Empty when the system gives none.
  std::string GetTempFile();
  void SetAppName(const std::string& name);
  std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                            const std::string& defaultValue, bool writeBack);
  bool WriteIniString(const std::string& fileName, const std::string& section, const std::string& key,
                      const std::string& value);
  std::string ReadConfig(const std::string& section, const std::string& key, const std::string& defaultValue,
                         bool writeBack);
  const std::string& AppName() const { return FAppName; }
  const std::string& CommSection() const { return FCommSection; }
  const std::string& RegBase() const { return FRegBase; }
  const std::string& ScanParamFile() const { return FScanParamFile; }

  // The values (not "name=value") of every key of `section` in file order; false when the
  // file does not exist (the list is then untouched). Body in zmpub_dir.cpp.
  bool ReadIniSectionValues(const std::string& iniFile, const std::string& section,
                            std::vector<std::string>& list);

  // ---- logging (zmpub_log.cpp)
  void Log(const std::string& text);           // only while logging is on
  void WriteLogLine(const std::string& text);  // unconditionally; failures swallowed
  void StartLog(const std::string& switchName, const std::string& logName, bool stamped);
  bool LogEnabled() const { return FLogEnabled; }
  void SetLogEnabled(bool on) { FLogEnabled = on; }
  const std::string& LogSwitch() const { return FLogSwitch; }
  void SetLogSwitch(const std::string& name);  // "" stores "bLog"
  const std::string& LogName() const { return FLogName; }
  void SetLogName(const std::string& name);  // "" stores "log"
  // Full name of the current log file: work path + FLogName + ".txt".
  std::string LogFileName();
  // System-modal warning box captioned "系统警告"; owner none means FOwner.
  void ShowWarning(const std::string& text, WindowHandle owner = nullptr);

  // ---- registry (zmpub_reg.cpp); dataType 1 (string) or 4 (integer as decimal text)
  std::string ReadRegValue(int dataType, const std::string& key, const std::string& name,
                           const std::string& defaultValue, bool readOnly,
                           os::RegRoot root = os::RegRoot::CurrentUser);
  void WriteRegValue(int dataType, const std::string& key, const std::string& name, const std::string& value,
                     os::RegRoot root = os::RegRoot::CurrentUser);
  std::string ReadAppRegString(const std::string& name, const std::string& defaultValue, bool readOnly);
  void WriteAppRegString(const std::string& name, const std::string& value);
  std::string ReadRegString(const std::string& key, const std::string& name, const std::string& defaultValue);
  // FRegBase + FAppName + "\" (FRegBase alone when the name is empty).
  std::string AppRegKey() const;

  // ---- component self-registration (zmpub_regole.cpp)
  // Action 0 unregisters, 1 registers unless recorded, 2 (and others) always registers.
  bool RegOleFile(const std::string& fileName, uint8_t oleAction);

  // ---- directory listing and removal (zmpub_dir.cpp)
  void FunGetDirFile(const std::string& pattern, std::vector<std::string>& list, bool recursive);
  int ZmFunRemoveDir(const std::string& dir, const std::string& mask, bool recursive);
  // Whether ZmFunRemoveDir deletes a file named `name` for `mask`: any "Thumbs.db", and
  // every file for an extension ".*", else the files of the mask's extension.
  static bool RemoveDirTakes(const std::string& name, const std::string& mask);
  void ClearFileAttr(const std::string& fileName);

 private:
  static bool LogAllowed();  // false only in a tool that asked for no log (SetToolMode)
  WindowHandle FOwner;
  std::string FAppName = "Ralk";
  std::string FAppPath;
  std::string FWorkPath;
  std::string FTempPath;
  std::string FCfgFile = "Syscfg.ini";
  std::string FCommSection = "Comm";
  std::string FRegBase = "\\SOFTWARE\\Ralk\\";
  std::string FScanParamFile = "scanparam.cfg";
  bool FLogEnabled = false;
  std::mutex FLogLock;  // made with the object, so threads never race to create it
  std::string FLogSwitch = "bLog";
  std::string FLogName = "~log";
  uint32_t FLastTick = 0;
  bool FRecordPaths = false;
  bool FElapsedInLog = false;

  void UseConfiguredCodePage();
};

// The one instance; created by the first call, whose arguments alone count.
TZmPubObj* GetPubObj(WindowHandle owner = nullptr, bool recordPaths = true);
// Destroys the instance (the library's unload step; tests that need a fresh object).
void FreePubObj();

// Programs that link the core instead of loading the library (tests, the command-line tool)
// name the folder that stands for the library's own folder; "" means the module's folder.
// Takes effect for objects created afterwards.
void SetAppFolder(const std::string& folder);
// For a program that is not the host application (the command-line tool): the work path
// stays the application folder whatever "MultiClient" says, so no per-user folder is made
// or filled, and with `logAllowed` false the log stays off even where its switch file
// exists. Takes effect for objects created afterwards.
void SetToolMode(bool logAllowed);
// SetToolMode was called: the command-line tool runs, not a host.
bool InToolMode();

// The command-line tool's --codepage: the ANSI code page from now on, whatever Syscfg.ini
// says (Linux); false, with nothing changed, when the system cannot convert it (or, on
// Windows, it is not the system's).
bool FixCodePage(uint32_t codePage);

std::string PubGetAppPath();
std::string PubReadConfig(const std::string& section, const std::string& key, const std::string& defaultValue,
                          bool writeBack);
void PubLog(const std::string& text);

// Size in bytes (low 32 bits as signed), -1 when the file cannot be opened.
int32_t FileSizeOf(const std::string& fileName);

// Switches the log to the archive log (application name + "1") for a scope and back to the
// default log when the scope ends, on every path.
class ArchiveLogScope {
 public:
  ArchiveLogScope();
  ~ArchiveLogScope();
  ArchiveLogScope(const ArchiveLogScope&) = delete;
  ArchiveLogScope& operator=(const ArchiveLogScope&) = delete;
};

}  // namespace qb

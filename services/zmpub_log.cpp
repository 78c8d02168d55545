/*
 * Appends time-stamped lines to a text file in the work path and lets a switch file there decide
 * whether logging is on. StartLog sets the switch name, log name and enabled flag together; Log
 * checks the flag and passes the text to WriteLogLine, which reopens the file for each line. An
 * archive scope calls StartLog on entry and again on exit, changing the one instance's state for
 * all its users.
 */
#include "base/datetime.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

// "yyyy/mm/dd hh:nn:ss:zzz" with the user's date and time separators.
std::string LogStamp() {
  return FormatFixed("yyyy/mm/dd hh:nn:ss:zzz", os::NowLocal(), os::DateSeparator(), os::TimeSeparator());
}

}  // namespace

void TZmPubObj::Log(const std::string& text) {
  if (FLogEnabled) WriteLogLine(text);
}

std::string TZmPubObj::LogFileName() { return GetWorkPath() + FLogName + ".txt"; }

void TZmPubObj::WriteLogLine(const std::string& text) {
  // The mutex is not recursive, so nothing called below may log through this object.
  std::lock_guard<std::mutex> lock(FLogLock);
  try {
    os::File file;
    if (!file.Open(LogFileName(), os::Access::Append, os::Share::ReadWrite, os::Disposition::OpenAlways))
      return;
    std::string line = LogStamp() + " ";
    uint32_t tick = 0;
    if (FElapsedInLog) {
      tick = os::TickCount();
      // Unsigned subtraction survives the counter's wrap: from 4294967291 to 5 gives 10.
      line += std::to_string(static_cast<uint32_t>(tick - FLastTick)) + " ";
    }
    line += text;
    line += "\r\n";
    file.Write(line.data(), line.size());
    if (FElapsedInLog) FLastTick = tick;
  } catch (...) {
    // A log line must never disturb the operation that wrote it.
  }
}

void TZmPubObj::SetLogSwitch(const std::string& name) { FLogSwitch = name.empty() ? "bLog" : name; }

void TZmPubObj::SetLogName(const std::string& name) { FLogName = name.empty() ? "log" : name; }

void TZmPubObj::StartLog(const std::string& switchName, const std::string& logName, bool stamped) {
  SetLogSwitch(switchName.empty() ? FAppName : switchName);
  SetLogName(logName.empty() ? "~" + FAppName : logName);
  if (stamped) FLogName = logName + FormatFixed("ddhhnnsszzz", os::NowLocal());
  const std::string work = GetWorkPath();
  if (LogAllowed() && os::FileExists(work + FLogSwitch)) {
    FLogEnabled = true;
    const std::string logFile = work + FLogName + ".txt";
    // Checked only when a log is started, so a running log can grow past this size.
    if (os::FileExists(logFile) && FileSizeOf(logFile) > 1000000) os::DeleteFile(logFile);
  } else {
    FLogEnabled = false;
  }
}

void TZmPubObj::ShowWarning(const std::string& text, WindowHandle owner) {
  (void)owner;  // boxes are system-modal and the library never has an owner window
  os::WarningBox(text, "系统警告");
}

void PubLog(const std::string& text) { GetPubObj()->Log(text); }

int32_t FileSizeOf(const std::string& fileName) {
  os::File file;
  if (!file.Open(fileName, os::Access::Read, os::Share::ReadWrite, os::Disposition::OpenExisting)) return -1;
  const int64_t size = file.Size();
  return static_cast<int32_t>(static_cast<uint32_t>(size));
}

ArchiveLogScope::ArchiveLogScope() {
  TZmPubObj* pub = GetPubObj();
  pub->StartLog(pub->AppName() + "1", "~" + pub->AppName() + "1", false);
}

ArchiveLogScope::~ArchiveLogScope() {
  try {
    // Empty names select the defaults, for "Ralk" the switch file "Ralk" and the log "~Ralk.txt",
    // not what was set before the scope.
    GetPubObj()->StartLog("", "", false);
  } catch (...) {
  }
}

}  // namespace qb

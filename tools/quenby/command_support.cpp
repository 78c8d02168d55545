#include "tools/quenby/command_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "packager/fixed_time.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "platform/platform.h"
#include "platform/tool.h"
#include "services/debris.h"
#include "services/zmpub.h"

namespace quenby {

const OptionSpec kJobsOption = {"--jobs", "-j", "N", "work on N threads (default: one per processor core)"};

unsigned JobsOption(const Args& args) {
  if (!args.Has("--jobs")) return std::max(std::thread::hardware_concurrency(), 1u);
  const std::string text = args.Value("--jobs");
  int32_t jobs = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      !qb::TryStrToInt(text, jobs) || jobs < 1 || jobs > 1024)
    throw UsageError("--jobs wants a number of threads from 1 to 1024, not '" + text + "'");
  return static_cast<unsigned>(jobs);
}

const OptionSpec kMTimeOption = {"--mtime", nullptr, "TIME",
                                 "reproducible: times from TIME (@SECONDS, YYYY-MM-DD [hh:mm:ss])"};

double FixedTimeOption(const Args& args) {
  if (args.Has("--mtime")) {
    try {
      return qb::ParseFixedTime(args.Value("--mtime"));
    } catch (const qb::QbError& e) {
      throw UsageError(std::string("--mtime: ") + e.what());
    }
  }
  const std::string epoch = qb::os::GetEnv("SOURCE_DATE_EPOCH");
  if (epoch.empty()) return 0;
  std::string clamped;
  double value = 0;
  try {
    value = qb::ParseSourceDateEpoch(epoch, clamped);
  } catch (const qb::QbError& e) {
    throw Failure(std::string("SOURCE_DATE_EPOCH: ") + e.what());
  }
  if (!clamped.empty() && args.Has("--verbose")) PrintError("note: " + clamped);
  return value;
}

const OptionSpec kStrictNamesOption = {
    "--strict-names", nullptr, nullptr,
    "refuse names Windows cannot hold or that differ only in case (else a warning)"};

void ReportNameProblems(const Args& args, const std::vector<std::string>& problems,
                        const std::string& archive) {
  const bool strict = args.Has("--strict-names");
  for (const std::string& problem : problems) PrintError((strict ? "" : "warning: ") + problem);
  if (strict && !problems.empty())
    throw Failure(qb::os::DisplayPath(archive) + ": nothing written: --strict-names refuses " +
                  (problems.size() == 1 ? std::string("the name above") : "the names above"));
}

namespace {

constexpr uint32_t kDefaultCodePage = 936;

std::string ForTerminal(const std::string& text) {
  std::string shown;
  return qb::os::AnsiToTerminal(text, shown) ? shown : text;
}

}  // namespace

void PrintError(const std::string& text) { PrintShownError(ForTerminal(text)); }

void PrintShownError(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "quenby: %s\n", text.c_str());
  std::fflush(stderr);
}

namespace {

[[noreturn]] void OutputFailed() {
  if (qb::os::StdoutReaderGone()) throw OutputClosed();
  throw Failure("standard output: cannot write: " + qb::os::LastErrorText());
}

}  // namespace

void Print(const std::string& text) { PrintBytes(ForTerminal(text)); }

void PrintBytes(const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) OutputFailed();
}

void FinishOutput() {
  if (std::fflush(stdout) != 0) OutputFailed();
}

std::vector<std::string> UseCodePage(const std::vector<std::string>& words) {
  std::vector<std::string> rest;
  // Windows has the system's code page and nothing else.
  std::string value =
      std::to_string(qb::os::AnsiCodePageIsConfigurable() ? kDefaultCodePage : qb::os::AnsiCodePage());
  bool optionsEnd = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--") optionsEnd = true;
    if (!optionsEnd && words[i] == "--codepage") {
      if (i + 1 == words.size()) throw UsageError("--codepage wants a code page number");
      value = words[++i];
    } else if (!optionsEnd && words[i].rfind("--codepage=", 0) == 0) {
      value = words[i].substr(std::strlen("--codepage="));
    } else {
      rest.push_back(words[i]);
    }
  }
  int32_t codePage = 0;
  if (value.find_first_not_of("0123456789") != std::string::npos || !qb::TryStrToInt(value, codePage) ||
      codePage <= 0 || !qb::FixCodePage(static_cast<uint32_t>(codePage)))
    throw UsageError("--codepage wants a code page this system can convert (936, 65001, 1252, ...), not '" +
                     value + "'");
  // An --exclude pattern is kept as given too, for the names that have no form in the code
  // page; one that has none itself can only match those, so the walk gets it that way alone.
  SystemExcludes().clear();
  std::vector<std::string> converted;
  bool optionsOver = false;
  for (const std::string& word : rest) {
    const bool pattern = !optionsOver && !converted.empty() && converted.back() == "--exclude";
    const bool joined = !optionsOver && word.rfind("--exclude=", 0) == 0;
    if (word == "--") optionsOver = true;
    if (pattern || joined) SystemExcludes().push_back(joined ? word.substr(std::strlen("--exclude=")) : word);
    std::string text;
    if (qb::os::TerminalToAnsi(word, text)) {
      converted.push_back(text);
    } else if (pattern) {
      converted.pop_back();
    } else if (!joined) {
      throw UsageError("'" + word + "' has no form in code page " + value +
                       " (--codepage 65001 takes any name)");
    }
  }
  return converted;
}

std::vector<std::string>& SystemExcludes() {
  static std::vector<std::string> patterns;
  return patterns;
}

namespace {

void StartLibrary(const std::string& folder, bool logAllowed) {
  qb::SetAppFolder(folder);
  qb::SetToolMode(logAllowed);
  // The tool records nothing in the registry: it is not the installed application.
  qb::GetPubObj(nullptr, false)->SetAppName("Quenby");
}

}  // namespace

void UseAppFolder(const std::string& folder) { StartLibrary(folder, true); }

void UseAppFolderReadOnly(const std::string& folder) { StartLibrary(folder, false); }

std::string FolderOf(const std::string& path) {
  const std::string folder = qb::ExtractFilePath(path);
  return folder.empty() ? qb::IncludeTrailingDelimiter(".") : folder;
}

void RequireFile(const std::string& path) {
  if (qb::os::DirectoryExists(path)) throw Failure(path + ": is a folder, not a file");
  if (!qb::os::FileExists(path)) throw Failure(path + ": no such file");
}

void RequireFolder(const std::string& path) {
  if (!qb::os::DirectoryExists(path)) throw Failure(path + ": no such folder");
}

std::string ReadInputText(const std::string& path, const std::string& what) {
  std::string text;
  char buffer[65536];
  if (path == "-") {
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) != 0;) text.append(buffer, got);
    if (std::ferror(stdin)) throw Failure("standard input: cannot read " + what);
    return text;
  }
  RequireFile(path);
  qb::os::File file;
  if (!file.Open(path, qb::os::Access::Read, qb::os::Share::ReadWrite, qb::os::Disposition::OpenExisting))
    qb::RaiseOsError("Cannot open " + what, path);
  for (int64_t got; (got = file.Read(buffer, sizeof buffer)) != 0;) {
    if (got < 0) qb::RaiseOsError("Cannot read " + what, path);
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

const OptionSpec kNoWaitOption = {"--no-wait", nullptr, nullptr,
                                  "fail at once (exit 3) when another run is changing ARCHIVE"};

void LockForEdit(qb::os::FileLock& lock, const Args& args, const std::string& archive) {
  std::string holder;
  qb::os::FileLock::Outcome outcome = lock.Take(archive, false, holder);
  if (outcome == qb::os::FileLock::Outcome::Busy) {
    const std::string who = holder.empty() ? "another run" : holder;
    if (args.Has("--no-wait"))
      throw Failure(qb::os::DisplayPath(archive) + ": is being changed by " + who +
                    "; try again when it ends");
    PrintError(qb::os::DisplayPath(archive) + ": waiting for " + who + ", which is changing it");
    outcome = lock.Take(archive, true, holder);
  }
  if (outcome != qb::os::FileLock::Outcome::Held) qb::RaiseOsError("Cannot lock the archive", archive);
  qb::ClearEndedTemporaries(FolderOf(archive));
}

void CheckArchiveResult(int result, const std::string& archive) {
  switch (result) {
    case 0:
      return;
    case -1:
      throw Failure(archive + ": no such file");
    case 3:
      throw Failure(archive + ": not an archive (the header at the end of this .exe points outside it)");
    case 4:
      throw Failure(archive + ": not an archive (no \"ZmIntl\" identifier)");
    default:
      throw Failure(archive + ": failed with result " + std::to_string(result));
  }
}

}  // namespace quenby

// crc, check, refresh and get: digests, the archived CRC list and archived settings.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <cstdio>
#include <functional>

#include "archive/datafile.h"
#include "packager/member_selection.h"
#include "archive/text_lookup.h"
#include "base/error.h"
#include "integrity/digest_list.h"
#include "platform/platform.h"
#include "archive/archived_text.h"
#include "base/paths.h"
#include "base/strings.h"
#include "integrity/crc32.h"
#include "integrity/crclist.h"
#include "tools/quenby/archive_view.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/command_support.h"
#include "tools/quenby/json_output.h"

namespace quenby {
namespace {

constexpr uint32_t kStringCrcStart = 8;  // the start value code 11 uses

// One file's digest, or the failure to report in its place.
struct Digest {
  // Counts only while Error is empty. After a failed read it can still be 0, which is also the CRC
  // of an empty file, so callers test Error before they trust it.
  uint32_t Crc = 0;
  std::string Error;
  // Set before the digest is stored under the lock; the waiting loop in DigestAll reads it to
  // learn that slot i has been filled.
  bool Done = false;
};

// A missing or unreadable file becomes a Digest with Error set, so one bad file does not stop the
// others and its message comes out at its own place in the order.
Digest DigestOf(const std::string& file) {
  Digest digest;
  try {
    RequireFile(file);
    if (!qb::TryGetFileCrc32(file, digest.Crc)) throw Failure(file + ": cannot read the file");
  } catch (const std::exception& e) {
    // On a worker thread nothing may escape; the file is reported as failed instead.
    digest.Error = e.what();
  }
  return digest;
}

// Digests the files on up to `jobs` threads and hands each to `emit` in the order given
// as soon as it and every one before it are ready.
void DigestAll(const std::vector<std::string>& files, unsigned jobs,
               const std::function<void(size_t index, const Digest& digest)>& emit) {
  std::vector<Digest> digests(files.size());
  std::mutex lock;
  std::condition_variable ready;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < files.size();) {
      Digest digest = DigestOf(files[i]);
      digest.Done = true;
      {
        std::lock_guard<std::mutex> hold(lock);
        digests[i] = std::move(digest);
      }
      ready.notify_all();
    }
  };
  std::vector<std::thread> threads;
  // Every way out, a failed write of `emit` included, sends the workers past the last
  // file and waits for them: a thread still running when its vector goes ends the process.
  struct Joiner {
    std::vector<std::thread>& Threads;
    std::atomic<size_t>& Next;
    size_t End;
    ~Joiner() {
      Next = End;
      for (std::thread& thread : Threads) thread.join();
    }
  } joiner{threads, next, files.size()};
  try {
    for (size_t i = 0; i < std::min<size_t>(jobs, files.size()) && files.size() > 1; ++i)
      threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The threads there are, or this one alone below, finish the work.
  }
  if (threads.empty()) work();
  for (size_t i = 0; i < digests.size(); ++i) {
    {
      std::unique_lock<std::mutex> hold(lock);
      ready.wait(hold, [&] { return digests[i].Done; });
    }
    emit(i, digests[i]);
  }
}

// crc -c LIST: each listed file's digest against the list's.
int CheckDigests(const Args& args) {
  const std::string list = args.Value("--check");
  std::vector<std::string> files;
  std::vector<uint32_t> expected;
  size_t malformed = 0;
  for (const std::string& line : qb::SplitLines(ReadInputText(list, "the digest list"))) {
    uint32_t crc = 0;
    std::string file;
    if (qb::Trim(line).empty()) continue;
    if (!qb::ParseDigestLine(line, crc, file)) {
      ++malformed;
      continue;
    }
    files.push_back(file);
    expected.push_back(crc);
  }
  if (files.empty()) throw Failure(list + ": no digest lines (DIGEST  FILE) in the list");
  size_t failed = 0;
  DigestAll(files, JobsOption(args), [&](size_t i, const Digest& digest) {
    const bool ok = digest.Error.empty() && digest.Crc == expected[i];
    if (!ok) ++failed;
    if (!digest.Error.empty()) PrintError(digest.Error);
    Print(files[i] + (ok ? ": OK\n" : ": FAILED\n"));
  });
  if (malformed != 0) PrintError(list + ": " + std::to_string(malformed) + " lines are not digest lines");
  if (failed != 0)
    PrintError(std::to_string(failed) + " of " + std::to_string(files.size()) + " files did not match");
  return failed == 0 ? kExitOk : kExitDamaged;
}

int RunCrc(const Args& args) {
  const std::string format = args.Value("--format", "code10");
  if (format != "code10" && format != "std")
    throw UsageError("crc: --format is code10 or std, not '" + format + "'");
  const bool json = args.Has("--json");
  if (args.Has("--check")) {
    if (!args.Positional().empty() || args.Has("--string")) throw UsageError("crc: -c LIST takes no files");
    return CheckDigests(args);
  }
  if (args.Has("--string")) {
    if (!args.Positional().empty()) throw UsageError("crc: give files or --string, not both");
    const std::string digest = qb::GetStrCrcHex(args.Value("--string"), kStringCrcStart);
    if (json)
      PrintJson({{"string", JsonText(args.Value("--string"))}, {"crc", digest}});
    else
      Print(digest + "\n");
    return kExitOk;
  }
  if (args.Positional().empty()) throw UsageError("crc: give at least one file, or --string TEXT");
  const std::vector<std::string>& files = args.Positional();
  int status = kExitOk;
  Json out = Json::array();
  DigestAll(files, JobsOption(args), [&](size_t i, const Digest& digest) {
    // Code 10's form: at least six capital digits, empty for a CRC of 0 (an empty file).
    const std::string text = format == "std" ? qb::CrcStd(digest.Crc) : qb::CrcHex(digest.Crc);
    if (!digest.Error.empty()) {
      PrintError(digest.Error);
      status = kExitFailure;
      if (json) out.push_back({{"file", JsonText(files[i])}, {"error", JsonText(digest.Error)}});
    } else if (json) {
      out.push_back({{"file", JsonText(files[i])}, {"crc", text}, {"crc32", qb::CrcStd(digest.Crc)}});
    } else {
      Print(text + (format == "std" ? "\t" : "  ") + files[i] + "\n");
    }
  });
  if (json) PrintJson(out);
  return status;
}

int RunCheck(const Args& args) {
  const std::string& archive = args[0];
  RequireFile(archive);
  UseAppFolderReadOnly(FolderOf(archive));
  std::vector<std::string> mismatches;
  const int result =
      qb::iCheckCrcFile(FolderOf(archive), qb::ExtractFileName(archive), args.Has("--log"), mismatches);
  if (result < 0) throw Failure(archive + ": no readable, non-empty CRC list (~Crc.Zm~) in the archive");
  if (args.Has("--json")) {
    Json listed = Json::array();
    for (size_t i = 0; i < mismatches.size(); ++i) {
      // name=!stored for a missing file, name=!stored,current for a changed one
      const std::string& line = mismatches[i];
      const size_t mark = line.find("=!");
      const std::string digests = line.substr(mark + 2);
      const size_t comma = digests.find(',');
      const bool missing = comma == std::string::npos;
      listed.push_back({{"name", JsonText(line.substr(0, mark))},
                        {"stored", JsonText(digests.substr(0, comma))},
                        {"current", missing ? Json() : Json(JsonText(digests.substr(comma + 1)))},
                        {"missing", missing}});
    }
    PrintJson({{"archive", JsonText(archive)}, {"mismatches", listed}, {"count", result}});
  } else {
    for (const std::string& line : mismatches) Print(line + "\n");
    Print(std::to_string(result) + (result == 1 ? " mismatch" : " mismatches") + "\n");
  }
  return result == 0 ? kExitOk : kExitDamaged;
}

int RunRefresh(const Args& args) {
  const std::string& archive = args[0];
  RequireFile(archive);
  UseAppFolder(FolderOf(archive));
  qb::os::FileLock lock;
  LockForEdit(lock, args, archive);
  const int result = qb::iRefreshCrcFile(archive);
  if (result < 0) throw Failure(archive + ": cannot read the archive's CRC list (~Crc.Zm~)");
  if (result != 0) throw Failure(archive + ": cannot put the refreshed archive in place");
  return kExitOk;
}

int RunGet(const Args& args) {
  const std::string& archive = args[0];
  const std::string item = qb::MemberName(args[1]);
  RequireFile(archive);
  // The lookups read the library's current archive in its application folder.
  UseAppFolderReadOnly(FolderOf(archive));
  qb::DataFileName() = qb::ExtractFileName(archive);
  std::string value;
  int result;
  std::string text;
  if (ReadWholeName(args, archive, item, text)) {
    // The item by its whole name, then the same lookups in its text.
    const bool found = args.Has("--section")
                           ? qb::FindIniValue(text, qb::UpperAscii(qb::Trim(args.Value("--section"))),
                                              qb::UpperAscii(qb::Trim(args[2])), value)
                           : !(value = qb::FindNameValue(text, args[2])).empty();
    result = text.empty() ? -1 : (found && !value.empty() ? 0 : -2);
  } else if (args.Has("--section")) {
    // Sections and keys compare in capitals, as the entry point passes them.
    result = qb::FunGetTxtInfo(item, qb::UpperAscii(qb::Trim(args.Value("--section"))),
                               qb::UpperAscii(qb::Trim(args[2])), value);
  } else {
    result = qb::FunGetScanErr(item, args[2], value);
  }
  if (result == -1) throw Failure(archive + ": no readable, non-empty item matching '" + item + "'");
  if (result != 0) {
    const std::string where = args.Has("--section") ? " in section [" + args.Value("--section") + "]" : "";
    throw Failure(archive + ": " + item + ": no value for '" + args[2] + "'" + where);
  }
  Print(value + "\n");
  return kExitOk;
}

}  // namespace

const Command kCrcCommand = {
    {"crc",
     "FILE... [--format code10|std] [--json] [-j N] | -c LIST | --string TEXT",
     "CRC-32 digests of files or of a text",
     "Files: the standard CRC-32 in capital hexadecimal, at least six digits, empty for an\n"
     "empty file (as code 10 gives it), then two blanks and the file name, in the order\n"
     "given (several files are digested side by side). --format std: eight lower-case\n"
     "digits, a tab and the name, as other crc32 tools print it. -c LIST checks the files of\n"
     "such a list (either form; \"-\" reads standard input) and prints FILE: OK or FAILED;\n"
     "exit status 1 when any fails. --string: the digest of code 11 (register started at\n"
     "8), eight digits.",
     0,
     kMany,
     {{"--string", nullptr, "TEXT", "digest TEXT instead of files"},
      {"--format", nullptr, "FORM", "code10 (default) or std"},
      {"--check", "-c", "LIST", "check the digests of a list"},
      {"--json", nullptr, nullptr, "print a JSON array"},
      kJobsOption}},
    RunCrc};

const Command kCheckCommand = {
    {"check",
     "ARCHIVE [--log]",
     "check the installed files against the archive's CRC list",
     "Files are looked up relative to the archive's folder. Prints each mismatch line\n"
     "(name=!stored digest for a missing file, name=!stored,current for a changed one) and\n"
     "their count. Exit status 1 when any file is missing or changed.",
     1,
     1,
     {{"--log", nullptr, nullptr, "also write the mismatches to ~ARCHIVE.log beside the archive"},
      {"--json", nullptr, nullptr, "print the result as a JSON object"}}},
    RunCheck};

const Command kRefreshCommand = {
    {"refresh",
     "ARCHIVE [--no-wait]",
     "record the installed files' current digests in the CRC list",
     "Rewrites the archive with a CRC list of the digests of the files beside it; entries\n"
     "of missing files become comments.",
     1,
     1,
     {kNoWaitOption}},
    RunRefresh};

const Command kGetCommand = {
    {"get",
     "ARCHIVE ITEM KEY [--section S] [--exact]",
     "a value out of an archived text",
     "Without --section ITEM is read as name=value lines and KEY's value printed; with it,\n"
     "ITEM is read like an INI file and KEY looked up in section S. ITEM is an item's whole\n"
     "name as cat takes its NAME; when no item has it, the library's own lookup takes over,\n"
     "with a warning, unless --exact refuses that.",
     3,
     3,
     {{"--section", nullptr, "S", "look KEY up in section S of an INI-like text"},
      {"--exact", nullptr, nullptr, "ITEM must be an item's whole name"}}},
    RunGet};

}  // namespace quenby

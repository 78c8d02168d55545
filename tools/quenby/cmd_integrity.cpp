// crc, check, refresh and get: digests, the archived CRC list and archived settings.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/datafile.h"
#include "archive/text.h"
#include "base/paths.h"
#include "base/strings.h"
#include "integrity/crc32.h"
#include "integrity/crclist.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/common.h"

namespace quenby {
namespace {

constexpr uint32_t kStringCrcStart = 8;  // the start value code 11 uses

// One line of `crc`'s output, or the failure to report in its place.
struct Digest {
  std::string Line;
  std::string Error;
  bool Done = false;
};

Digest DigestOf(const std::string& file) {
  Digest digest;
  try {
    RequireFile(file);
    // As code 10 gives it: at least six digits, empty for a CRC of 0 (an empty file).
    digest.Line = qb::GetFileCrcHex(file) + "  " + file + "\n";
  } catch (const Failure& e) {
    digest.Error = e.what();
  }
  return digest;
}

// Digests the files on up to `jobs` threads and prints each line in the order given as
// soon as it and every line before it are ready.
int PrintDigests(const std::vector<std::string>& files, unsigned jobs) {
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
  try {
    for (size_t i = 0; i < std::min<size_t>(jobs, files.size()) && files.size() > 1; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The threads there are, or this one alone below, finish the work.
  }
  if (threads.empty()) work();
  int status = kExitOk;
  for (const Digest& digest : digests) {
    {
      std::unique_lock<std::mutex> hold(lock);
      ready.wait(hold, [&] { return digest.Done; });
    }
    if (digest.Error.empty()) {
      Print(digest.Line);
    } else {
      PrintError(digest.Error);
      status = kExitFailure;
    }
  }
  for (std::thread& thread : threads) thread.join();
  return status;
}

int RunCrc(const Args& args) {
  if (args.Has("--string")) {
    if (!args.Positional().empty()) throw UsageError("crc: give files or --string, not both");
    Print(qb::GetStrCrcHex(args.Value("--string"), kStringCrcStart) + "\n");
    return kExitOk;
  }
  if (args.Positional().empty()) throw UsageError("crc: give at least one file, or --string TEXT");
  return PrintDigests(args.Positional(), JobsOption(args));
}

int RunCheck(const Args& args) {
  const std::string& archive = args[0];
  RequireFile(archive);
  UseAppFolder(FolderOf(archive));
  std::vector<std::string> mismatches;
  const int result = qb::iCheckCrcFile(FolderOf(archive), qb::ExtractFileName(archive), args.Has("--log"), mismatches);
  if (result < 0) throw Failure(archive + ": no readable, non-empty CRC list (~Crc.Zm~) in the archive");
  for (const std::string& line : mismatches) Print(line + "\n");
  Print(std::to_string(result) + (result == 1 ? " mismatch" : " mismatches") + "\n");
  return result == 0 ? kExitOk : kExitDamaged;
}

int RunRefresh(const Args& args) {
  const std::string& archive = args[0];
  RequireFile(archive);
  UseAppFolder(FolderOf(archive));
  const int result = qb::iRefreshCrcFile(archive);
  if (result < 0) throw Failure(archive + ": cannot read the archive's CRC list (~Crc.Zm~)");
  if (result != 0) throw Failure(archive + ": cannot put the refreshed archive in place");
  return kExitOk;
}

int RunGet(const Args& args) {
  const std::string& archive = args[0];
  const std::string& item = args[1];
  RequireFile(archive);
  // The lookups read the library's current archive in its application folder.
  UseAppFolder(FolderOf(archive));
  qb::DataFileName() = qb::ExtractFileName(archive);
  std::string value;
  int result;
  if (args.Has("--section")) {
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
    {"crc", "FILE... [-j N] | --string TEXT", "CRC-32 digests of files or of a text",
     "Files: the standard CRC-32 in capital hexadecimal, at least six digits, empty for an\n"
     "empty file (as code 10 gives it), then two blanks and the file name, in the order\n"
     "given (several files are digested side by side). --string: the digest of code 11\n"
     "(register started at 8), eight digits.",
     0, kMany, {{"--string", nullptr, "TEXT", "digest TEXT instead of files"}, kJobsOption}},
    RunCrc};

const Command kCheckCommand = {
    {"check", "ARCHIVE [--log]", "check the installed files against the archive's CRC list",
     "Files are looked up relative to the archive's folder. Prints each mismatch line\n"
     "(name=!stored digest for a missing file, name=!stored,current for a changed one) and\n"
     "their count. Exit status 1 when any file is missing or changed.",
     1, 1, {{"--log", nullptr, nullptr, "also write the mismatches to ~ARCHIVE.log beside the archive"}}},
    RunCheck};

const Command kRefreshCommand = {
    {"refresh", "ARCHIVE", "record the installed files' current digests in the CRC list",
     "Rewrites the archive with a CRC list of the digests of the files beside it; entries\n"
     "of missing files become comments.",
     1, 1, {}},
    RunRefresh};

const Command kGetCommand = {
    {"get", "ARCHIVE ITEM KEY [--section S]", "a value out of an archived text",
     "Without --section ITEM is read as name=value lines and KEY's value printed; with it,\n"
     "ITEM is read like an INI file and KEY looked up in section S. ITEM is matched as cat\n"
     "matches its NAME.",
     3, 3, {{"--section", nullptr, "S", "look KEY up in section S of an INI-like text"}}},
    RunGet};

}  // namespace quenby

// What every command shares: failures, output, and how the tool sets up the library.
#pragma once
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tool.h"
#include "tools/quenby/args.h"

namespace quenby {

// A failure the tool finds itself (a missing input, a result code that means failure);
// reported as "quenby: MESSAGE" with exit status 3, like the library's own QbError.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// Standard output was closed by its reader (a pipe into "head"): the run ends as the
// signal SIGPIPE would end it, quietly.
class OutputClosed : public std::runtime_error {
 public:
  OutputClosed() : std::runtime_error("standard output closed") {}
};

// "quenby: TEXT" as one line on standard error, in the terminal's encoding.
void PrintError(const std::string& text);
// The same for a text already in the terminal's encoding.
void PrintShownError(const std::string& text);
// Text of the library (bytes of its code page) to standard output in the terminal's
// encoding; bytes it cannot show there go out unchanged. Raises OutputClosed for a closed
// pipe and Failure for any other failed write (a full disk).
void Print(const std::string& text);
// Bytes to standard output unchanged (an archived file's content); raises as Print does.
void PrintBytes(const std::string& bytes);
// Flushes standard output; raises as Print does.
void FinishOutput();

// Takes "--codepage N" (or "--codepage=N") from the words before any "--" and makes N the
// code page of the library's names and texts, whatever Syscfg.ini says (936 when it is not
// given; Windows takes only the system's); the other words come back in that code page, converted from the
// terminal's encoding. Raises UsageError for a code page the system cannot convert or a
// word with no form in it.
// An --exclude pattern with no form in the code page is no error: it is left out of the
// words and kept, as given, in SystemExcludes.
std::vector<std::string> UseCodePage(const std::vector<std::string>& words);
// The --exclude patterns as they were given (the terminal's encoding, which names files on
// Linux), for the names that have no form in the code page.
std::vector<std::string>& SystemExcludes();

// The library looks for its data files, configuration and log switch in its own folder;
// the tool names the folder that stands for it (an archive's folder, or "" for the tool's
// own folder) before the first library call that uses it.
// The tool is not the host application: it never moves to the per-user folder.
void UseAppFolder(const std::string& folder);
// The same for the commands that only read: the library's log stays off too, so they
// write nothing.
void UseAppFolderReadOnly(const std::string& folder);

// The folder part of `path` with its final separator, or "." plus a separator for a bare
// name, so the result can be prefixed to a file name.
std::string FolderOf(const std::string& path);

// Raises Failure "PATH: no such file" (or "... is a folder") unless `path` is a file.
void RequireFile(const std::string& path);
// Raises Failure "PATH: no such folder" unless `path` is a folder.
void RequireFolder(const std::string& path);

// The whole text of the file `path`, or of standard input for "-"; `what` names it in the
// errors ("the packing list").
std::string ReadInputText(const std::string& path, const std::string& what);

// The "--jobs N" option of the commands that work on several threads, as declared there.
extern const OptionSpec kJobsOption;
// Its value: N threads, or the number of processor cores when it is not given. Raises
// UsageError unless N is a whole number from 1 to 1024.
unsigned JobsOption(const Args& args);

// The "--mtime TIME" option of the commands that write archives, as declared there.
extern const OptionSpec kMTimeOption;
// The fixed time of a reproducible archive: --mtime, else the environment's
// SOURCE_DATE_EPOCH (seconds since 1970, UTC, clamped into the years 1980 to 2107, with
// a note on standard error under --verbose), else 0 (the clock's times). Raises
// UsageError for a time that is none, Failure for a SOURCE_DATE_EPOCH that is no number.
double FixedTimeOption(const Args& args);

// The "--strict-names" option of the commands that write archives, as declared there.
extern const OptionSpec kStrictNamesOption;
// Prints each of `problems` (qb::WindowsNameProblems) as a warning; with --strict-names
// as an error, and then raises Failure naming `archive`, which is left as it was.
void ReportNameProblems(const Args& args, const std::vector<std::string>& problems,
                        const std::string& archive);

// The "--no-wait" option of the commands that rewrite an archive, as declared there.
extern const OptionSpec kNoWaitOption;
// Takes `lock` on `archive` for the edit about to start, so that a second edit of it
// works on this one's result and loses nothing. Another run holding it is waited for
// (said once on standard error), or with --no-wait raises Failure naming it. Then the
// temporary files that ended runs left beside the archive are removed.
void LockForEdit(qb::os::FileLock& lock, const Args& args, const std::string& archive);

// Raises Failure for the archive readers' result codes: 4 no archive, 3 a ".exe" header
// pointing outside the file, -1 a missing file.
void CheckArchiveResult(int result, const std::string& archive);

}  // namespace quenby

// What only the command-line tool (and its packager/ room) asks of the system: its
// console and standard streams, the end of an interrupted run, terminal text and the tree
// walk's file identity. The library never includes this; the bodies are in win32/ and
// posix/ beside the rest of platform.h's.
#pragma once
#include <string>

#include "platform/platform.h"

namespace qb::os {

// ---------------------------------------------------------------- terminal text

// Text between the ANSI code page and the encoding of the terminal (POSIX: the locale's
// character set, UTF-8 for plain ASCII; Win32: the ANSI code page itself). False when a
// character has no form on the other side.
bool AnsiToTerminal(const std::string& text, std::string& out);
bool TerminalToAnsi(const std::string& text, std::string& out);
// `text` in the ANSI code page as UTF-8; false when any of its bytes is no character of
// the code page (with 65001: no well-formed UTF-8), so `out` is always valid UTF-8.
bool AnsiToUtf8(const std::string& text, std::string& out);

// ---------------------------------------------------------------- standard streams

// Standard error is a terminal (a console on Windows), not a file or a pipe.
bool StderrIsTerminal();
// Standard output passes bytes unchanged (Windows would turn LF into CR LF).
void SetBinaryStdout();
// Right after a failed write to standard output: whether its reader went away (a closed
// pipe) rather than the write failing (LastErrorText says why then).
bool StdoutReaderGone();

// ---------------------------------------------------------------- interruptions

// From now on SIGINT, SIGTERM and SIGPIPE (Windows: Ctrl-C, Ctrl-Break, closing the
// console) remove the pending temporary files and end the process with status 128 + the
// signal's number (130, 143, 141; 130 for every console event). A write into a closed pipe
// also fails (StdoutReaderGone), for a caller that ends the run itself.
void EndOnInterrupt();
constexpr int kSignalInterrupt = 2, kSignalPipe = 13;
// Deletes every file TempFileName made in this process that was not deleted or renamed
// since, then the folders CreateTempDir made; for a run that ends early. Other threads
// cannot make or rename one afterwards.
void RemovePendingTempFiles();

// ---------------------------------------------------------------- edits

// An exclusive lock on a file, held while the object lives (and by the system no longer
// than the process), so that runs that rewrite one file take turns. POSIX: flock on the
// file itself, taken again when its name has meanwhile come to name another file (the
// previous holder renamed a new one into place). Win32: a named mutex of the session for
// the file's folder and name; runs of other sessions or machines do not see it.
class FileLock {
 public:
  enum class Outcome { Held, Busy, Failed };
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Held once the lock is this object's. With `wait` false, Busy when another run holds
  // it, `holder` then naming it ("process 1234" where the system tells, else ""). Failed
  // (LastErrorText says why) when it cannot be taken, also for a missing file.
  Outcome Take(const std::string& path, bool wait, std::string& holder);
  void Release();

 private:
  intptr_t handle_ = -1;
  intptr_t owner_ = 0;  // Win32: where the holder's process id is told
};

// ---------------------------------------------------------------- the tree walk

// True when both paths name the same existing file (the same inode, or file index).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace qb::os

// What the command-line tool may change about an unpacking run: safe extraction, the
// Windows folder, registration, the selection, replace or keep, a dry run, progress and
// threads. The host's run is the one with the defaults.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "archive/unpack.h"

namespace qb {

// What a caller other than the host (the command-line tool) may change about a run. The
// defaults are exactly the host's behaviour.
struct UnpackOptions {
  // Safe extraction: a target that does not lie strictly inside the extraction root (or,
  // for a name that begins with "%windir%", inside WinDir) after token replacement, judged
  // on the path's text with "." and ".." resolved, raises QbError naming the item before
  // anything is written for it. So do a name that holds "%windir%" while WinDir is empty,
  // a drive or UNC name the archive brings in, and a target whose way leads through a
  // link already on the disk below that folder.
  bool KeepInsideRoot = false;
  // Stands for "%windir%" when not empty (a "\" is appended); else the environment's "windir".
  std::string WinDir;
  // Flagged ".dll" and ".ocx" targets are registered as components.
  bool Register = true;
  ProgressCallback Progress;  // handed to every block, as the other overload's
  // Bytes of the archive read so far, of its whole size, as the run moves through it.
  std::function<void(int64_t done, int64_t total)> OnBytes;
  // Told after each file item is handled.
  std::function<void(const UnpackedItem& item)> OnItem;
  // Takes the message of a file that cannot be saved in place of the warning box; the
  // run goes on either way.
  std::function<void(const std::string& message)> OnSaveError;
  // Threads that decompress and write files while the run reads on. The files, their
  // contents and times, the registrations (each after its file is complete, in archive
  // order), the log and the callbacks are those of a run on one thread, and so is what an
  // error leaves behind: a file is put in its target's place only once every item before
  // it has succeeded. Progress is then reported per item, not within one.
  unsigned Threads = 1;
  // Told each file item's archived name before anything is done for it; an item it
  // declines is passed over as if it were not a file item.
  std::function<bool(const std::string& archivedName)> Select;
  // Whether an existing file is replaced: as position 1 of the item's flag says, always,
  // or never.
  enum class Existing { AsFlagged, Replace, Keep };
  Existing Replace = Existing::AsFlagged;
  // Nothing is written, no folder made, nothing registered: OnItem hears what would be
  // written (Written) and registered. The archive is still read item by item.
  bool DryRun = false;
  // Below this many archive bytes per item on average at most two threads inflate: such
  // items cost the reading thread their file-system calls more than their inflate, so
  // further threads only wait, and waking one costs more than such an item (measured
  // natively and under Wine). Tests lower it.
  int64_t ParallelItemBytes = 64 * 1024;
};

int FunGetFiles(const std::string& archiveName, const std::string& rootDir, const UnpackOptions& options);

}  // namespace qb

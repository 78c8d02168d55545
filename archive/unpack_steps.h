// The steps of unpacking one item, shared by the host's run (unpack.cpp) and the tool's
// runs around them (packager/: the dry run, the parallel run), and the one seam through
// which a caller other than the host changes a run (UnpackSink).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "archive/unpack.h"
#include "archive/unpack_target.h"
#include "services/zmpub.h"

namespace qb {

class UnpackSink;

// One unpacking run: the archive open for reading, the extraction root and the seam.
struct UnpackRun {
  TZmPubObj& Pub;
  ArchiveReader& Archive;
  const std::string& RootDir;
  const UnpackSink& Sink;
  StagingFolders& Staging;  // where the new contents are written before they go in place
  // The target folder of the item before, seen or made by this run: items of one folder
  // follow each other, and each look costs a call (under Wine a server round trip).
  std::string KnownFolder;
};

// What becomes of one file item. The host's choice is the item's flag; a caller may amend
// it before anything is done for the item.
struct ItemChoice {
  bool Take = true;       // false: passed over as an item that is no file
  bool Replace = false;   // an existing target is replaced (position 1 of the flag)
  bool Register = false;  // a ".dll" or ".ocx" target is registered (position 2)
};

// Each hook is called at one fixed step of every run; the base class is the host's run,
// so the library's path is the steps alone. What only the command-line tool asks for
// (UnpackOptions) is a subclass in packager/unpack_options.cpp: its choices are made
// before a step (Choose, CheckTarget) or around the steps (ExtractItems), never inside one.
class UnpackSink {
 public:
  explicit UnpackSink(ProgressCallback progress = {}) : progress_(std::move(progress)) {}
  virtual ~UnpackSink() = default;

  // The items of the walk, in order: ExtractItem on each, one after the other.
  virtual void ExtractItems(UnpackRun& run, const TArchiveHead& head) const;
  // Stands for "%windir%" in archived names (a "\" follows it): the environment's "windir".
  virtual std::string WinDir() const;
  // With the target resolved, before anything is made for it: raises to refuse it. The
  // host refuses nothing.
  virtual void CheckTarget(const std::string& where, const std::string& archivedName,
                           const std::string& target) const;
  // Hears the decompression of the data block that lies at `dataStart`.
  virtual ProgressCallback DataProgress(const ArchiveReader& archive, int64_t dataStart,
                                        int64_t dataLength) const;
  // A file that cannot be saved; the run goes on. The host shows a warning box.
  virtual void SaveFailed(TZmPubObj& pub, const std::string& message) const;
  // With the file item's description read, before anything is logged or done for its
  // target: may amend the flag's choice. The host keeps it.
  virtual void Choose(const std::string& archivedName, ItemChoice& choice) const;
  // After an item is handled; `file` is null for an item that is no file.
  virtual void ItemDone(const UnpackedItem* file, int64_t end, int64_t archiveSize) const;

 private:
  ProgressCallback progress_;
};

// FunGetFiles with its surroundings given by `sink`.
int UnpackWith(const std::string& archiveName, const std::string& rootDir, const UnpackSink& sink);

// Log lines of one item: written at once on a serial run; on a parallel one kept until
// the item's turn, so the log reads as a serial run's whatever the number of threads.
class ItemLog {
 public:
  ItemLog(TZmPubObj& pub, bool deferred) : pub_(pub), deferred_(deferred && pub.LogEnabled()) {}
  void operator()(const std::string& text) {
    if (deferred_)
      lines_.push_back(text);
    else
      pub_.Log(text);
  }
  void Flush() {
    for (const std::string& line : lines_) pub_.Log(line);
    lines_.clear();
  }

 private:
  TZmPubObj& pub_;
  bool deferred_;
  std::vector<std::string> lines_;
};

// One item as its first steps read it, up to what becomes of its data.
struct ItemPlan {
  ItemPlan(TZmPubObj& pub, bool deferred) : Log(pub, deferred) {}
  ItemLog Log;
  int64_t End = 0;
  bool IsFile = false;
  TDateTime FileTime = 0;
  std::string ArchivedName;
  std::string Flag;
  bool Exists = false;    // a target kept unless replaced existed when the item was read
  bool Replace = false;   // an existing target is replaced (ItemChoice)
  bool Register = false;  // a ".dll" or ".ocx" target is registered (ItemChoice)
  InflateJob Job;         // the target, where the data lies, and the file it is written to

  // Replace decides only for a target that exists.
  bool NeedsData(bool exists) const;
  // Whether the file item's target exists now and is kept (no look-up for an item that
  // replaces).
  bool TargetKept() const;
  // Whether the target is a component to register: chosen, and a ".dll" or ".ocx".
  bool Registers() const;
};

// The walk from FFirstItemPos, logging each leading item it passes over and handing every
// further item to `visit`. An item the walk refuses gets the lines its steps would log
// before they fail, after `beforeRefused` (the items read ahead end first).
void WalkRunItems(UnpackRun& run, const TArchiveHead& head,
                  const std::function<void(const ItemRef& item)>& visit,
                  const std::function<void()>& beforeRefused = {});

// ExtractItem's first steps for the item the walk stands in: its header, its description
// and choice, and its target, checked and resolved; nothing is made yet.
void ReadItem(UnpackRun& run, const ItemRef& item, ItemPlan& plan);
// The target's folder, made when missing (`beforeNewFolder` runs first), and whether the
// target exists and is kept (plan.Exists).
void PrepareTarget(UnpackRun& run, ItemPlan& plan, const std::function<void()>& beforeNewFolder);
// The rest of ExtractItem, at the item's turn, with the data block already
// decompressed aside into plan.Job (or to be decompressed now). `exists` is whether the
// target exists and is kept (TargetKept); a pending file that is not needed
// after all is dropped, and so is the error met in making it.
void FinishItem(UnpackRun& run, ItemPlan& plan, bool exists);

}  // namespace qb

// What the command-line tool changes about an unpacking run (UnpackOptions), through the
// one seam of the run's steps: choices made before a step, and the dry and the parallel
// run composed around the host's steps.
#include "packager/unpack_options.h"

#include <algorithm>

#include "archive/unpack_steps.h"
#include "packager/unpack_guard.h"
#include "packager/unpack_workers.h"

namespace qb {
namespace {

class OptionsSink : public UnpackSink {
 public:
  OptionsSink(const UnpackOptions& options, const std::string& rootDir)
      : UnpackSink(options.Progress), options_(options), rootDir_(rootDir) {}

  void ExtractItems(UnpackRun& run, const TArchiveHead& head) const override {
    const int64_t averageItem =
        (run.Archive.Size() - run.Archive.Position()) / std::max<int64_t>(head.FItemNum, 1);
    if (options_.DryRun)
      WalkRunItems(run, head, [this, &run](const ItemRef& item) { Preview(run, item); });
    else if (options_.Threads > 1)
      UnpackInParallel(
          run, head,
          averageItem >= options_.ParallelItemBytes ? options_.Threads : std::min(options_.Threads, 2u));
    else
      UnpackSink::ExtractItems(run, head);
  }

  std::string WinDir() const override {
    return options_.WinDir.empty() ? UnpackSink::WinDir() : options_.WinDir;
  }

  void CheckTarget(const std::string& where, const std::string& archivedName,
                   const std::string& target) const override {
    if (options_.KeepInsideRoot) CheckInsideRoot(where, archivedName, target, rootDir_, options_.WinDir);
  }

  ProgressCallback DataProgress(const ArchiveReader& archive, int64_t dataStart,
                                int64_t dataLength) const override {
    if (!options_.OnBytes) return options_.Progress;
    const UnpackOptions& options = options_;
    return [&options, &archive, dataStart, dataLength](int32_t percent) {
      if (options.Progress) options.Progress(percent);
      // The percentage counts bytes out against the block's bytes in, so it passes 100.
      options.OnBytes(dataStart + dataLength * std::min(percent, 100) / 100, archive.Size());
    };
  }

  void SaveFailed(TZmPubObj& pub, const std::string& message) const override {
    if (options_.OnSaveError)
      options_.OnSaveError(message);
    else
      UnpackSink::SaveFailed(pub, message);
  }

  void Choose(const std::string& archivedName, ItemChoice& choice) const override {
    if (options_.Select && !options_.Select(archivedName)) choice.Take = false;
    if (options_.Replace != UnpackOptions::Existing::AsFlagged)
      choice.Replace = options_.Replace == UnpackOptions::Existing::Replace;
    if (!options_.Register) choice.Register = false;
  }

  void ItemDone(const UnpackedItem* file, int64_t end, int64_t archiveSize) const override {
    if (file && options_.OnItem) options_.OnItem(*file);
    if (options_.OnBytes) options_.OnBytes(end, archiveSize);
  }

 private:
  // A dry run's item: the host's first steps, then what the rest would do. No folder is
  // made, nothing written or registered, and the data block is passed over.
  void Preview(UnpackRun& run, const ItemRef& item) const {
    ItemPlan plan(run.Pub, false);
    ReadItem(run, item, plan);
    if (!plan.IsFile) {
      ItemDone(nullptr, plan.End, run.Archive.Size());
      return;
    }
    UnpackedItem done;
    done.ArchivedName = plan.ArchivedName;
    done.Target = plan.Job.Target;
    done.Written = plan.NeedsData(plan.TargetKept());
    done.Registered = plan.Registers();
    ItemDone(&done, plan.End, run.Archive.Size());
  }

  const UnpackOptions& options_;
  const std::string& rootDir_;
};

}  // namespace

int FunGetFiles(const std::string& archiveName, const std::string& rootDir, const UnpackOptions& options) {
  return UnpackWith(archiveName, rootDir, OptionsSink(options, rootDir));
}

}  // namespace qb

// What the command-line tool changes about an unpacking run (UnpackOptions), as the one
// seam the run's steps call.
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
    if (options_.Threads > 1 && !options_.DryRun && averageItem >= options_.ParallelItemBytes)
      UnpackInParallel(run, head, options_.Threads);
    else
      UnpackSink::ExtractItems(run, head);
  }

  std::string WinDir() const override { return options_.WinDir.empty() ? UnpackSink::WinDir() : options_.WinDir; }

  void CheckTarget(const std::string& where, const std::string& archivedName,
                   const std::string& target) const override {
    if (options_.KeepInsideRoot) CheckInsideRoot(where, archivedName, target, rootDir_, options_.WinDir);
  }

  ProgressCallback DataProgress(const ArchiveReader& archive, int64_t dataStart, int64_t dataLength) const override {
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

  bool Registers() const override { return options_.Register; }

  bool Selects(const std::string& archivedName) const override {
    return !options_.Select || options_.Select(archivedName);
  }

  bool Replaces(const std::string& flag) const override {
    if (options_.Replace == UnpackOptions::Existing::AsFlagged) return UnpackSink::Replaces(flag);
    return options_.Replace == UnpackOptions::Existing::Replace;
  }

  bool Writes() const override { return !options_.DryRun; }

  void ItemDone(const UnpackedItem* file, int64_t end, int64_t archiveSize) const override {
    if (file && options_.OnItem) options_.OnItem(*file);
    if (options_.OnBytes) options_.OnBytes(end, archiveSize);
  }

 private:
  const UnpackOptions& options_;
  const std::string& rootDir_;
};

}  // namespace

int FunGetFiles(const std::string& archiveName, const std::string& rootDir, const UnpackOptions& options) {
  return UnpackWith(archiveName, rootDir, OptionsSink(options, rootDir));
}

}  // namespace qb

#include "archive/pack.h"

#include <algorithm>
#include <memory>

#include "archive/archive_writer.h"
#include "archive/format.h"
#include "archive/pack_list.h"
#include "archive/pack_pool.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr char kDirectoryFlag[] = "1011000000000011";

// What the caller hears of a run (PackOptions' OnItem and OnBytes); the host hears nothing.
class PackReport {
 public:
  // `files` as planned, when OnBytes is set.
  PackReport(const PackOptions& options, const std::vector<PlannedFile>& files)
      : options_(options), files_(files) {
    for (const PlannedFile& file : files_) total_ += static_cast<int64_t>(file.Size);
  }
  // File `index` of the list is about to be packed: the callback for its compression, none
  // when nobody listens.
  ProgressCallback Starting(const FileLine& file, size_t index) {
    if (options_.OnItem) options_.OnItem({file.Source, file.ArchivedName});
    if (!options_.OnBytes) return {};
    size_ = static_cast<int64_t>(files_[index].Size);
    return [this](int32_t percent) { options_.OnBytes(done_ + size_ * percent / 100, total_); };
  }
  void Done() {
    if (!options_.OnBytes) return;
    done_ += size_;
    options_.OnBytes(done_, total_);
  }

 private:
  const PackOptions& options_;
  const std::vector<PlannedFile>& files_;
  int64_t total_ = 0;
  int64_t done_ = 0;
  int64_t size_ = 0;
};

// One packing run: the archive being written, who hears of it, and the packing threads.
struct PackRun {
  ArchiveWriter& Out;
  PackReport& Report;
  PackPool* Pool;       // none: every file is compressed as it is written
  unsigned Threads;     // for a large file the writer compresses in chunks
  size_t NextFile = 0;  // the index of the next file among the list's files
};

// A file's block comes ready from the pool, or is compressed here while it is written
// (no pool, or a file too large for it).
void WriteFileItem(PackRun& run, const FileLine& file) {
  const size_t index = run.NextFile++;
  const ProgressCallback progress = run.Report.Starting(file, index);
  PooledFile ready;
  ready.Streamed = true;
  if (run.Pool) ready = run.Pool->Take(index);
  if (ready.Streamed) {
    run.Out.WriteFileItemFromFile(file.Flag, file.ArchivedName, file.Source, progress, run.Threads);
  } else {
    run.Out.WriteFileItemBlock(file.Flag, file.ArchivedName, ready.FileTime, ready.Block);
    run.Pool->Written();
  }
  run.Report.Done();
}

void WriteItem(PackRun& run, const PackEntry& entry) {
  // A line without an item type ends packing before anything is logged for it.
  if (entry.Error && entry.Type != kItemFile) std::rethrow_exception(entry.Error);
  PubLog("1CurPosition " + std::to_string(run.Out.Position()));
  if (entry.Type == kItemFile) {
    if (entry.Error) std::rethrow_exception(entry.Error);
    WriteFileItem(run, entry.File);
  } else if (entry.Type == kItemPackInfo) {
    run.Out.WritePackInfoItem(entry.Line);
  }
  PubLog("CurPosition " + std::to_string(run.Out.Position()));
}

// Writes the whole archive for `listText` to `fileName`.
void BuildArchive(const std::string& listText, const std::string& fileName, const PackOptions& options) {
  const PackPlan plan = PlanPackList(listText);
  const std::vector<std::string> sources = plan.Sources();
  // Sizes are looked up once, and only for the pool's plan or the caller's progress.
  const bool pooled = options.Threads > 1 && sources.size() > 1;
  const std::vector<PlannedFile> files =
      pooled || options.OnBytes ? PlanFiles(sources, options.Threads) : std::vector<PlannedFile>();
  PackReport report(options, files);
  std::unique_ptr<PackPool> pool;
  if (pooled)
    pool = std::make_unique<PackPool>(files, options.Threads, options.PoolMemory, options.FixedTime != 0);
  ArchiveWriter out(fileName);
  out.SetFixedTime(options.FixedTime);
  PackRun run{out, report, pool.get(), options.Threads};
  // Blank and comment lines count too: readers stop early on the short header at the end.
  out.WriteArchiveHead(static_cast<int32_t>(kArchiveHeadSize), static_cast<int32_t>(plan.LineCount), 1);
  PackEntry packInfo;
  packInfo.Line = PackInfoText(fileName, options.FixedTime);
  packInfo.Type = kItemPackInfo;
  WriteItem(run, packInfo);
  for (const PackEntry& entry : plan.Entries) WriteItem(run, entry);
  out.Close();
}

}  // namespace

int iZipFileS(const std::string& listText, const std::string& target) {
  return iZipFileS(listText, target, PackOptions{});
}

int ZipFileList(const std::string& iniFile, const std::string& target) {
  return ZipFileList(iniFile, target, PackOptions{});
}

int ZipDirectory(const std::string& directory, const std::string& target) {
  return ZipDirectory(directory, target, PackOptions{});
}

int iZipFileS(const std::string& listText, const std::string& target, const PackOptions& options) {
  const int result =
      ReplaceArchive(target, [&](const std::string& temp) { BuildArchive(listText, temp, options); });
  if (result != 0) PubLog("iZipFileS:" + listText + target);
  return result;
}

int ZipFileList(const std::string& iniFile, const std::string& target, const PackOptions& options) {
  std::vector<std::string> list;
  GetPubObj()->ReadIniSectionValues(iniFile, "FileList", list);
  return iZipFileS(JoinLines(list), target, options);
}

int ZipDirectory(const std::string& directory, const std::string& target, const PackOptions& options) {
  if (directory.empty())
    throw QbError("ZipDirectory: no directory given to pack into " + os::DisplayPath(target));
  const std::string dir = IncludeTrailingDelimiter(directory);
  std::vector<std::string> files;
  GetPubObj()->FunGetDirFile(dir + "*.*", files, false);
  std::string listText;
  for (const std::string& path : files)
    listText +=
        std::string("1 ") + kDirectoryFlag + " " + path + "^%AppPath%" + path.substr(dir.size()) + "^\r\n";
  return iZipFileS(listText, target, options);
}

}  // namespace qb

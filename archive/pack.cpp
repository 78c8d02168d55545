#include "archive/pack.h"

#include <algorithm>
#include <memory>

#include "archive/archive_writer.h"
#include "archive/pack_list.h"
#include "archive/pack_pool.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr char kDirectoryFlag[] = "1011000000000011";

// Progress of one packing run in bytes of source files, and its packing threads.
struct PackRun {
  explicit PackRun(const PackOptions& options) : Options(options) {}
  const PackOptions& Options;
  int64_t Total = 0;
  int64_t Done = 0;
  std::unique_ptr<PackPool> Pool;  // none: every file is compressed as it is written
  size_t NextPooled = 0;           // the pool's index of the next file line
};

int64_t SizeOf(const std::string& path) {
  os::File file;
  if (!file.Open(path, os::Access::Read, os::Share::ReadWrite, os::Disposition::OpenExisting)) return 0;
  return std::max<int64_t>(file.Size(), 0);
}

// The bytes the list's file lines name; lines that cannot be read count nothing here and
// fail in the real pass.
int64_t ListBytes(const std::vector<std::string>& lines) {
  int64_t total = 0;
  for (const std::string& line : lines) {
    std::string trimmed;
    uint8_t type = 0;
    if (ParseListLine(line, trimmed, type) && type == kItemFile) total += SizeOf(ParseFileLine(trimmed).Source);
  }
  return total;
}

// The source files of the file lines a serial run reaches, in order: up to the first line
// that raises, where the run ends.
std::vector<std::string> PooledSources(const std::vector<std::string>& lines) {
  std::vector<std::string> sources;
  try {
    for (const std::string& line : lines) {
      std::string trimmed;
      uint8_t type = 0;
      if (ParseListLine(line, trimmed, type) && type == kItemFile) sources.push_back(ParseFileLine(trimmed).Source);
    }
  } catch (const QbError&) {
    // The writer raises the same error when it reaches the line.
  }
  return sources;
}

// With a pool, the file's block is ready (or the file is too large for the pool and is
// streamed here, as without one).
void WriteFileItem(ArchiveWriter& out, const FileLine& file, PackRun& run) {
  PooledFile ready;
  ready.Streamed = true;
  if (run.Pool) ready = run.Pool->Take(run.NextPooled++);
  if (!ready.Streamed) {
    out.WriteFileItemBlock(file.Flag, file.ArchivedName, ready.FileTime, ready.Block);
    run.Pool->Written();
    if (run.Options.OnBytes) {
      run.Done += SizeOf(file.Source);
      run.Options.OnBytes(run.Done, run.Total);
    }
  } else if (!run.Options.OnBytes) {
    out.WriteFileItemFromFile(file.Flag, file.ArchivedName, file.Source);
  } else {
    const int64_t before = run.Done;
    const int64_t size = SizeOf(file.Source);
    out.WriteFileItemFromFile(file.Flag, file.ArchivedName, file.Source, [&run, before, size](int32_t percent) {
      run.Options.OnBytes(before + size * percent / 100, run.Total);
    });
    run.Done = before + size;
    run.Options.OnBytes(run.Done, run.Total);
  }
}

void WriteItem(ArchiveWriter& out, const std::string& line, uint8_t itemType, PackRun& run) {
  PubLog("1CurPosition " + std::to_string(out.Position()));
  if (itemType == kItemFile) {
    const FileLine file = ParseFileLine(line);
    if (run.Options.OnItem) run.Options.OnItem({file.Source, file.ArchivedName});
    WriteFileItem(out, file, run);
  } else if (itemType == kItemPackInfo) {
    out.WritePackInfoItem(line);
  }
  PubLog("CurPosition " + std::to_string(out.Position()));
}

// Writes the whole archive for `listText` to `fileName`. On an error the partial file is
// deleted: it can never be put in place and would only fill the temporary folder.
void BuildArchive(const std::string& listText, const std::string& fileName, const PackOptions& options) {
  try {
    const std::vector<std::string> lines = SplitLines(listText);
    PackRun run(options);
    if (options.OnBytes) run.Total = ListBytes(lines);
    if (options.Threads > 1) {
      std::vector<std::string> sources = PooledSources(lines);
      if (sources.size() > 1) run.Pool = std::make_unique<PackPool>(std::move(sources), options.Threads, options.PoolMemory);
    }
    ArchiveWriter out(fileName);
    out.SetFixedTime(options.FixedTime);
    // Blank and comment lines count too: readers stop early on the short header at the end.
    out.WriteArchiveHead(static_cast<int32_t>(kArchiveHeadSize), static_cast<int32_t>(lines.size()), 1);
    WriteItem(out, PackInfoText(fileName, options.FixedTime), kItemPackInfo, run);
    for (const std::string& line : lines) {
      std::string trimmed;
      uint8_t type = 0;
      if (ParseListLine(line, trimmed, type)) WriteItem(out, trimmed, type, run);
    }
    out.Close();
  } catch (...) {
    os::DeleteFile(fileName);
    throw;
  }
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
  const std::string temp = GetPubObj()->GetTempFile();
  if (temp.empty()) RaiseOsError("Cannot get a temporary file name in", GetPubObj()->GetTempDir());
  BuildArchive(listText, temp, options);
  if (PutArchiveInPlace(temp, target)) return 0;
  PubLog("iZipFileS:" + listText + target);
  return -1;
}

int ZipFileList(const std::string& iniFile, const std::string& target, const PackOptions& options) {
  std::vector<std::string> list;
  GetPubObj()->ReadIniSectionValues(iniFile, "FileList", list);
  return iZipFileS(JoinLines(list), target, options);
}

int ZipDirectory(const std::string& directory, const std::string& target, const PackOptions& options) {
  if (directory.empty()) throw QbError("ZipDirectory: no directory given to pack into " + target);
  const std::string dir = IncludeTrailingDelimiter(directory);
  std::vector<std::string> files;
  GetPubObj()->FunGetDirFile(dir + "*.*", files, false);
  std::string listText;
  for (const std::string& path : files)
    listText += std::string("1 ") + kDirectoryFlag + " " + path + "^%AppPath%" + path.substr(dir.size()) + "^\r\n";
  return iZipFileS(listText, target, options);
}

}  // namespace qb

#include "archive/pack.h"

#include <algorithm>

#include "archive/archive_writer.h"
#include "archive/pack_list.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr char kDirectoryFlag[] = "1011000000000011";

// Progress of one packing run in bytes of source files.
struct PackRun {
  const PackOptions& Options;
  int64_t Total = 0;
  int64_t Done = 0;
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

void WriteItem(ArchiveWriter& out, const std::string& line, uint8_t itemType, PackRun& run) {
  PubLog("1CurPosition " + std::to_string(out.Position()));
  if (itemType == kItemFile) {
    const FileLine file = ParseFileLine(line);
    if (run.Options.OnItem) run.Options.OnItem({file.Source, file.ArchivedName});
    if (!run.Options.OnBytes) {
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
    PackRun run{options};
    if (options.OnBytes) run.Total = ListBytes(lines);
    ArchiveWriter out(fileName);
    // Blank and comment lines count too: readers stop early on the short header at the end.
    out.WriteArchiveHead(static_cast<int32_t>(kArchiveHeadSize), static_cast<int32_t>(lines.size()), 1);
    WriteItem(out, PackInfoText(fileName), kItemPackInfo, run);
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

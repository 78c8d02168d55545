#include "archive/pack.h"

#include "archive/archive_writer.h"
#include "archive/pack_list.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr char kDirectoryFlag[] = "1011000000000011";

void WriteItem(ArchiveWriter& out, const std::string& line, uint8_t itemType) {
  PubLog("1CurPosition " + std::to_string(out.Position()));
  if (itemType == kItemFile) {
    const FileLine file = ParseFileLine(line);
    out.WriteFileItemFromFile(file.Flag, file.ArchivedName, file.Source);
  } else if (itemType == kItemPackInfo) {
    out.WritePackInfoItem(line);
  }
  PubLog("CurPosition " + std::to_string(out.Position()));
}

// Writes the whole archive for `listText` to `fileName`. On an error the partial file is
// deleted: it can never be put in place and would only fill the temporary folder.
void BuildArchive(const std::string& listText, const std::string& fileName) {
  try {
    const std::vector<std::string> lines = SplitLines(listText);
    ArchiveWriter out(fileName);
    // Blank and comment lines count too: readers stop early on the short header at the end.
    out.WriteArchiveHead(static_cast<int32_t>(kArchiveHeadSize), static_cast<int32_t>(lines.size()), 1);
    WriteItem(out, PackInfoText(fileName), kItemPackInfo);
    for (const std::string& line : lines) {
      std::string trimmed;
      uint8_t type = 0;
      if (ParseListLine(line, trimmed, type)) WriteItem(out, trimmed, type);
    }
    out.Close();
  } catch (...) {
    os::DeleteFile(fileName);
    throw;
  }
}

}  // namespace

int iZipFileS(const std::string& listText, const std::string& target) {
  const std::string temp = GetPubObj()->GetTempFile();
  if (temp.empty()) RaiseOsError("Cannot get a temporary file name in", GetPubObj()->GetTempDir());
  BuildArchive(listText, temp);
  if (PutArchiveInPlace(temp, target)) return 0;
  PubLog("iZipFileS:" + listText + target);
  return -1;
}

int ZipFileList(const std::string& iniFile, const std::string& target) {
  std::vector<std::string> list;
  GetPubObj()->ReadIniSectionValues(iniFile, "FileList", list);
  return iZipFileS(JoinLines(list), target);
}

int ZipDirectory(const std::string& directory, const std::string& target) {
  if (directory.empty()) throw QbError("ZipDirectory: no directory given to pack into " + target);
  const std::string dir = IncludeTrailingDelimiter(directory);
  std::vector<std::string> files;
  GetPubObj()->FunGetDirFile(dir + "*.*", files, false);
  std::string listText;
  for (const std::string& path : files)
    listText += std::string("1 ") + kDirectoryFlag + " " + path + "^%AppPath%" + path.substr(dir.size()) + "^\r\n";
  return iZipFileS(listText, target);
}

}  // namespace qb

#include "archive/text.h"

#include <vector>

#include "archive/datafile.h"
#include "archive/itemwalk.h"
#include "base/datetime.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

// One line of the index, with the numbers it shows kept as numbers, so the reader of a
// chosen line never parses them back out of text that a name may have shifted.
struct IndexLine {
  std::string Text;
  int64_t DataPos = 0;
  int64_t DataLen = 0;
};

std::string IndexName(const TFileItemInfo& info) {
  std::string name = ReplaceAllNoCase(FieldText(info.Srcfilename, sizeof info.Srcfilename),
                                      "%AppPath%", "");
  if (!name.empty() && name[0] == '\\') name.erase(0, 1);
  return name;
}

// Reads the item at the reader's position; a file item adds its line. False at the end.
bool AppendIndexLine(ArchiveReader& reader, const std::string& separator,
                     std::vector<IndexLine>& lines) {
  TArchiveItem item;
  if (!NextItem(reader, item)) return false;
  if (item.Head.FItemType != kItemFile) return true;
  IndexLine line;
  line.Text = IndexName(item.Info) + separator + DateTimeToText(item.Info.FileTime) + separator +
              std::to_string(item.DataLen) + separator + std::to_string(item.DataPos) + separator +
              std::to_string(item.Start);
  line.DataPos = item.DataPos;
  line.DataLen = item.DataLen;
  lines.push_back(std::move(line));
  return true;
}

int BuildIndex(const std::string& archiveName, const std::string& separator,
               std::vector<IndexLine>& lines) {
  if (!os::FileExists(archiveName)) {
    PubLog(archiveName + "不存在！");
    return -1;
  }
  ArchiveReader reader(archiveName);
  ArchiveLogScope archiveLog;
  TArchiveHead head;
  if (!OpenItemWalk(reader, head)) return 4;
  lines.clear();
  for (int32_t i = 0; i < head.FItemNum && AppendIndexLine(reader, separator, lines); ++i) {
  }
  return 0;
}

// Steps shared by the two lookups: the archived text of `itemName`, or false (-1).
bool ReadLookupText(const char* operation, const std::string& itemName, std::string& text) {
  if (ReadArchivedText(PubGetAppPath() + DataFileName(), itemName, text) != 0) {
    PubLog(std::string(operation) + "-不能解析:" + itemName);
    return false;
  }
  return !text.empty();
}

}  // namespace

int GetArchiveIndex(const std::string& archiveName, const std::string& separator,
                    std::string& index) {
  std::vector<IndexLine> lines;
  const int result = BuildIndex(archiveName, separator, lines);
  if (result != 0) return result;
  index.clear();
  for (const IndexLine& line : lines) index += line.Text + "\r\n";
  return 0;
}

int ReadArchivedText(const std::string& archiveName, const std::string& itemName,
                     std::string& text) {
  std::vector<IndexLine> lines;
  const int result = BuildIndex(archiveName, "||", lines);
  if (result < 0 || itemName.empty()) return result;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->Text.find(itemName) == std::string::npos) continue;
    ArchiveReader reader(archiveName);
    reader.Seek(line->DataPos);
    text = line->DataLen == 0 ? std::string() : reader.InflateBlock(line->DataLen);
    return 0;
  }
  return result;
}

int FunGetScanErr(const std::string& itemName, const std::string& key, std::string& value) {
  PubLog("**FunGetScanErr");
  std::string text;
  if (!ReadLookupText("FunGetScanErr", itemName, text)) return -1;
  value.clear();
  for (const std::string& line : SplitLines(text)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameTextAscii(line.substr(0, eq), key)) {
      value = Trim(line.substr(eq + 1));
      break;
    }
  }
  PubLog("  --FunGetScanErr");
  return value.empty() ? -2 : 0;
}

int FunGetTxtInfo(const std::string& itemName, const std::string& section, const std::string& key,
                  std::string& value) {
  PubLog("**FunGetTxtInfo");
  std::string text;
  if (!ReadLookupText("FunGetTxtInfo", itemName, text)) return -1;
  int result = -2;
  const std::string header = "[" + section + "]";
  bool inSection = false;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trim(raw);
    if (line.empty() || line == ";") continue;
    if (line.front() == '[' && line.back() == ']') {
      if (inSection) break;  // the section ended without the key
      inSection = UpperAscii(line) == header;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    const std::string name = eq == std::string::npos ? std::string() : UpperAscii(line.substr(0, eq));
    if (name != key) continue;
    value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
    if (!value.empty()) result = 0;
    break;
  }
  PubLog("  --FunGetTxtInfo");
  return result;
}

}  // namespace qb

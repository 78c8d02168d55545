#include "archive/archived_text.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "archive/datafile.h"
#include "archive/reader.h"
#include "archive/text_lookup.h"
#include "base/chars.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

// One line of the index, with the numbers it shows kept as numbers, so the reader of a
// chosen line never parses them back out of text that a name may have shifted.
struct IndexLine {
  std::string Name;
  std::string Text;
  int64_t ItemPos = 0;
  int64_t DataPos = 0;
  int64_t DataLen = 0;
};

// The index line of one item of the walk; the reader stands behind the item's header.
// Only file items get a line; the data block is left for the walk to skip.
void AppendIndexLine(ArchiveReader& reader, const ItemRef& item, const std::string& separator,
                     std::vector<IndexLine>& lines) {
  if (item.Head.FItemType != kItemFile) return;
  const TFileItemInfo info = reader.ReadFileItemInfo(item.Head.FSubSize);
  IndexLine line;
  line.ItemPos = item.Position;
  line.DataPos = reader.Position();
  line.DataLen = item.End() - line.DataPos;
  line.Name = IndexItemName(info);
  line.Text = line.Name + separator + DateTimeOrNumberText(info.FileTime) + separator +
              std::to_string(line.DataLen) + separator + std::to_string(line.DataPos) + separator +
              std::to_string(item.Position);
  lines.push_back(std::move(line));
}

int BuildIndex(const std::string& archiveName, const std::string& separator, std::vector<IndexLine>& lines) {
  if (!os::FileExists(archiveName)) {
    PubLog(archiveName + "不存在！");
    return -1;
  }
  ArchiveReader reader(archiveName);
  ArchiveLogScope archiveLog;
  const TArchiveHead head = reader.ReadHead(false);
  if (!IdentMatches(head)) return 4;
  lines.clear();
  WalkItems(reader, head, [&](const ItemRef& item) { AppendIndexLine(reader, item, separator, lines); });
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

std::string IndexItemName(const TFileItemInfo& info) {
  return IndexItemName(FieldText(info.Srcfilename, sizeof info.Srcfilename));
}

std::string IndexItemName(const std::string& archivedName) {
  std::string name = ReplaceAllNoCase(archivedName, "%AppPath%", "");
  if (!name.empty() && name[0] == '\\') name.erase(0, 1);
  return name;
}

std::string ReadItemText(ArchiveReader& reader, const std::string& name, int64_t itemPos, int64_t dataPos,
                         int64_t dataLen) {
  // Through the item's header, so an error in its data names the item.
  reader.Seek(itemPos);
  reader.ReadItemHead();
  reader.Seek(dataPos);
  // The whole text is held at once, so its size meets the limits of this process.
  const auto tooLarge = [&]() -> QbError {
    return QbError("Too little memory to hold the text of '" + name + "' (item at offset " +
                   std::to_string(itemPos) + ") in archive " + reader.Path());
  };
  try {
    return reader.InflateBlock(dataLen);
  } catch (const std::bad_alloc&) {
    throw tooLarge();
  } catch (const std::length_error&) {
    throw tooLarge();
  }
}

int GetArchiveIndex(const std::string& archiveName, const std::string& separator, std::string& index) {
  std::vector<IndexLine> lines;
  const int result = BuildIndex(archiveName, separator, lines);
  if (result != 0) return result;
  index.clear();
  for (const IndexLine& line : lines) index += line.Text + "\r\n";
  return 0;
}

int ReadArchivedText(const std::string& archiveName, const std::string& itemName, std::string& text) {
  std::vector<IndexLine> lines;
  const int result = BuildIndex(archiveName, "||", lines);
  if (result < 0 || itemName.empty()) return result;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (FindText(line->Text, itemName) == std::string::npos) continue;
    ArchiveReader reader(archiveName);
    text = ReadItemText(reader, line->Name, line->ItemPos, line->DataPos, line->DataLen);
    return 0;
  }
  return result;
}

int FunGetScanErr(const std::string& itemName, const std::string& key, std::string& value) {
  PubLog("**FunGetScanErr");
  std::string text;
  if (!ReadLookupText("FunGetScanErr", itemName, text)) return -1;
  value = FindNameValue(text, key);
  PubLog("  --FunGetScanErr");
  return value.empty() ? -2 : 0;
}

int FunGetTxtInfo(const std::string& itemName, const std::string& section, const std::string& key,
                  std::string& value) {
  PubLog("**FunGetTxtInfo");
  std::string text;
  if (!ReadLookupText("FunGetTxtInfo", itemName, text)) return -1;
  const int result = FindIniValue(text, section, key, value) && !value.empty() ? 0 : -2;
  PubLog("  --FunGetTxtInfo");
  return result;
}

}  // namespace qb

#include <exception>

#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// A name the listing cannot give: not swallowed like the errors of the walk, or the list
// would lack a file without a word.
class UnlistedName : public QbError {
 public:
  using QbError::QbError;
};

}  // namespace

void TZmPubObj::FunGetDirFile(const std::string& pattern, std::vector<std::string>& list, bool recursive) {
  const std::string folder = ExtractFilePath(pattern);
  const std::string mask = ExtractFileName(pattern);
  os::DirSearch search;
  try {
    os::DirEntry entry;
    for (bool found = search.First(pattern, entry); found; found = search.Next(entry)) {
      if (entry.Attributes & os::kAttrDirectory) {
        if (recursive && !IsDotEntry(entry.Name)) FunGetDirFile(folder + entry.Name + "\\" + mask, list, true);
      } else if (entry.Name != "Thumbs.db") {
        // Every file counts, also one whose attributes hold none of the usual bits (a
        // plain file whose archive bit was cleared reports only "normal").
        list.push_back(folder + entry.Name);
      }
    }
  } catch (const UnlistedName&) {
    throw;
  } catch (const std::exception& e) {
    Log("FunGetDirFile=" + folder + ":" + e.what());
  }
  const std::string unlisted = search.Error();
  search.Close();
  if (!unlisted.empty()) throw UnlistedName("Cannot list " + folder + ": " + unlisted);
}

int TZmPubObj::ZmFunRemoveDir(const std::string& dir, const std::string& mask, bool recursive) {
  int count = 0;
  if (dir.empty()) return 0;
  const std::string d = IncludeTrailingDelimiter(dir);
  const std::string ext = LowerAscii(ExtractFileExt(mask));
  os::DirSearch search;
  try {
    os::DirEntry entry;
    for (bool found = search.First(d + "*.*", entry); found; found = search.Next(entry)) {
      if (entry.Attributes & os::kAttrDirectory) {
        if (IsDotEntry(entry.Name)) continue;
        const std::string sub = d + entry.Name + "\\";
        if (recursive) count += ZmFunRemoveDir(sub, mask, recursive);
        if (os::RemoveDir(sub)) ++count;  // only an empty folder goes; silent otherwise
      } else if (entry.Name.find("Thumbs.db") != std::string::npos || ext == ".*" ||
                 LowerAscii(ExtractFileExt(entry.Name)) == ext) {
        const std::string file = d + entry.Name;
        ClearFileAttr(file);
        if (!os::DeleteFile(file)) Log("DeleFile Error:" + file);
      }
    }
  } catch (const std::exception& e) {
    Log("ZmFunRemoveDir目录" + d + ":" + e.what());
    return count;
  }
  if (!search.Error().empty()) Log("ZmFunRemoveDir目录" + d + ":" + search.Error());
  search.Close();
  if (os::RemoveDir(dir))
    ++count;
  else
    Log("del error" + dir);
  return count;
}

void TZmPubObj::ClearFileAttr(const std::string& fileName) {
  uint32_t attributes = 0;
  if (!os::GetFileAttributes(fileName, attributes)) return;
  const uint32_t kept = attributes & 0xFFFF & ~(os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem);
  os::SetFileAttributes(fileName, kept);
}

bool TZmPubObj::ReadIniSectionValues(const std::string& iniFile, const std::string& section,
                                     std::vector<std::string>& list) {
  if (!os::FileExists(iniFile)) return false;
  list.clear();
  for (const std::string& key : os::IniKeys(iniFile, section)) list.push_back(os::IniRead(iniFile, section, key, ""));
  return true;
}

}  // namespace qb

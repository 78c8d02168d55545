#include <exception>

#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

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
  } catch (const std::exception& e) {
    Log("FunGetDirFile=" + folder + ":" + e.what());
  }
  search.Close();
}

int TZmPubObj::ZmFunRemoveDir(const std::string& dir, const std::string& mask, bool recursive) {
  int count = 0;
  if (dir.empty()) return 0;
  const std::string d = IncludeTrailingDelimiter(dir);
  os::DirSearch search;
  try {
    os::DirEntry entry;
    for (bool found = search.First(d + "*.*", entry); found; found = search.Next(entry)) {
      if (entry.Attributes & os::kAttrDirectory) {
        if (IsDotEntry(entry.Name)) continue;
        const std::string sub = d + entry.Name + "\\";
        if (recursive) count += ZmFunRemoveDir(sub, mask, recursive);
        if (os::RemoveDir(sub)) ++count;  // only an empty folder goes; silent otherwise
      } else if (RemoveDirTakes(entry.Name, mask)) {
        const std::string file = d + entry.Name;
        ClearFileAttr(file);
        if (!os::DeleteFile(file)) Log("DeleFile Error:" + file);
      }
    }
  } catch (const std::exception& e) {
    Log("ZmFunRemoveDir目录" + d + ":" + e.what());
    return count;
  }
  search.Close();
  if (os::RemoveDir(dir))
    ++count;
  else
    Log("del error" + dir);
  return count;
}

bool TZmPubObj::RemoveDirTakes(const std::string& name, const std::string& mask) {
  const std::string ext = LowerAscii(ExtractFileExt(mask));
  return name.find("Thumbs.db") != std::string::npos || ext == ".*" || LowerAscii(ExtractFileExt(name)) == ext;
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

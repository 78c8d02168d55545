#include <exception>

#include "base/chars.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

bool IsLink(const os::DirEntry& entry) { return (entry.Attributes & os::kAttrReparsePoint) != 0; }

}  // namespace

void TZmPubObj::FunGetDirFile(const std::string& pattern, std::vector<std::string>& list, bool recursive) {
  const std::string folder = ExtractFilePath(pattern);
  const std::string mask = ExtractFileName(pattern);
  os::DirSearch search;
  try {
    os::DirEntry entry;
    for (bool found = search.First(pattern, entry); found; found = search.Next(entry)) {
      if (entry.Attributes & os::kAttrDirectory) {
        // A link to a folder is not descended into: what it names lies elsewhere.
        if (recursive && !IsDotEntry(entry.Name) && !IsLink(entry))
          FunGetDirFile(folder + entry.Name + "\\" + mask, list, true);
      } else if (entry.Name != "Thumbs.db") {
        // A pipe, socket or device would block or never end when read as a file. A link
        // that names nothing stays listed, so that reading it names it.
        if (entry.Kind == os::FileKind::Special) {
          Log("FunGetDirFile=" + folder + ":" + entry.Name + " is no regular file, skipped");
          continue;
        }
        // Every file counts, also one whose attributes hold none of the usual bits (a
        // plain file whose archive bit was cleared reports only "normal").
        list.push_back(folder + entry.Name);
      }
    }
  } catch (const UnnamedEntryError&) {
    throw;  // of a subfolder
  } catch (const std::exception& e) {
    Log("FunGetDirFile=" + folder + ":" + e.what());
  }
  // A name the listing cannot give is not swallowed like the errors of the walk, or the
  // list would lack a file without a word. A folder's name only matters where the listing
  // goes into it.
  const std::vector<os::DirSearch::UnnamedEntry> unnamed = search.Unnamed();
  search.Close();
  for (const os::DirSearch::UnnamedEntry& entry : unnamed) {
    const std::string what =
        "The name '" + entry.Shown + "' has no form in code page " + std::to_string(os::AnsiCodePage());
    if (entry.Folder && !recursive)
      Log("FunGetDirFile=" + folder + ":" + what + ", a folder, passed over");
    else
      throw UnnamedEntryError("Cannot list " + os::DisplayPath(folder) + ": " + what, folder,
                              entry.SystemName);
  }
}

int TZmPubObj::ZmFunRemoveDir(const std::string& dir, const std::string& mask, bool recursive) {
  int count = 0;
  if (dir.empty()) return 0;
  const std::string d = IncludeTrailingDelimiter(dir);
  // A link given as the folder goes itself; the folder it names stays whole.
  uint32_t attributes = 0;
  if (os::GetFileAttributes(ExcludeTrailingDelimiter(dir), attributes) &&
      (attributes & os::kAttrReparsePoint)) {
    if (os::RemoveLink(ExcludeTrailingDelimiter(dir))) return 1;
    Log("del error" + dir);
    return 0;
  }
  os::DirSearch search;
  try {
    os::DirEntry entry;
    for (bool found = search.First(d + "*.*", entry); found; found = search.Next(entry)) {
      if (entry.Attributes & os::kAttrDirectory) {
        if (IsDotEntry(entry.Name)) continue;
        if (IsLink(entry)) {
          // Removed as a link, never entered: the folder it names is not this tree's.
          if (os::RemoveLink(d + entry.Name))
            ++count;
          else
            Log("del error" + d + entry.Name);
          continue;
        }
        const std::string sub = d + entry.Name + "\\";
        if (recursive) count += ZmFunRemoveDir(sub, mask, recursive);
        if (os::RemoveDir(sub)) ++count;  // only an empty folder goes; silent otherwise
      } else if (RemoveDirTakes(entry.Name, mask)) {
        const std::string file = d + entry.Name;
        bool removed = false;
        if (IsLink(entry) || os::OpensElsewhere(file)) {
          removed = os::RemoveLink(file);  // a link's attributes would be those of what it names
        } else {
          ClearFileAttr(file);
          removed = os::DeleteFile(file);
        }
        if (!removed) Log("DeleFile Error:" + file);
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

bool TZmPubObj::RemoveDirTakes(const std::string& name, const std::string& mask) {
  const std::string ext = LowerAscii(ExtractFileExt(mask));
  return name.find("Thumbs.db") != std::string::npos || ext == ".*" ||
         LowerAscii(ExtractFileExt(name)) == ext;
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
  for (const std::string& key : os::IniKeys(iniFile, section))
    list.push_back(os::IniRead(iniFile, section, key, ""));
  return true;
}

}  // namespace qb

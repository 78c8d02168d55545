// add, delete, update and crclist: changing an archive in place without repacking it.
#include "packager/archive_edit.h"
#include "packager/member_selection.h"
#include "packager/pack_checks.h"
#include "archive/archived_text.h"
#include "base/chars.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "integrity/crclist.h"
#include "platform/platform.h"
#include "services/debris.h"
#include "tools/quenby/archive_view.h"
#include "tools/quenby/cmd_tree.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/command_support.h"

namespace quenby {
namespace {

// The archived name of a file added without --as: its path as given when that stays
// below the current folder, else its file name.
std::string AddedName(const std::string& file) {
  std::string name = qb::MemberName(file);
  while (name.rfind(".\\", 0) == 0) name.erase(0, 2);
  // A leading backslash, a colon or a ".." step means the path may leave the current folder. The
  // added backslashes make ".." match only as a whole step: "..\x\a.txt" is searched as
  // "\..\x\a.txt\" and becomes "%AppPath%a.txt", while "a..b\c.txt" keeps its path.
  const bool below = !name.empty() && name[0] != '\\' && qb::FindFirstChar(name, ":") == std::string::npos &&
                     qb::FindText("\\" + name + "\\", "\\..\\") == std::string::npos;
  return "%AppPath%" + (below ? name : qb::ExtractFileName(name));
}

// The archived name for --as. A name that already starts with one of the two folder markers is
// kept, so no second marker is put in front; the test ignores case, but the name goes back in the
// case it was given.
std::string ArchivedNameOf(const std::string& given) {
  const std::string name = qb::MemberName(given);
  const std::string lower = qb::LowerAscii(name);
  if (lower.rfind("%apppath%", 0) == 0 || lower.rfind("%windir%", 0) == 0) return name;
  return "%AppPath%" + name;
}

// `checkNames`: the new archive's names are reported (ReportNameProblems) before it is written.
void Edit(const Args& args, const std::string& archive, qb::ArchiveEdit& edit, bool checkNames = true) {
  edit.FixedTime = FixedTimeOption(args);
  if (checkNames)
    edit.OnNames = [&](const std::vector<qb::NameToWrite>& names) {
      ReportNameProblems(args, qb::WindowsNameProblems(names), archive);
    };
  if (args.Has("--verbose"))
    edit.OnPut = [](const qb::PutFile& file, bool replaces) {
      Print(std::string(replaces ? "replaced " : "added    ") + qb::IndexItemName(file.ArchivedName) + "\n");
    };
  qb::EditCounts counts;
  if (qb::EditArchive(archive, edit, counts) != 0)
    throw Failure(archive + ": cannot put the new archive in place");
  if (args.Has("--verbose"))
    Print(archive + ": " + std::to_string(counts.Replaced) + " replaced, " + std::to_string(counts.Added) +
          " added, " + std::to_string(counts.Deleted) + " deleted, " + std::to_string(counts.Copied) +
          " copied unchanged\n");
}

void OpenForEdit(const Args& args, const std::string& archive, qb::os::FileLock& lock) {
  RequireFile(archive);
  UseAppFolder(FolderOf(archive));
  LockForEdit(lock, args, archive);
}

// An empty archive at `archive`, unless another run made one there meanwhile: that one
// stays, as it may already hold that run's files.
void MakeMissingArchive(const std::string& archive) {
  const std::string folder = FolderOf(archive);
  const std::string made = qb::TempFileIn(folder);
  if (made.empty()) qb::RaiseOsError("Cannot write into the folder", folder);
  const bool placed = qb::iZipFileS("", made) == 0 && qb::os::MoveFile(made, archive, false);
  if (!placed) {
    qb::os::DeleteFile(made);
    if (!qb::os::FileExists(archive)) throw Failure(archive + ": cannot create the archive");
  }
}

int RunAdd(const Args& args) {
  const std::string& archive = args[0];
  const std::vector<std::string> files(args.Positional().begin() + 1, args.Positional().end());
  if (args.Has("--as") && files.size() != 1) throw UsageError("add: --as names one file");
  const std::string flag = args.Value("--flag", qb::kFolderPackFlag);
  if (flag.empty() || flag.size() > 16)
    throw UsageError("add: --flag wants 1 to 16 characters, not '" + flag + "'");
  for (const std::string& file : files) RequireFile(file);
  qb::ArchiveEdit edit;
  for (const std::string& file : files) {
    edit.Put.push_back({file, args.Has("--as") ? ArchivedNameOf(args.Value("--as")) : AddedName(file), flag});
    const std::string& name = edit.Put.back().ArchivedName;
    if (name.size() > qb::kMaxArchivedName)
      throw Failure(qb::os::DisplayPath(file) + ": the archived name is " + std::to_string(name.size()) +
                    " characters long, more than the " + std::to_string(qb::kMaxArchivedName) +
                    " an archived name holds: " + name);
  }
  UseAppFolder(FolderOf(archive));
  // A missing archive is made, empty, first; names that --strict-names refuses make none.
  const bool missing = !qb::os::FileExists(archive);
  if (missing) {
    std::vector<qb::NameToWrite> names;
    for (const qb::PutFile& file : edit.Put)
      names.push_back({qb::IndexItemName(file.ArchivedName), qb::os::DisplayPath(file.Source)});
    ReportNameProblems(args, qb::WindowsNameProblems(names), archive);
    MakeMissingArchive(archive);
  }
  RequireFile(archive);
  qb::os::FileLock lock;
  LockForEdit(lock, args, archive);
  Edit(args, archive, edit, !missing);
  return kExitOk;
}

int RunDelete(const Args& args) {
  const std::string& archive = args[0];
  qb::os::FileLock lock;
  OpenForEdit(args, archive, lock);
  qb::ArchiveEdit edit;
  edit.Delete.assign(args.Positional().begin() + 1, args.Positional().end());
  Edit(args, archive, edit);
  return kExitOk;
}

int RunUpdate(const Args& args) {
  const std::string& archive = args[0];
  RequireFolder(args[1]);
  qb::os::FileLock lock;
  OpenForEdit(args, archive, lock);
  qb::ArchiveEdit edit;
  edit.Put = qb::ChangedFiles(archive, args[1], TreeOptionsOf(args), FixedTimeOption(args));
  edit.CaseFallback = false;
  if (edit.Put.empty()) {
    if (args.Has("--verbose")) Print(archive + ": up to date\n");
    return kExitOk;
  }
  Edit(args, archive, edit);
  return kExitOk;
}

int RunCrclist(const Args& args) {
  const std::string& archive = args[0];
  const std::vector<std::string> files(args.Positional().begin() + 1, args.Positional().end());
  for (const std::string& file : files) RequireFile(file);
  qb::os::FileLock lock;
  OpenForEdit(args, archive, lock);
  if (qb::iAddCrcFiles(archive, files) != 0) throw Failure(archive + ": cannot put the new archive in place");
  return kExitOk;
}

// Shared by the option tables of add, delete and update; the null value placeholder makes it a
// switch.
const OptionSpec kVerboseOption = {"--verbose", "-v", nullptr, "print each file put in, and the counts"};

}  // namespace

const Command kAddCommand = {
    {"add",
     "ARCHIVE FILE... [--as NAME] [--flag FLAGS] [--mtime TIME] [--strict-names] [--no-wait] [-v]",
     "add files to an archive, or replace them",
     "Each FILE becomes the item \"%AppPath%\" + its path as given (its file name when that\n"
     "path leaves the current folder), or NAME with --as; an item of that name is replaced\n"
     "where it stands (one whose name differs only in case when none has it as written),\n"
     "others are added at the end. The flag is 1011000000000011 unless --flag says\n"
     "otherwise. A missing ARCHIVE is made. Every other item is copied byte for byte, and the\n"
     "new archive replaces the old one only once it is complete. A name Windows cannot hold,\n"
     "or one that differs only in case from another item's, is warned about.",
     2,
     kMany,
     {{"--as", nullptr, "NAME", "the archived name of the one FILE (\"%AppPath%\" is put in front)"},
      {"--flag", nullptr, "FLAGS", "the item's flag string (16 characters)"},
      kMTimeOption,
      kStrictNamesOption,
      kNoWaitOption,
      kVerboseOption}},
    RunAdd};

const Command kDeleteCommand = {
    {"delete",
     "ARCHIVE NAME|GLOB... [--mtime TIME] [--no-wait] [-v]",
     "delete items from an archive",
     "NAME|GLOB selects items as unpack's names do, but with the case as written first: of\n"
     "\"index.html\" and \"Index.html\", \"index.html\" deletes one; only a NAME|GLOB that\n"
     "matches nothing so matches without regard to case. One that selects nothing is an\n"
     "error and leaves the archive as it was. Every other item is copied byte for byte, and\n"
     "the new archive replaces the old one only once it is complete.",
     2,
     kMany,
     {kMTimeOption, kNoWaitOption, kVerboseOption}},
    RunDelete};

const Command kUpdateCommand = {
    {"update",
     "ARCHIVE DIR [--exclude GLOB]... [--mtime TIME] [--strict-names] [--no-wait] [-v]",
     "put the changed files of a folder tree into an archive",
     "Walks DIR as pack -r does: a file whose item (same name, or one differing only in case\n"
     "when no item and no other file has the name as written) differs in size or time is\n"
     "replaced, keeping the item's name and flag; a file without an item is added, so files\n"
     "that differ only in case keep an item each, with a warning. Items whose files are gone\n"
     "stay. Every other item is copied byte for byte, and the new archive replaces the old\n"
     "one only once it is complete.",
     2,
     2,
     {{"--exclude", nullptr, "GLOB", "leave out what GLOB matches (repeatable)"},
      kMTimeOption,
      kStrictNamesOption,
      kNoWaitOption,
      kVerboseOption}},
    RunUpdate};

const Command kCrclistCommand = {
    {"crclist",
     "ARCHIVE FILE... [--no-wait]",
     "record installed files in the archive's CRC list",
     "Writes an entry name=digest for each FILE into the CRC list (~Crc.Zm~), the name being\n"
     "FILE's path relative to the archive's folder, where check and refresh look for it. An\n"
     "entry of that name is replaced; an archive without a list gets one. Every other item\n"
     "is copied byte for byte.",
     2,
     kMany,
     {kNoWaitOption}},
    RunCrclist};

}  // namespace quenby

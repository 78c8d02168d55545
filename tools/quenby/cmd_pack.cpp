// pack and unpack.
#include <cstdio>
#include <functional>

#include "packager/member_selection.h"
#include "packager/pack_checks.h"
#include "archive/pack.h"
#include "archive/archived_text.h"
#include "archive/unpack.h"
#include "packager/unpack_options.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "platform/platform.h"
#include "services/debris.h"
#include "services/zmpub.h"
#include "tools/quenby/archive_view.h"
#include "tools/quenby/cmd_tree.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/command_support.h"
#include "tools/quenby/progress.h"

namespace quenby {
namespace {

// What would make the new archive fail to take ARCHIVE's place, found before it is built.
void CheckPackTarget(const std::string& archive) {
  if (qb::os::DirectoryExists(archive))
    throw Failure(qb::os::DisplayPath(archive) + ": is a folder, not an archive");
  uint32_t attributes = 0;
  if (qb::os::GetFileAttributes(archive, attributes) && (attributes & qb::os::kAttrReadOnly))
    throw Failure(qb::os::DisplayPath(archive) + ": is read-only");
  const std::string folder = FolderOf(archive);
  if (!qb::os::DirectoryExists(folder)) throw Failure(qb::os::DisplayPath(folder) + ": no such folder");
  // The new archive is renamed into this folder: try a file of our own there.
  const std::string probe = qb::os::TempFileName(folder, "~Zm");
  if (probe.empty()) qb::RaiseOsError("Cannot write into the folder", folder);
  qb::os::DeleteFile(probe);
}

// Refuses what packing would fail on or cut short (naming the line), and reports the
// names Windows would stumble over, before anything is packed.
void CheckListNames(const Args& args, const std::string& listText,
                    const std::function<std::string(size_t)>& where, const std::string& archive) {
  std::vector<qb::NameToWrite> names;
  for (const qb::ListFile& file : qb::CheckPackList(listText, where))
    names.push_back({qb::IndexItemName(file.ArchivedName), where(file.Line)});
  ReportNameProblems(args, qb::WindowsNameProblems(names), archive);
}

// The same for the files lying directly in `folder`, as folder packing names them.
void CheckFolderNames(const Args& args, const std::string& folder, const std::string& archive) {
  std::vector<std::string> files;
  qb::GetPubObj()->FunGetDirFile(qb::IncludeTrailingDelimiter(folder) + "*.*", files, false);
  std::vector<qb::NameToWrite> names;
  for (const std::string& file : files) {
    const std::string name = qb::ExtractFileName(file);
    if (name.size() + 9 > qb::kMaxArchivedName)
      throw Failure(qb::os::DisplayPath(file) + ": its archived name would be longer than " +
                    std::to_string(qb::kMaxArchivedName) + " characters");
    names.push_back({name, qb::os::DisplayPath(file)});
  }
  ReportNameProblems(args, qb::WindowsNameProblems(names), archive);
}

int RunPack(const Args& args) {
  const std::string& archive = args[0];
  const int sources = (args.Positional().size() > 1) + args.Has("--list") + args.Has("--ini");
  if (sources != 1) throw UsageError("pack: give one of DIR, --list FILE or --ini FILE");
  const bool tree = args.Has("--recursive");
  if (tree && args.Positional().size() < 2) throw UsageError("pack: -r packs a folder: give DIR");
  if (!tree && (args.Has("--directory") || args.Has("--exclude")))
    throw UsageError("pack: -C and --exclude go with -r");
  CheckPackTarget(archive);
  UseAppFolder(FolderOf(archive));
  // Over an existing archive, as an edit: a run changing it meanwhile would be lost.
  qb::os::FileLock lock;
  if (qb::os::FileExists(archive))
    LockForEdit(lock, args, archive);
  else
    qb::ClearEndedTemporaries(FolderOf(archive));

  ProgressBar bar(!args.Has("--quiet"), 0);
  qb::PackOptions options;
  options.Threads = JobsOption(args);
  options.FixedTime = FixedTimeOption(args);
  options.OnBytes = [&bar](int64_t done, int64_t total) {
    bar.SetTotal(total);
    bar.Update(done);
  };
  if (args.Has("--verbose"))
    options.OnItem = [&bar](const qb::PackedItem& item) {
      bar.Clear();
      Print(item.ArchivedName + "  <-  " + qb::os::DisplayPath(item.Source) + "\n");
    };

  int result;
  if (args.Has("--list")) {
    const std::string list = args.Value("--list");
    const std::string text = ReadInputText(list, "the packing list");
    const std::string shown = list == "-" ? std::string("standard input") : qb::os::DisplayPath(list);
    CheckListNames(
        args, text, [&](size_t line) { return "line " + std::to_string(line) + " of " + shown; }, archive);
    result = qb::iZipFileS(text, archive, options);
  } else if (args.Has("--ini")) {
    const std::string ini = args.Value("--ini");
    RequireFile(ini);
    // The section's values in the order of its keys, as the library reads them.
    std::vector<std::string> values;
    qb::GetPubObj()->ReadIniSectionValues(ini, "FileList", values);
    const std::vector<std::string> keys = qb::os::IniKeys(ini, "FileList");
    CheckListNames(
        args, qb::JoinLines(values),
        [&](size_t line) {
          return qb::os::DisplayPath(ini) + " [FileList] " +
                 (line <= keys.size() ? keys[line - 1] : std::to_string(line));
        },
        archive);
    result = qb::ZipFileList(ini, archive, options);
  } else if (tree) {
    result = PackTree(args, archive, options);
  } else {
    RequireFolder(args[1]);
    CheckFolderNames(args, args[1], archive);
    result = qb::ZipDirectory(args[1], archive, options);
  }
  bar.Clear();
  if (result != 0) throw Failure(archive + ": cannot put the new archive in place");
  return kExitOk;
}

int RunUnpack(const Args& args) {
  const std::string& archive = args[0];
  RequireFile(archive);
  const std::string root = args.Value("--directory", ".");
  const bool dryRun = args.Has("--dry-run");
  if (args.Has("--overwrite") && args.Has("--keep"))
    throw UsageError("unpack: give --overwrite or --keep, not both");
  // As unzip -d: a root that is missing is made (a dry run makes nothing).
  if (!dryRun && !qb::os::DirectoryExists(root) && !qb::ForceDirectories(root))
    qb::RaiseOsError("Cannot create the folder", root);
  if (args.Has("--windir")) RequireFolder(args.Value("--windir"));
  UseAppFolder(FolderOf(archive));
  qb::MemberSelection selection(
      std::vector<std::string>(args.Positional().begin() + 1, args.Positional().end()));

  ProgressBar bar(!args.Has("--quiet"), 0);
  bool saveFailed = false;
  qb::UnpackOptions options;
  options.Threads = JobsOption(args);
  options.KeepInsideRoot = !args.Has("--allow-outside");
  options.WinDir = args.Value("--windir");
  options.Register = args.Has("--register");
  options.DryRun = dryRun;
  if (args.Has("--overwrite")) options.Replace = qb::UnpackOptions::Existing::Replace;
  if (args.Has("--keep")) options.Replace = qb::UnpackOptions::Existing::Keep;
  if (!selection.SelectsAll())
    options.Select = [&selection](const std::string& archivedName) {
      return selection.Selects(qb::IndexItemName(archivedName));
    };
  options.OnBytes = [&bar](int64_t done, int64_t total) {
    bar.SetTotal(total);
    bar.Update(done);
  };
  options.OnSaveError = [&](const std::string& message) {
    bar.Clear();
    PrintError(message);
    saveFailed = true;
  };
  if (args.Has("--verbose") || dryRun)
    options.OnItem = [&bar](const qb::UnpackedItem& item) {
      bar.Clear();
      Print(qb::os::DisplayPath(item.Target) + (item.Written ? "" : "  (not written)") +
            (item.Registered ? "  (registered)" : "") + "\n");
    };

  // The root replaces "%AppPath%" as text, so it must end in a separator.
  const int result = qb::FunGetFiles(archive, qb::IncludeTrailingDelimiter(root), options);
  bar.Clear();
  CheckArchiveResult(result, archive);
  for (const std::string& name : selection.Unmatched()) {
    PrintError(archive + ": no item matches '" + name + "'");
    saveFailed = true;
  }
  return saveFailed ? kExitFailure : kExitOk;
}

}  // namespace

const Command kPackCommand = {
    {"pack",
     "ARCHIVE (DIR | -r [-C ROOT] DIR | --list FILE | --ini FILE) [--exclude GLOB]... [--mtime TIME] [-j N]"
     " [--strict-names] [--no-wait] [-q] [-v]",
     "pack files into a new archive",
     "DIR: every file lying directly in DIR, as \"%AppPath%\" + its name, with the flag\n"
     "1011000000000011. -r DIR: every regular file of the tree below DIR, named \"%AppPath%\"\n"
     "+ its path relative to DIR (or to ROOT with -C ROOT, DIR then lying inside ROOT), a\n"
     "folder's files before its subfolders; links to folders and special files are skipped\n"
     "with a warning, and so is every file or folder --exclude matches (a GLOB without \"/\"\n"
     "matches names, one with \"/\" relative paths), and ARCHIVE itself.\n"
     "--list FILE: a packing list, one line per item:\n"
     "  TYPE FLAG SOURCE^ARCHIVED NAME^      e.g. 1 1000000000000000 C:\\src\\a.ini^%AppPath%\\a.ini^\n"
     "\"--list -\" reads the list from standard input. --ini FILE: the packing-list lines\n"
     "that are the values of FILE's [FileList] section. A line packing would fail on, or\n"
     "whose archived name is longer than the 256 characters an archived name holds, stops\n"
     "the run before anything is packed, naming the line.\n"
     "Names Windows cannot hold (a device name such as aux.c, \":\", < > \" | ? *, a final\n"
     "dot or blank) and names that differ only in case (on Windows the later replaces the\n"
     "earlier) are warned about; --strict-names makes them an error.\n"
     "Archived names use \"\\\", so the archive unpacks on Windows and Linux alike. The new\n"
     "archive is built aside and replaces ARCHIVE only once it is complete. With several\n"
     "threads files are compressed side by side, files of 1 MiB or more in chunks; the\n"
     "archive is the same byte for byte for every number of threads from 2 up.\n"
     "With --mtime TIME or SOURCE_DATE_EPOCH set the archive is reproducible: its times come\n"
     "from that time (file times later than it are clamped to it), every time is taken as\n"
     "UTC, and its pack information names no temporary path, so the same files give the\n"
     "same bytes anywhere. A SOURCE_DATE_EPOCH outside 1980 to 2107 is taken as that end.",
     1,
     2,
     {{"--recursive", "-r", nullptr, "pack the whole tree below DIR"},
      {"--directory", "-C", "ROOT", "with -r: name the files relative to ROOT"},
      {"--exclude", nullptr, "GLOB", "with -r: leave out what GLOB matches (repeatable)"},
      kMTimeOption,
      kStrictNamesOption,
      {"--list", nullptr, "FILE", "pack the items of a packing list (\"-\": standard input)"},
      {"--ini", nullptr, "FILE", "pack the items of an INI file's [FileList] section"},
      kJobsOption,
      kNoWaitOption,
      {"--quiet", "-q", nullptr, "no progress bar"},
      {"--verbose", "-v", nullptr, "print each file as it is packed"}}},
    RunPack};

const Command kUnpackCommand = {
    {"unpack",
     "ARCHIVE [NAME|GLOB]... [-C ROOT] [--overwrite|--keep] [--dry-run] [--allow-outside] [--windir DIR]"
     " [--register] [-j N] [-q] [-v]",
     "unpack an archive into a folder",
     "\"%AppPath%\" in archived names stands for ROOT (default: the current folder), made when\n"
     "missing. NAME|GLOB selects items by the names list shows (\"/\" or \"\\\" between\n"
     "folders, \"*\" and \"?\" as wildcards, a folder's name selects what lies in it); a\n"
     "name that selects nothing is an error. An existing file is replaced when the item's\n"
     "flag says so, or always with --overwrite, never with --keep; --dry-run writes nothing\n"
     "and prints what would be written. An item whose path would land outside ROOT (a \"..\"\n"
     "that climbs out, an absolute, drive or UNC name, or ROOT itself) is refused with an\n"
     "error naming it: nothing is written for it and the run stops there. On Windows so is\n"
     "a name that Windows takes for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any\n"
     "extension), a stream (name:stream) or another drive; on Linux these are plain names.\n"
     "So is one whose path leads through a link already in ROOT (a symbolic link or\n"
     "junction); a link in the file's own place is replaced. So is a \"%windir%\" item\n"
     "unless --windir names a folder to stand for the Windows folder (it must then stay\n"
     "inside that folder). Components are registered only with --register. With several\n"
     "threads files are written side by side, each put in place (and registered) in archive\n"
     "order once the items before it have succeeded: the result is that of one thread.",
     1,
     kMany,
     {{"--directory", "-C", "ROOT", "unpack into ROOT"},
      {"--overwrite", nullptr, nullptr, "replace existing files whatever the items' flags say"},
      {"--keep", nullptr, nullptr, "keep existing files whatever the items' flags say"},
      {"--dry-run", "-n", nullptr, "write nothing; print what would be written"},
      {"--allow-outside", nullptr, nullptr, "write items wherever their names point, as the library does"},
      {"--windir", nullptr, "DIR", "the folder that stands for \"%windir%\""},
      {"--register", nullptr, nullptr, "register flagged .dll and .ocx files as components"},
      kJobsOption,
      {"--quiet", "-q", nullptr, "no progress bar"},
      {"--verbose", "-v", nullptr, "print each file as it is handled"}}},
    RunUnpack};

}  // namespace quenby

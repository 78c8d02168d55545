// pack and unpack.
#include <cstdio>

#include "packager/member_selection.h"
#include "archive/pack.h"
#include "archive/archived_text.h"
#include "archive/unpack.h"
#include "packager/unpack_options.h"
#include "base/error.h"
#include "base/paths.h"
#include "platform/platform.h"
#include "services/debris.h"
#include "tools/quenby/archive_view.h"
#include "tools/quenby/cmd_tree.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/command_support.h"
#include "tools/quenby/progress.h"

namespace quenby {
namespace {

// What would make the new archive fail to take ARCHIVE's place, found before it is built.
void CheckPackTarget(const std::string& archive) {
  if (qb::os::DirectoryExists(archive)) throw Failure(qb::os::DisplayPath(archive) + ": is a folder, not an archive");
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
  if (qb::os::FileExists(archive)) LockForEdit(lock, args, archive);
  else qb::ClearEndedTemporaries(FolderOf(archive));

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
    result = qb::iZipFileS(ReadInputText(args.Value("--list"), "the packing list"), archive, options);
  } else if (args.Has("--ini")) {
    RequireFile(args.Value("--ini"));
    result = qb::ZipFileList(args.Value("--ini"), archive, options);
  } else if (tree) {
    result = PackTree(args, archive, options);
  } else {
    RequireFolder(args[1]);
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
  if (args.Has("--overwrite") && args.Has("--keep")) throw UsageError("unpack: give --overwrite or --keep, not both");
  // As unzip -d: a root that is missing is made (a dry run makes nothing).
  if (!dryRun && !qb::os::DirectoryExists(root) && !qb::ForceDirectories(root))
    qb::RaiseOsError("Cannot create the folder", root);
  if (args.Has("--windir")) RequireFolder(args.Value("--windir"));
  UseAppFolder(FolderOf(archive));
  qb::MemberSelection selection(std::vector<std::string>(args.Positional().begin() + 1, args.Positional().end()));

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
     " [--no-wait] [-q] [-v]",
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
     "that are the values of FILE's [FileList] section.\n"
     "Archived names use \"\\\", so the archive unpacks on Windows and Linux alike. The new\n"
     "archive is built aside and replaces ARCHIVE only once it is complete. With several\n"
     "threads files are compressed side by side, files of 1 MiB or more in chunks; the\n"
     "archive is the same byte for byte for every number of threads from 2 up.\n"
     "With --mtime TIME or SOURCE_DATE_EPOCH set the archive is reproducible: its times come\n"
     "from that time (file times later than it are clamped to it), every time is taken as\n"
     "UTC, and its pack information names no temporary path, so the same files give the\n"
     "same bytes anywhere. A SOURCE_DATE_EPOCH outside 1980 to 2107 is taken as that end.",
     1, 2,
     {{"--recursive", "-r", nullptr, "pack the whole tree below DIR"},
      {"--directory", "-C", "ROOT", "with -r: name the files relative to ROOT"},
      {"--exclude", nullptr, "GLOB", "with -r: leave out what GLOB matches (repeatable)"},
      kMTimeOption,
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
     "that climbs out, an\n"
     "absolute, drive or UNC name, or ROOT itself) is refused with an error naming it:\n"
     "nothing is written for it and the run stops there. So is a name that Windows takes\n"
     "for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension) or a stream\n"
     "(name:stream), on every system, and one whose path leads through a link already\n"
     "in ROOT (a symbolic link or junction); a link in the file's own place is replaced.\n"
     "So is a \"%windir%\" item unless\n"
     "--windir names a folder to stand for the Windows folder (it must then stay inside\n"
     "that folder). Components are registered only with --register. With several threads\n"
     "files are written side by side, each put in place (and registered) in archive order\n"
     "once the items before it have succeeded: the result is that of one thread.",
     1, kMany,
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

// list, cat and test: reading an archive without writing anything.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "archive/archived_text.h"
#include "archive/reader.h"
#include "base/chars.h"
#include "base/error.h"
#include "base/strings.h"
#include "packager/archive_info.h"
#include "packager/member_selection.h"
#include "platform/platform.h"
#include "platform/tool.h"
#include "tools/quenby/archive_view.h"
#include "tools/quenby/command_support.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/progress.h"

namespace quenby {
namespace {

qb::ArchiveInfo ReadInfo(const std::string& path) {
  RequireFile(path);
  qb::ArchiveInfo info;
  CheckArchiveResult(qb::ReadArchiveInfo(path, info), path);
  return info;
}

// The file items `patterns` select (all without patterns); a pattern that selects none
// is reported.
std::vector<qb::ArchiveItem> SelectRows(const std::string& archive, const std::vector<std::string>& patterns,
                                bool& unmatched) {
  qb::MemberSelection selection(patterns);
  std::vector<qb::ArchiveItem> rows;
  for (qb::ArchiveItem& row : ReadInfo(archive).Files)
    if (selection.Selects(qb::IndexItemName(row.ArchivedName))) rows.push_back(std::move(row));
  unmatched = false;
  for (const std::string& name : selection.Unmatched()) {
    PrintError(archive + ": no item matches '" + name + "'");
    unmatched = true;
  }
  return rows;
}

std::string Pad(std::string text, size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

void PrintTable(const std::vector<qb::ArchiveItem>& rows) {
  Print(Pad("TIME", 19, false) + "  " + Pad("SIZE", 10, true) + "  " + Pad("PACKED", 10, true) + "  " +
        Pad("FLAG", 16, false) + "  NAME\n");
  int64_t size = 0, packed = 0;
  for (const qb::ArchiveItem& row : rows) {
    Print(Pad(TimeText(row.FileTime), 19, false) + "  " + Pad(std::to_string(row.Size), 10, true) + "  " +
          Pad(std::to_string(row.Compressed), 10, true) + "  " + Pad(row.Flag, 16, false) + "  " +
          qb::IndexItemName(row.ArchivedName) + "\n");
    size += row.Size;
    packed += row.Compressed;
  }
  Print(std::to_string(rows.size()) + (rows.size() == 1 ? " file, " : " files, ") + std::to_string(size) +
        " bytes, " + std::to_string(packed) + " packed\n");
}

void PrintJson(const std::vector<qb::ArchiveItem>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const qb::ArchiveItem& row = rows[i];
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"name\": " + JsonString(qb::IndexItemName(row.ArchivedName)) +
           ", \"archived_name\": " + JsonString(row.ArchivedName) +
           ", \"time\": " + JsonString(TimeText(row.FileTime)) +
           ", \"size\": " + std::to_string(row.Size) + ", \"compressed_size\": " + std::to_string(row.Compressed) +
           ", \"flag\": " + JsonString(row.Flag) + ", \"offset\": " + std::to_string(row.Offset) +
           ", \"data_offset\": " + std::to_string(row.DataOffset) + "}";
  }
  PrintBytes(out + (rows.empty() ? "]\n" : "\n]\n"));
}

int RunList(const Args& args) {
  bool unmatched = false;
  const std::vector<qb::ArchiveItem> rows =
      SelectRows(args[0], std::vector<std::string>(args.Positional().begin() + 1, args.Positional().end()), unmatched);
  if (args.Has("--json"))
    PrintJson(rows);
  else
    PrintTable(rows);
  return unmatched ? kExitFailure : kExitOk;
}

int RunCat(const Args& args) {
  const std::string& archive = args[0];
  const std::string name = qb::MemberName(args[1]);
  RequireFile(archive);
  UseAppFolderReadOnly(FolderOf(archive));
  std::string text;
  if (!ReadWholeName(args, archive, name, text)) {
    // ReadArchivedText leaves the text alone when no item matches: the lookup's own name
    // tells that case apart from an empty item.
    CheckArchiveResult(qb::ReadArchivedText(archive, name, text), archive);
  }
  qb::os::SetBinaryStdout();
  PrintBytes(text);
  return kExitOk;
}

int RunTest(const Args& args) {
  const std::string& path = args[0];
  const bool json = args.Has("--json");
  const bool verbose = args.Has("--verbose") && !json;
  RequireFile(path);
  qb::ArchiveReader reader(path);
  qb::TArchiveHead head = OpenArchive(reader, path);
  const int64_t leading = std::max(head.FHeadItemNum, 0);
  const int32_t counted = head.FItemNum;
  // The leading items hold blocks too: walk them with the rest.
  head.FItemNum = static_cast<int32_t>(std::min<int64_t>(int64_t{std::max(head.FHeadItemNum, 0)} +
                                                               std::max(head.FItemNum, 0), INT32_MAX));
  head.FHeadItemNum = 0;

  ProgressBar bar(!args.Has("--quiet") && !json, reader.Size());
  int tested = 0, damaged = 0;
  std::vector<std::pair<std::string, std::string>> faults;  // what, and what is wrong
  const auto fault = [&](const std::string& what, const std::string& message) {
    ++damaged;
    bar.Clear();
    faults.emplace_back(what, message);
    if (!json) PrintError(what.empty() ? message : what + ": " + message);
  };
  const auto inflate = [&](int64_t length) {
    const int64_t start = reader.Position();
    reader.InflateBlockTo(
        length, [](const char*, size_t) {},
        [&](int32_t percent) { bar.Update(start + length * percent / 100); });
  };
  int64_t walked = 0;
  int64_t chainEnd = head.FFirstItemPos;
  try {
    qb::WalkItems(reader, head, [&](const qb::ItemRef& item) {
      ++walked;
      chainEnd = item.End();
      std::string name = "item at offset " + std::to_string(item.Position);
      // The walk checks a file item's lengths; those of the one other type opened here
      // break the chain just the same.
      if (item.Head.FItemType == qb::kItemPackInfo) qb::CheckDescriptionBounds(reader, item);
      try {
        if (item.Head.FItemType == qb::kItemFile) {
          const qb::TFileItemInfo info = reader.ReadFileItemInfo(item.Head.FSubSize);
          name = qb::IndexItemName(info);
          inflate(item.DataLength());
        } else if (item.Head.FItemType == qb::kItemPackInfo) {
          name = "pack information at offset " + std::to_string(item.Position);
          inflate(item.Head.FSubSize);
        } else {
          return;  // a type no reader opens: nothing to test
        }
        ++tested;
        if (verbose) {
          bar.Clear();
          Print("OK       " + name + "\n");
        }
      } catch (const qb::QbError& e) {
        ++tested;
        fault(name, e.what());
      }
      bar.Update(item.End());
    });
    // A chain that ends (at the end of the file) before the header's count passes every
    // reader unnoticed: the items behind the cut are simply not there.
    const int64_t found = std::max<int64_t>(walked - leading, 0);
    if (found < counted && !args.Has("--allow-short"))
      fault("", path + ": the chain of items ends at offset " + std::to_string(chainEnd) + " after " +
                    std::to_string(found) + " of the " + std::to_string(counted) +
                    " items the header counts: the archive is cut short, or was packed from a list with"
                    " blank or comment lines (--allow-short accepts that)");
  } catch (const qb::QbError& e) {
    // The chain of items itself is broken: nothing behind this point can be found.
    fault("", e.what());
  }
  bar.Clear();
  if (json) {
    std::string out = "{\"archive\": " + JsonString(path) + ", \"tested\": " + std::to_string(tested) +
                      ", \"damaged\": " + std::to_string(damaged) + ", \"errors\": [";
    for (size_t i = 0; i < faults.size(); ++i)
      out += std::string(i == 0 ? "" : ", ") + "{\"item\": " +
             (faults[i].first.empty() ? "null" : JsonString(faults[i].first)) +
             ", \"message\": " + JsonString(faults[i].second) + "}";
    PrintBytes(out + "], \"ok\": " + (damaged == 0 ? "true" : "false") + "}\n");
  } else {
    Print(path + ": " + std::to_string(tested) + (tested == 1 ? " item" : " items") + " tested, " +
          (damaged == 0 ? std::string("no errors") : std::to_string(damaged) + " damaged") + "\n");
  }
  return damaged == 0 ? kExitOk : kExitDamaged;
}

}  // namespace

const Command kListCommand = {
    {"list", "ARCHIVE [GLOB]... [--json]", "list the files of an archive",
     "One row per file item: time, size, packed (compressed) size, flag and name. The name is\n"
     "the archived name without \"%AppPath%\", as cat and get take it. GLOB selects items as\n"
     "unpack's names do. With --json: an array of objects with these fields, the archived\n"
     "name as stored and the offsets of the item and of its data block, in UTF-8.",
     1, kMany, {{"--json", nullptr, nullptr, "print a JSON array"}}},
    RunList};

const Command kCatCommand = {
    {"cat", "ARCHIVE NAME [--exact]", "write an archived file's bytes to standard output",
     "NAME is an item's whole name as list shows it (\"/\" or \"\\\" between folders; letters\n"
     "in either case, as Windows compares names, though the case as written comes first).\n"
     "When no item has that name, the library's own lookup takes over, with a warning: the\n"
     "last item whose index line (name, time, sizes) contains NAME. --exact refuses that.",
     2, 2, {{"--exact", nullptr, nullptr, "NAME must be an item's whole name"}}},
    RunCat};

const Command kTestCommand = {
    {"test", "ARCHIVE [--allow-short] [--json] [-q] [-v]", "decompress every block and check it",
     "Checks each block's length word and zlib's Adler-32 without writing anything, and names\n"
     "every damaged item; an archive whose chain of items ends before the header's item count\n"
     "is cut short. Exit status 1 when anything is damaged. An archive packed from a list\n"
     "with blank or comment lines counts those lines too: --allow-short accepts it.",
     1, 1,
     {{"--allow-short", nullptr, nullptr, "accept fewer items than the header counts"},
      {"--json", nullptr, nullptr, "print the result as a JSON object"},
      {"--quiet", "-q", nullptr, "no progress bar"}, {"--verbose", "-v", nullptr, "print each sound item too"}}},
    RunTest};

}  // namespace quenby

// list, cat and test: reading an archive without writing anything.
#include <algorithm>
#include <cstdint>
#include <functional>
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
#include "tools/quenby/json_output.h"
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
  // Text wider than its column is returned whole: the row shifts to the right, but no digit of a
  // size is lost.
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

void PrintTable(const std::vector<qb::ArchiveItem>& rows) {
  Print(Pad("TIME", 19, false) + "  " + Pad("SIZE", 10, true) + "  " + Pad("PACKED", 10, true) + "  " +
        Pad("FLAG", 16, false) + "  NAME\n");
  // The totals cover the selected rows, not the whole archive.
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

void PrintJsonRows(const std::vector<qb::ArchiveItem>& rows) {
  Json out = Json::array();
  for (const qb::ArchiveItem& row : rows)
    out.push_back({{"name", JsonText(qb::IndexItemName(row.ArchivedName))},
                   {"archived_name", JsonText(row.ArchivedName)},
                   {"time", TimeText(row.FileTime)},
                   {"size", row.Size},
                   {"compressed_size", row.Compressed},
                   {"flag", JsonText(row.Flag)},
                   {"offset", row.Offset},
                   {"data_offset", row.DataOffset}});
  PrintJson(out);
}

int RunList(const Args& args) {
  bool unmatched = false;
  const std::vector<qb::ArchiveItem> rows = SelectRows(
      args[0], std::vector<std::string>(args.Positional().begin() + 1, args.Positional().end()), unmatched);
  if (args.Has("--json"))
    PrintJsonRows(rows);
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
  // No item has the whole name: the library's lookup, which ReadWholeName found to take one.
  if (!ReadWholeName(args, archive, name, text))
    CheckArchiveResult(qb::ReadArchivedText(archive, name, text), archive);
  qb::os::SetBinaryStdout();
  PrintBytes(text);
  return kExitOk;
}

// One item as test met it: its name (empty for the chain itself) and what is wrong with
// it (empty when it is sound).
struct ItemCheck {
  std::string Item, Fault;
};

// What testing the blocks of an archive found.
struct BlockFindings {
  int Tested = 0;
  int Damaged = 0;
  qb::WalkEnd End;           // where the chain stopped
  bool ChainBroken = false;  // the walk itself failed: nothing behind it can be found
};

// Walks every item, the leading ones too, and inflates each block a reader opens, which
// checks its length word and zlib's Adler-32. `checked` hears of each item as it is
// tested and of a broken chain, which ends the walk.
BlockFindings TestBlocks(qb::ArchiveReader& reader, const qb::TArchiveHead& head, ProgressBar& bar,
                         const std::function<void(const ItemCheck&)>& checked) {
  BlockFindings found;
  const auto inflate = [&](int64_t length) {
    const int64_t start = reader.Position();
    reader.InflateBlockTo(
        length, [](const char*, size_t) {},
        [&](int32_t percent) { bar.Update(start + length * percent / 100); });
  };
  const auto test = [&](const qb::ItemRef& item) {
    std::string name = "item at offset " + std::to_string(item.Position);
    // The walk checks a file item's lengths; those of the one other type opened here
    // break the chain just the same.
    if (item.Head.FItemType == qb::kItemPackInfo) qb::CheckDescriptionBounds(reader, item);
    std::string fault;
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
    } catch (const qb::QbError& e) {
      fault = e.what();
    }
    ++found.Tested;
    if (!fault.empty()) ++found.Damaged;
    checked({name, fault});
    bar.Update(item.End());
  };
  try {
    found.End = qb::WalkItems(reader, head, test, test);
  } catch (const qb::QbError& e) {
    found.ChainBroken = true;
    ++found.Damaged;
    checked({"", e.what()});
  }
  return found;
}

// The header's item count against the chain. A chain that stops exactly at the end of
// the file before the count is what packing from a list with blank or comment lines
// gives (they are counted too), and also what a cut at an item boundary gives; `strict`
// takes it for the cut. A chain that stops anywhere else is cut inside an item. The
// fault, or empty.
std::string ChainFault(const std::string& path, const qb::TArchiveHead& head, int64_t fileSize,
                       const qb::WalkEnd& end, bool strict) {
  const int64_t counted = std::max(head.FItemNum, 0);
  if (end.ItemsFound >= counted) return "";
  const std::string after = "after " + std::to_string(end.ItemsFound) + " of the " + std::to_string(counted) +
                            " items the header counts";
  if (end.Offset != fileSize)
    return path + ": the chain of items stops at offset " + std::to_string(end.Offset) + " of a file of " +
           std::to_string(fileSize) + " bytes, " + after + ": the archive is cut inside an item";
  if (!strict) return "";
  return path + ": the chain of items ends at offset " + std::to_string(end.Offset) + " " + after +
         ": the archive is cut short, or was packed from a list with blank or comment lines";
}

int RunTest(const Args& args) {
  const std::string& path = args[0];
  const bool json = args.Has("--json");
  const bool verbose = args.Has("--verbose") && !json;
  if (args.Has("--strict") && args.Has("--allow-short"))
    throw UsageError("test: --strict and --allow-short contradict each other");
  RequireFile(path);
  qb::ArchiveReader reader(path);
  const qb::TArchiveHead head = OpenArchive(reader, path);

  ProgressBar bar(!args.Has("--quiet") && !json, reader.Size());
  std::vector<ItemCheck> faults;
  const auto report = [&](const ItemCheck& check) {
    if (check.Fault.empty()) {
      if (!verbose) return;
      bar.Clear();
      Print("OK       " + check.Item + "\n");
      return;
    }
    bar.Clear();
    faults.push_back(check);
    if (!json) PrintError(check.Item.empty() ? check.Fault : check.Item + ": " + check.Fault);
  };
  BlockFindings found = TestBlocks(reader, head, bar, report);
  int64_t pastEnd = 0;  // header counts that found the end of the file
  if (!found.ChainBroken) {
    const std::string chain = ChainFault(path, head, reader.Size(), found.End, args.Has("--strict"));
    if (!chain.empty()) {
      ++found.Damaged;
      report({"", chain});
    } else {
      pastEnd = std::max<int64_t>(head.FItemNum, 0) - found.End.ItemsFound;  // the walk stops at the count
    }
  }
  bar.Clear();

  if (json) {
    Json errors = Json::array();
    for (const ItemCheck& fault : faults)
      errors.push_back({{"item", fault.Item.empty() ? Json() : Json(JsonText(fault.Item))},
                        {"message", JsonText(fault.Fault)}});
    PrintJson({{"archive", JsonText(path)},
               {"tested", found.Tested},
               {"damaged", found.Damaged},
               {"counts_past_end", pastEnd},
               {"errors", errors},
               {"ok", found.Damaged == 0}});
    return found.Damaged == 0 ? kExitOk : kExitDamaged;
  }
  if (pastEnd > 0)
    Print(path + ": " + std::to_string(pastEnd) + " of the " + std::to_string(head.FItemNum) +
          " header counts found the end of the file (a packing list's blank and comment lines count too)\n");
  Print(path + ": " + std::to_string(found.Tested) + (found.Tested == 1 ? " item" : " items") + " tested, " +
        (found.Damaged == 0 ? std::string("no errors") : std::to_string(found.Damaged) + " damaged") + "\n");
  return found.Damaged == 0 ? kExitOk : kExitDamaged;
}

}  // namespace

const Command kListCommand = {
    {"list",
     "ARCHIVE [GLOB]... [--json]",
     "list the files of an archive",
     "One row per file item: time, size, packed (compressed) size, flag and name. The name is\n"
     "the archived name without \"%AppPath%\", as cat and get take it. GLOB selects items as\n"
     "unpack's names do. With --json: an array of objects with these fields, the archived\n"
     "name as stored and the offsets of the item and of its data block, in UTF-8.",
     1,
     kMany,
     {{"--json", nullptr, nullptr, "print a JSON array"}}},
    RunList};

const Command kCatCommand = {
    {"cat",
     "ARCHIVE NAME [--exact]",
     "write an archived file's bytes to standard output",
     "NAME is an item's whole name as list shows it (\"/\" or \"\\\" between folders; letters\n"
     "in either case, as Windows compares names, though the case as written comes first).\n"
     "When no item has that name, the library's own lookup takes over, with a warning: the\n"
     "last item whose index line (name, time, sizes) contains NAME. --exact refuses that.",
     2,
     2,
     {{"--exact", nullptr, nullptr, "NAME must be an item's whole name"}}},
    RunCat};

const Command kTestCommand = {
    {"test",
     "ARCHIVE [--strict] [--json] [-q] [-v]",
     "decompress every block and check it",
     "Checks each block's length word and zlib's Adler-32 without writing anything, and names\n"
     "every damaged item, and a chain of items cut inside an item. Exit status 1 when anything\n"
     "is damaged. Packing from a list counts its blank and comment lines in the header's item\n"
     "count, so a chain that ends exactly at the end of the file before that count is taken as\n"
     "whole, with one line saying how many counts found the end (counts_past_end in JSON);\n"
     "--strict takes it for an archive cut at an item boundary.",
     1,
     1,
     {{"--strict", nullptr, nullptr, "a chain shorter than the header's count is damage"},
      {"--allow-short", nullptr, nullptr, "accept a chain that ends at the end of the file (the default)"},
      {"--json", nullptr, nullptr, "print the result as a JSON object"},
      {"--quiet", "-q", nullptr, "no progress bar"},
      {"--verbose", "-v", nullptr, "print each sound item too"}}},
    RunTest};

}  // namespace quenby

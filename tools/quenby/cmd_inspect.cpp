// list, cat and test: reading an archive without writing anything.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "archive/format.h"
#include "archive/text.h"
#include "base/error.h"
#include "base/strings.h"
#include "platform/platform.h"
#include "tools/quenby/archive_view.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/common.h"
#include "tools/quenby/progress.h"

namespace quenby {
namespace {

struct ItemRow {
  std::string ArchivedName, Flag;
  qb::TDateTime Time = 0;
  int64_t Size = 0, Compressed = 0, Offset = 0, DataOffset = 0;
};

uint32_t LengthWord(const std::string& bytes) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return v;
}

std::vector<ItemRow> ReadRows(const std::string& path) {
  RequireFile(path);
  qb::ArchiveReader reader(path);
  const qb::TArchiveHead head = OpenArchive(reader, path);
  std::vector<ItemRow> rows;
  qb::WalkItems(reader, head, [&](const qb::ItemRef& item) {
    if (item.Head.FItemType != qb::kItemFile) return;
    const qb::TFileItemInfo info = reader.ReadFileItemInfo(item.Head.FSubSize);
    ItemRow row;
    row.ArchivedName = qb::FieldText(info.Srcfilename, sizeof info.Srcfilename);
    row.Flag = qb::FieldText(info.Flag, sizeof info.Flag);
    row.Time = info.FileTime;
    row.Offset = item.Position;
    row.DataOffset = reader.Position();
    row.Compressed = item.DataLength();
    // The size is the data block's length word; the block itself is not read.
    if (row.Compressed >= 4) row.Size = LengthWord(reader.ReadExact(4));
    rows.push_back(row);
  });
  return rows;
}

std::string Pad(std::string text, size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

void PrintTable(const std::vector<ItemRow>& rows) {
  Print(Pad("TIME", 19, false) + "  " + Pad("SIZE", 10, true) + "  " + Pad("PACKED", 10, true) + "  " +
        Pad("FLAG", 16, false) + "  NAME\n");
  int64_t size = 0, packed = 0;
  for (const ItemRow& row : rows) {
    Print(Pad(TimeText(row.Time), 19, false) + "  " + Pad(std::to_string(row.Size), 10, true) + "  " +
          Pad(std::to_string(row.Compressed), 10, true) + "  " + Pad(row.Flag, 16, false) + "  " +
          IndexName(row.ArchivedName) + "\n");
    size += row.Size;
    packed += row.Compressed;
  }
  Print(std::to_string(rows.size()) + (rows.size() == 1 ? " file, " : " files, ") + std::to_string(size) +
        " bytes, " + std::to_string(packed) + " packed\n");
}

void PrintJson(const std::vector<ItemRow>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const ItemRow& row = rows[i];
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"name\": " + JsonString(IndexName(row.ArchivedName)) +
           ", \"archived_name\": " + JsonString(row.ArchivedName) + ", \"time\": " + JsonString(TimeText(row.Time)) +
           ", \"size\": " + std::to_string(row.Size) + ", \"compressed_size\": " + std::to_string(row.Compressed) +
           ", \"flag\": " + JsonString(row.Flag) + ", \"offset\": " + std::to_string(row.Offset) +
           ", \"data_offset\": " + std::to_string(row.DataOffset) + "}";
  }
  Print(out + (rows.empty() ? "]\n" : "\n]\n"));
}

int RunList(const Args& args) {
  const std::vector<ItemRow> rows = ReadRows(args[0]);
  if (args.Has("--json"))
    PrintJson(rows);
  else
    PrintTable(rows);
  return kExitOk;
}

int RunCat(const Args& args) {
  const std::string& archive = args[0];
  const std::string& name = args[1];
  RequireFile(archive);
  UseAppFolder(FolderOf(archive));
  // ReadArchivedText leaves the text alone when no item matches; the index tells that
  // case apart from an empty item.
  std::string index;
  CheckArchiveResult(qb::GetArchiveIndex(archive, "||", index), archive);
  bool found = false;
  for (const std::string& line : qb::SplitLines(index))
    if (!name.empty() && line.find(name) != std::string::npos) found = true;
  if (!found) throw Failure(archive + ": no item matches '" + name + "'");
  std::string text;
  CheckArchiveResult(qb::ReadArchivedText(archive, name, text), archive);
  qb::os::SetBinaryStdout();
  Print(text);
  return kExitOk;
}

int RunTest(const Args& args) {
  const std::string& path = args[0];
  const bool verbose = args.Has("--verbose");
  RequireFile(path);
  qb::ArchiveReader reader(path);
  qb::TArchiveHead head = OpenArchive(reader, path);
  // The leading items hold blocks too: walk them with the rest.
  head.FItemNum = static_cast<int32_t>(std::min<int64_t>(int64_t{std::max(head.FHeadItemNum, 0)} +
                                                               std::max(head.FItemNum, 0), INT32_MAX));
  head.FHeadItemNum = 0;

  ProgressBar bar(!args.Has("--quiet"), reader.Size());
  int tested = 0, damaged = 0;
  const auto inflate = [&](int64_t length) {
    const int64_t start = reader.Position();
    reader.InflateBlockTo(
        length, [](const char*, size_t) {},
        [&](int32_t percent) { bar.Update(start + length * percent / 100); });
  };
  try {
    qb::WalkItems(reader, head, [&](const qb::ItemRef& item) {
      std::string name = "item at offset " + std::to_string(item.Position);
      try {
        if (item.Head.FItemType == qb::kItemFile) {
          const qb::TFileItemInfo info = reader.ReadFileItemInfo(item.Head.FSubSize);
          name = IndexName(qb::FieldText(info.Srcfilename, sizeof info.Srcfilename));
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
        ++damaged;
        bar.Clear();
        PrintError(name + ": " + e.what());
      }
      bar.Update(item.Position + item.Head.FNextPos);
    });
  } catch (const qb::QbError& e) {
    // The chain of items itself is broken: nothing behind this point can be found.
    ++damaged;
    bar.Clear();
    PrintError(e.what());
  }
  bar.Clear();
  Print(path + ": " + std::to_string(tested) + (tested == 1 ? " item" : " items") + " tested, " +
        (damaged == 0 ? std::string("no errors") : std::to_string(damaged) + " damaged") + "\n");
  return damaged == 0 ? kExitOk : kExitDamaged;
}

}  // namespace

const Command kListCommand = {
    {"list", "ARCHIVE [--json]", "list the files of an archive",
     "One row per file item: time, size, packed (compressed) size, flag and name. The name is\n"
     "the archived name without \"%AppPath%\", as cat and get take it. With --json: an array\n"
     "of objects with these fields, the archived name as stored and the offsets of the item\n"
     "and of its data block.",
     1, 1, {{"--json", nullptr, nullptr, "print a JSON array"}}},
    RunList};

const Command kCatCommand = {
    {"cat", "ARCHIVE NAME", "write an archived file's bytes to standard output",
     "NAME selects the last item whose index line (name, time, sizes) contains NAME, as the\n"
     "library's archived-text lookup does; give enough of the name to be unique.",
     2, 2, {}},
    RunCat};

const Command kTestCommand = {
    {"test", "ARCHIVE [-q] [-v]", "decompress every block and check it",
     "Checks each block's length word and zlib's Adler-32 without writing anything, and names\n"
     "every damaged item. Exit status 1 when anything is damaged.",
     1, 1,
     {{"--quiet", "-q", nullptr, "no progress bar"}, {"--verbose", "-v", nullptr, "print each sound item too"}}},
    RunTest};

}  // namespace quenby

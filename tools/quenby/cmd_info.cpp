// info: an archive's header and pack information.
#include "packager/archive_info.h"
#include "base/strings.h"
#include "tools/quenby/archive_view.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/json_output.h"
#include "tools/quenby/command_support.h"

namespace quenby {
namespace {

// One line of the report. Text and JSON output are both made from the same list of these, so they
// show the same names in the same order.
struct Field {
  std::string Name;
  std::string Text;  // as printed
  bool Number;       // JSON: a number, else a string
};

std::string N(int64_t value) { return std::to_string(value); }

// Builds the whole report in output order. A new field needs only an entry here, with Number set
// only if its text is a valid JSON number.
std::vector<Field> Fields(const std::string& path, const qb::ArchiveInfo& info) {
  const qb::TArchiveHead& h = info.Head;
  // Totals over the file items alone, kept in 64 bits because the sum may pass what 32 bits hold.
  int64_t size = 0, packed = 0;
  for (const qb::ArchiveItem& file : info.Files) {
    size += file.Size;
    packed += file.Compressed;
  }
  std::vector<Field> fields = {
      {"archive", path, false},
      {"size", N(info.Size), true},
      {"ident", qb::FieldText(h.FIdent, sizeof h.FIdent), false},
      {"fixed1", N(h.FFixed1), true},
      {"fixed2", N(h.FFixed2), true},
      {"first_item", N(h.FFirstItemPos), true},
      {"item_count", N(h.FItemNum), true},
      {"leading_items", N(h.FHeadItemNum), true},
      {"pack_time", TimeText(h.FPackTime), false},
      {"pack_time2", TimeText(h.FPackTime2), false},
  };
  // Without pack information these fields are left out rather than shown empty, so a reader of the
  // JSON must expect the keys to be absent.
  if (info.HasPackInfo) {
    const qb::TPackInfo& p = info.PackInfo;
    fields.push_back({"pack_info_offset", N(info.PackInfoOffset), true});
    fields.push_back({"date_type", N(p.DateType), true});
    fields.push_back({"date_time", TimeText(p.DateTime), false});
    fields.push_back({"version", qb::FieldText(p.Version, sizeof p.Version), false});
    fields.push_back({"exe_title", qb::FieldText(p.ExeTitle, sizeof p.ExeTitle), false});
    fields.push_back({"exe_file", qb::FieldText(p.ExeFile, sizeof p.ExeFile), false});
  }
  fields.push_back({"items_found", N(info.ItemsFound), true});
  fields.push_back({"files", N(static_cast<int64_t>(info.Files.size())), true});
  fields.push_back({"files_size", N(size), true});
  fields.push_back({"files_packed", N(packed), true});
  fields.push_back({"chain_end", N(info.ChainEnd), true});
  fields.push_back({"chain", info.ChainShort() ? "short" : "complete", false});
  return fields;
}

int RunInfo(const Args& args) {
  const std::string& path = args[0];
  RequireFile(path);
  qb::ArchiveInfo info;
  CheckArchiveResult(qb::ReadArchiveInfo(path, info), path);
  const std::vector<Field> fields = Fields(path, info);
  if (args.Has("--json")) {
    Json out = Json::object();
    for (const Field& field : fields)
      out[field.Name] = field.Number ? Json(std::stoll(field.Text)) : Json(JsonText(field.Text));
    PrintJson(out);
    return kExitOk;
  }
  for (const Field& field : fields) {
    std::string name = field.Name + ":";
    name.resize(18, ' ');
    Print(name + field.Text + "\n");
  }
  return kExitOk;
}

}  // namespace

const Command kInfoCommand = {
    {"info",
     "ARCHIVE [--json]",
     "show an archive's header and pack information",
     "The header's fields (identifier, item counts, packing times), the pack information\n"
     "(its time, version, title and the path it was written to), the items the chain holds\n"
     "and where it ends: \"short\" when it ends before the header's item count.",
     1,
     1,
     {{"--json", nullptr, nullptr, "print a JSON object"}}},
    RunInfo};

}  // namespace quenby

// Archives whose every block is sound, built by the library's own writer from fuzzed items
// (flags, archived names, file times, contents), so the fuzzer reaches what lies behind
// the zlib layer: names and tokens, flags, times. Each archive is indexed, read back item
// by item and unpacked with safe extraction into a throw-away folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "archive/archive_writer.h"
#include "archive/archived_text.h"
#include "archive/unpack.h"
#include "packager/unpack_options.h"
#include "base/error.h"
#include "base/strings.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string archive = qb::fuzz::Sandbox() + "items.dat";
  {
    qb::ArchiveWriter out(archive);
    const int items = input.ConsumeIntegralInRange<int>(0, 8);
    // The count may claim more items than follow, as blank list lines make it do.
    out.WriteArchiveHead(44, items + input.ConsumeIntegralInRange<int>(0, 2), 1);
    out.WritePackInfoItem(qb::PackInfoText(archive));
    for (int i = 0; i < items; ++i) {
      const std::string flag = input.ConsumeRandomLengthString(20);
      const std::string name = input.ConsumeRandomLengthString(300);
      const double time = input.ConsumeBool() ? input.ConsumeFloatingPoint<double>()
                                              : input.ConsumeFloatingPointInRange<double>(0, 80000);
      out.WriteFileItem(flag, name, time, input.ConsumeRandomLengthString(4096));
    }
    // Closed as the writer goes, without Close's flush to the disk, which would cost more
    // than all the rest.
  }

  std::string index;
  try {
    qb::GetArchiveIndex(archive, "||", index);
  } catch (const qb::ConvertError&) {
    // a file time no calendar can show
  }
  for (const std::string& line : qb::SplitLines(index)) {
    std::string text;
    const std::string name = line.substr(0, line.find("||"));
    try {
      qb::ReadArchivedText(archive, name, text);
    } catch (const qb::ConvertError&) {
    }
  }

  const std::string root = qb::fuzz::Sandbox() + "root/";
  qb::fuzz::EmptyFolder(root);
  qb::UnpackOptions options;
  options.KeepInsideRoot = true;
  options.WinDir = root + "windows";
  options.Register = false;
  options.OnSaveError = [](const std::string&) {};
  try {
    qb::FunGetFiles(archive, root, options);
  } catch (const qb::QbError&) {
    // names refused by safe extraction, paths the system can't make
  }
  return 0;
}

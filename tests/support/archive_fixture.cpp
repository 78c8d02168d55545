#include "support/archive_fixture.h"

#include <gtest/gtest.h>

#include "archive/format.h"
#include "archive/pack.h"
#include "platform/platform.h"

namespace qb::test {

std::string PackList(const TempDir& sources, const std::vector<PackEntry>& entries) {
  std::string list;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Named by index, so entries with equal archived names keep separate sources.
    const std::string source = "src-" + std::to_string(i) + ".bin";
    sources.Write(source, entries[i].Content);
    list += "1 " + entries[i].Flag + " " + (sources / source) + "^" + entries[i].Name + "^\r\n";
  }
  return list;
}

void PackArchive(const TempDir& sources, const std::string& target, const std::vector<PackEntry>& entries) {
  ASSERT_EQ(iZipFileS(PackList(sources, entries), target), 0) << target;
}

StoredArchive ReadStoredArchive(const std::string& bytes) {
  StoredArchive archive;
  if (bytes.size() < kArchiveHeadSize) {
    ADD_FAILURE() << "an archive of " << bytes.size() << " bytes";
    return archive;
  }
  archive.Head = bytes.substr(0, kArchiveHeadSize);
  size_t at = kArchiveHeadSize;
  while (at + kItemHeadSize <= bytes.size()) {
    const TItemHead head = ParseItemHead(bytes.substr(at, kItemHeadSize));
    // A length below the header size could keep the walk from advancing; one past the end would
    // cut the item short.
    if (head.FNextPos < static_cast<int32_t>(kItemHeadSize) ||
        at + static_cast<size_t>(head.FNextPos) > bytes.size()) {
      ADD_FAILURE() << "item at " << at << " claims " << head.FNextPos << " bytes";
      break;
    }
    archive.Items.push_back({static_cast<int64_t>(at), head.FItemType, bytes.substr(at, head.FNextPos)});
    at += static_cast<size_t>(head.FNextPos);
  }
  EXPECT_EQ(at, bytes.size()) << "bytes after the last item";
  return archive;
}

}  // namespace qb::test

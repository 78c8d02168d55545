// Archives for tests, made by the packer from files written in code, and a plain walk over
// an archive's bytes to compare items as stored.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/tempdir.h"

namespace qb::test {

struct PackEntry {
  std::string Name;     // archived name, e.g. "%AppPath%a.txt"
  std::string Content;  // written to a source file of its own
  std::string Flag = "1011000000000011";
};

// Writes each entry's content to a source file in `sources` and returns the packing list,
// one line per entry in order ("1 FLAG SOURCE^NAME^").
std::string PackList(const TempDir& sources, const std::vector<PackEntry>& entries);

// Packs the entries into `target` with iZipFileS; fails the test unless it gives 0.
void PackArchive(const TempDir& sources, const std::string& target, const std::vector<PackEntry>& entries);

// One stored item: its offset, its type and all its bytes (header and blocks).
struct StoredItem {
  int64_t Start = 0;
  uint8_t Type = 0;
  std::string Bytes;
};

// The header (44 bytes) and the items that follow it up to the end of the file.
struct StoredArchive {
  std::string Head;
  std::vector<StoredItem> Items;
};
StoredArchive ReadStoredArchive(const std::string& bytes);

}  // namespace qb::test

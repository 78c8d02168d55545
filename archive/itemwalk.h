// The item walk of the archived-text readers: the header at offset 0 only, the leading
// items skipped, then FItemNum items, each found by its predecessor's FNextPos.
#pragma once
#include <cstdint>

#include "archive/format.h"

namespace qb {

struct TArchiveItem {
  int64_t Start = 0;    // offset of the item's first byte
  TItemHead Head;
  TFileItemInfo Info;   // file items only
  int64_t DataPos = 0;  // file items: right behind the description block
  int64_t DataLen = 0;  // file items: Start + FNextPos - DataPos
};

// Reads the header at offset 0 (a read error when the file is shorter than 44 bytes) and
// moves to the first file item. False when the identifier does not match.
bool OpenItemWalk(ArchiveReader& reader, TArchiveHead& head);

// Reads the item at the current position and moves to the next one; data blocks are
// skipped by seeking, never read. False when no further item can be reached: the end of
// the file (a cut-off header counts as zeros) or an item of another type that points at
// itself. Raises QbError naming the position for an item whose length points backwards.
bool NextItem(ArchiveReader& reader, TArchiveItem& item);

}  // namespace qb

// The archive's compressed block: a little-endian uint32 with the uncompressed length,
// then one zlib stream (level 9, window bits 15, memory level 8, default strategy); an
// empty input is an empty block. Whole blocks in memory; the reader streams data blocks.
#pragma once
#include <string>

#include "archive/format.h"

namespace qb {

// Rewrites `buffer` in place with the compressed block of its content; empty stays empty.
void CompressBlock(std::string& buffer, const ProgressCallback& progress = {});
// Rewrites `buffer` (one compressed block) with exactly the bytes its length word states.
// Raises QbError for a damaged, short or overlong stream. Empty stays empty.
void DecompressBlock(std::string& buffer, const ProgressCallback& progress = {});

}  // namespace qb

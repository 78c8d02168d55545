// CRC-32 at the speed of memory: the standard CRC-32 (reflected polynomial 0xEDB88320)
// computed by folding the message with carry-less multiplication where the processor has
// it, and by zlib's table walk elsewhere. The method is chosen once, on the first call,
// from what the processor reports.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qb {

enum class Crc32Method {
  Table,    // zlib's crc32(): table lookups, a few bytes at a time
  Fold128,  // PCLMULQDQ with SSE4.1: four 16-byte lanes, 64 bytes per step
  Fold256,  // VPCLMULQDQ with AVX2: four 32-byte lanes, 128 bytes per step
};

// The contract of zlib's crc32(): `crc` is the CRC-32 of the bytes before (0 before the
// first byte), the result that of those bytes followed by `size` bytes at `data`. Chained
// calls over the pieces of a buffer give the CRC-32 of the whole buffer. `data` may be
// null when `size` is 0.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

// The fastest method this processor (and system) can run; what Crc32Update uses.
Crc32Method Crc32BestMethod();
// Whether this processor can run `method`; Table always.
bool Crc32MethodAvailable(Crc32Method method);
// Crc32Update with the given method, which must be available. Short inputs take the
// table walk whatever the method.
uint32_t Crc32UpdateWith(Crc32Method method, uint32_t crc, const void* data, size_t size);

}  // namespace qb

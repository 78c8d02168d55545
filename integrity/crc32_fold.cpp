#include "integrity/crc32_fold.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QB_CRC_FOLD 1
#endif

namespace qb {
namespace {

// zlib's table walk; its lengths are 32-bit, so larger buffers go in pieces.
uint32_t TableCrc(uint32_t crc, const unsigned char* p, size_t size) {
  while (size > 0) {
    const size_t piece = std::min<size_t>(size, size_t{1} << 30);
    crc = static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(piece)));
    p += piece;
    size -= piece;
  }
  return crc;
}

#ifdef QB_CRC_FOLD

// A 32-bit host may call in with a stack aligned to 4 bytes only; vector spills need more.
#if defined(__i386__)
#define QB_ALIGN_STACK force_align_arg_pointer,
#else
#define QB_ALIGN_STACK
#endif
#define QB_TARGET_128 __attribute__((QB_ALIGN_STACK target("pclmul,sse4.1")))
#define QB_TARGET_256 __attribute__((QB_ALIGN_STACK target("pclmul,sse4.1,avx2,vpclmulqdq")))
#define QB_INLINE_128 __attribute__((always_inline, target("pclmul,sse4.1"))) inline

// Sixteen message bytes in an xmm register, loaded little-endian, are a polynomial in
// reflected order A = H*x^64 + L (H the low lane). Moved d bits further down the message,
// A leaves the remainder of H*x^(64+d) + L*x^d, which two carry-less products with the
// remainders x^(64+d) mod P and x^d mod P give in 96 bits. The constants are those
// remainders taken one degree lower, as the product of two reflected operands comes out
// one bit up, and stand in the top half of each 64-bit lane (low lane for H, high for L).
constexpr long long Lane(unsigned long long bits) { return static_cast<long long>(bits); }
constexpr long long kBy128Low = Lane(0x65673B4600000000ULL);    // x^191 mod P
constexpr long long kBy128High = Lane(0x9BA54C6F00000000ULL);   // x^127 mod P
constexpr long long kBy512Low = Lane(0x653D982200000000ULL);    // x^575 mod P
constexpr long long kBy512High = Lane(0xCAD38E8F00000000ULL);   // x^511 mod P
constexpr long long kBy1024Low = Lane(0x7D657A1000000000ULL);   // x^1087 mod P
constexpr long long kBy1024High = Lane(0x7406FA9500000000ULL);  // x^1023 mod P

QB_INLINE_128 __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

QB_INLINE_128 __m128i FoldOnto(__m128i acc, __m128i constants, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(acc, constants, 0x00), _mm_clmulepi64_si128(acc, constants, 0x11)),
      next);
}

// Folds the 16-byte blocks left after `acc`, then walks the accumulator, now a 16-byte
// message with the same remainder, from a register of zero (zlib's start value ~0 inverts
// to it), and the tail shorter than a block after it.
QB_INLINE_128 uint32_t FinishFold(__m128i acc, const unsigned char* p, size_t size) {
  const __m128i by128 = _mm_set_epi64x(kBy128High, kBy128Low);
  for (; size >= 16; p += 16, size -= 16) acc = FoldOnto(acc, by128, Load(p));
  unsigned char rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), acc);
  return TableCrc(TableCrc(0xFFFFFFFFu, rest, sizeof rest), p, size);
}

// At least 64 bytes. Four accumulators 64 bytes apart keep the multiplier busy; they are
// folded into one at the end. The register enters as the first four message bytes.
QB_TARGET_128 uint32_t Fold128Crc(uint32_t crc, const unsigned char* p, size_t size) {
  const __m128i by128 = _mm_set_epi64x(kBy128High, kBy128Low);
  const __m128i by512 = _mm_set_epi64x(kBy512High, kBy512Low);
  __m128i a0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i a1 = Load(p + 16);
  __m128i a2 = Load(p + 32);
  __m128i a3 = Load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    a0 = FoldOnto(a0, by512, Load(p));
    a1 = FoldOnto(a1, by512, Load(p + 16));
    a2 = FoldOnto(a2, by512, Load(p + 32));
    a3 = FoldOnto(a3, by512, Load(p + 48));
  }
  return FinishFold(FoldOnto(FoldOnto(FoldOnto(a0, by128, a1), by128, a2), by128, a3), p, size);
}

#define QB_INLINE_256 __attribute__((always_inline, target("pclmul,sse4.1,avx2,vpclmulqdq"))) inline

QB_INLINE_256 __m256i Load256(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

QB_INLINE_256 __m256i FoldOnto256(__m256i acc, __m256i constants, __m256i next) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(acc, constants, 0x00),
                                           _mm256_clmulepi64_epi128(acc, constants, 0x11)),
                          next);
}

// At least 128 bytes. The same folding with two 16-byte blocks in each register, so one
// instruction moves both; at the end the eight blocks are folded into one in message order.
QB_TARGET_256 uint32_t Fold256Crc(uint32_t crc, const unsigned char* p, size_t size) {
  const __m256i by1024 = _mm256_set_epi64x(kBy1024High, kBy1024Low, kBy1024High, kBy1024Low);
  __m256i a0 = _mm256_xor_si256(Load256(p), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(~crc)));
  __m256i a1 = Load256(p + 32);
  __m256i a2 = Load256(p + 64);
  __m256i a3 = Load256(p + 96);
  p += 128;
  size -= 128;
  for (; size >= 128; p += 128, size -= 128) {
    a0 = FoldOnto256(a0, by1024, Load256(p));
    a1 = FoldOnto256(a1, by1024, Load256(p + 32));
    a2 = FoldOnto256(a2, by1024, Load256(p + 64));
    a3 = FoldOnto256(a3, by1024, Load256(p + 96));
  }
  const __m128i by128 = _mm_set_epi64x(kBy128High, kBy128Low);
  __m128i acc = _mm256_castsi256_si128(a0);
  acc = FoldOnto(acc, by128, _mm256_extracti128_si256(a0, 1));
  acc = FoldOnto(acc, by128, _mm256_castsi256_si128(a1));
  acc = FoldOnto(acc, by128, _mm256_extracti128_si256(a1, 1));
  acc = FoldOnto(acc, by128, _mm256_castsi256_si128(a2));
  acc = FoldOnto(acc, by128, _mm256_extracti128_si256(a2, 1));
  acc = FoldOnto(acc, by128, _mm256_castsi256_si128(a3));
  acc = FoldOnto(acc, by128, _mm256_extracti128_si256(a3, 1));
  return FinishFold(acc, p, size);
}

bool ProcessorRuns(Crc32Method method) {
  __builtin_cpu_init();
  const bool fold128 = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  switch (method) {
    case Crc32Method::Table:
      return true;
    case Crc32Method::Fold128:
      return fold128;
    // The avx2 test also asks whether the system saves the wide registers.
    case Crc32Method::Fold256:
      return fold128 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
  }
  return false;
}

#else

bool ProcessorRuns(Crc32Method method) { return method == Crc32Method::Table; }

#endif

Crc32Method BestOnThisProcessor() {
  for (Crc32Method method : {Crc32Method::Fold256, Crc32Method::Fold128})
    if (ProcessorRuns(method)) return method;
  return Crc32Method::Table;
}

}  // namespace

Crc32Method Crc32BestMethod() {
  static const Crc32Method best = BestOnThisProcessor();
  return best;
}

bool Crc32MethodAvailable(Crc32Method method) { return ProcessorRuns(method); }

uint32_t Crc32UpdateWith(Crc32Method method, uint32_t crc, const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
#ifdef QB_CRC_FOLD
  // Below these sizes setting up the lanes costs more than the table walk.
  if (method == Crc32Method::Fold256 && size >= 256) return Fold256Crc(crc, p, size);
  if (method != Crc32Method::Table && size >= 64) return Fold128Crc(crc, p, size);
#endif
  return TableCrc(crc, p, size);
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  return Crc32UpdateWith(Crc32BestMethod(), crc, data, size);
}

}  // namespace qb

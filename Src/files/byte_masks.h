// Bit masks over blocks of 64 bytes, for the scans of the text file readers:
// bit k of a mask is set when byte k of the block is the byte looked for.
// Line ends and separators are then found a block at a time instead of a
// byte at a time. SSE2 where the compiler offers it (every x86-64 compiler
// does), a plain loop elsewhere; both give the same masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MV_BYTE_MASKS_SSE2 1
#endif

// A pass on AVX2 where the processor has it, chosen at run time: GCC and
// Clang on x86-64, on every system.
#include "base/cpu_features.h"
#if MV_BYTE_MASKS_SSE2 && MV_X86_AVX2_DISPATCH
#include <immintrin.h>
#define MV_BYTE_MASKS_AVX2 1
#endif

namespace mv {

constexpr size_t kMaskBlock = 64;

// Masks of one block: CR, LF, NUL and a separator byte (which may equal one
// of the other three).
struct BlockMasks {
  uint64_t cr = 0;
  uint64_t lf = 0;
  uint64_t nul = 0;
  uint64_t separator = 0;
};

inline BlockMasks MaskBlock(const unsigned char* p, unsigned char separator) {
  BlockMasks m;
#if MV_BYTE_MASKS_SSE2
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const __m128i sep = _mm_set1_epi8(static_cast<char>(separator));
  for (unsigned k = 0; k < kMaskBlock / 16; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const unsigned shift = 16 * k;
    m.cr |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << shift;
    m.lf |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << shift;
    m.nul |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << shift;
    m.separator |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sep)))) << shift;
  }
#else
  for (unsigned k = 0; k < kMaskBlock; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    m.cr |= p[k] == '\r' ? bit : 0;
    m.lf |= p[k] == '\n' ? bit : 0;
    m.nul |= p[k] == 0 ? bit : 0;
    m.separator |= p[k] == separator ? bit : 0;
  }
#endif
  return m;
}

// The masks of the `count` bytes at p (count <= 64): a block that would run
// past them is read through a copy, and its bits beyond them are clear.
inline BlockMasks MaskPartialBlock(const unsigned char* p, size_t count, unsigned char separator) {
  if (count == kMaskBlock) return MaskBlock(p, separator);
  unsigned char copy[kMaskBlock] = {};
  std::memcpy(copy, p, count);
  BlockMasks m = MaskBlock(copy, separator);
  const uint64_t valid = count == 0 ? 0 : ~uint64_t{0} >> (kMaskBlock - count);
  m.cr &= valid;
  m.lf &= valid;
  m.nul &= valid;
  m.separator &= valid;
  return m;
}

}  // namespace mv

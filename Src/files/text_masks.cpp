#include "text_masks.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/codepage.h"
#include "base/cpu_features.h"
#include "byte_masks.h"

namespace mv {
namespace {

// First set bit in [from, limit), else limit.
size_t FindSetBefore(const std::vector<uint64_t>& words, size_t from, size_t limit) {
  if (from >= limit) return limit;
  size_t w = from / 64;
  const size_t last = (limit - 1) / 64;
  uint64_t m = words[w] & (~uint64_t{0} << (from % 64));
  while (m == 0 && w < last) m = words[++w];
  if (m == 0) return limit;
  return std::min(limit, w * 64 + static_cast<size_t>(std::countr_zero(m)));
}

#if MV_BYTE_MASKS_AVX2

// MaskText's pass over `blocks` full blocks of 64 bytes at p, 32 bytes a
// vector; as the SSE2 pass, but it stops before the first block that holds
// a NUL byte, which the caller then masks itself (NUL bytes are rare), and
// answers the number of blocks done. Line ends, separators and counts are
// those of the SSE2 pass; with `cut`, the bytes are stored back with zeros
// over their line ends and separators.
__attribute__((target("avx2"))) size_t MaskBlocksAvx2(unsigned char* cut, const unsigned char* p, size_t blocks,
                                                      unsigned char sep, bool separates, uint64_t* ends,
                                                      uint64_t* seps, size_t& crCount, size_t& lfCount) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
  const __m256i sepv = _mm256_set1_epi8(static_cast<char>(separates ? sep : '\r'));
  __m256i crs = zero, lfs = zero;
  // The counts sit in byte lanes, at most 2 a block: they are added up every
  // 120 blocks.
  const auto add = [](__m256i lanes, size_t& count) __attribute__((target("avx2"))) {
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    count += static_cast<size_t>(_mm256_extract_epi64(sums, 0)) + static_cast<size_t>(_mm256_extract_epi64(sums, 1)) +
             static_cast<size_t>(_mm256_extract_epi64(sums, 2)) + static_cast<size_t>(_mm256_extract_epi64(sums, 3));
  };
  size_t b = 0;
  for (unsigned step = 0; b < blocks; ++b) {
    const unsigned char* at = p + 64 * b;
    // Both vectors are loaded before the cut bytes are stored over them.
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v0, zero), _mm256_cmpeq_epi8(v1, zero)))) break;
    const __m256i cr0 = _mm256_cmpeq_epi8(v0, cr), cr1 = _mm256_cmpeq_epi8(v1, cr);
    const __m256i lf0 = _mm256_cmpeq_epi8(v0, lf), lf1 = _mm256_cmpeq_epi8(v1, lf);
    const __m256i end0 = _mm256_or_si256(cr0, lf0), end1 = _mm256_or_si256(cr1, lf1);
    const __m256i sep0 = _mm256_cmpeq_epi8(v0, sepv), sep1 = _mm256_cmpeq_epi8(v1, sepv);
    crs = _mm256_sub_epi8(_mm256_sub_epi8(crs, cr0), cr1);
    lfs = _mm256_sub_epi8(_mm256_sub_epi8(lfs, lf0), lf1);
    ends[b] = uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(end0))) |
              uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(end1))) << 32;
    seps[b] = separates ? uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(sep0))) |
                              uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(sep1))) << 32
                        : 0;
    if (++step == 120) {
      add(crs, crCount);
      add(lfs, lfCount);
      crs = lfs = zero;
      step = 0;
    }
    if (!cut) continue;
    // Line ends and separators become zero bytes.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cut + 64 * b), _mm256_andnot_si256(_mm256_or_si256(end0, sep0), v0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cut + 64 * b + 32),
                        _mm256_andnot_si256(_mm256_or_si256(end1, sep1), v1));
  }
  add(crs, crCount);
  add(lfs, lfCount);
  return b;
}

#endif

}  // namespace

bool MaskTextUsesAvx2() {
#if MV_BYTE_MASKS_AVX2
  return Avx2InUse();
#else
  return false;
#endif
}

void NarrowMaskTextToSse2(bool narrow) { NarrowVectorPassesToSse2(narrow); }

namespace {

// Zeros the bytes of `bits` in the block at `at`.
void CutBytes(unsigned char* at, uint64_t bits) {
  for (; bits != 0; bits &= bits - 1) at[std::countr_zero(bits)] = 0;
}

// Empties the masks for a text of n characters; answers their length in words.
size_t ResetMasks(TextMasks& masks, size_t n) {
  const size_t words = (n + 1 + 63) / 64 + 1;
  masks.length = n;
  masks.ends.assign(words, 0);
  masks.separators.assign(words, 0);
  masks.nuls.clear();
  masks.cr = masks.lf = 0;
  return words;
}

void MaskTextInto(unsigned char* cut, std::string_view text, char separator, TextMasks& masks) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t words = ResetMasks(masks, n);
  const unsigned char sep = static_cast<unsigned char>(separator);
  const bool separates = sep != '\r' && sep != '\n' && sep != 0;
  uint64_t* ends = masks.ends.data();
  uint64_t* seps = masks.separators.data();
  // NUL bytes are rare: their table is made only for a text that holds one.
  const auto noteNuls = [&](size_t word, uint64_t z) {
    if (masks.nuls.empty()) masks.nuls.assign(words, 0);
    masks.nuls[word] |= z;
  };
  size_t i = 0, w = 0;
#if MV_BYTE_MASKS_SSE2
  // The masks and the counts in one pass, a block of 64 bytes a step; the
  // counts in byte lanes for at most 252 steps.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const __m128i sepv = _mm_set1_epi8(static_cast<char>(separates ? sep : '\r'));
  const auto sum = [zero](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  };
  __m128i crs = zero, lfs = zero;
  unsigned steps = 0;
  // One block's masks; returns its NUL mask.
  const auto block = [&](const unsigned char* at, size_t word) {
    uint64_t e = 0, s = 0, z = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr), isLf = _mm_cmpeq_epi8(v, lf);
      const __m128i isEnd = _mm_or_si128(isCr, isLf), isSep = _mm_cmpeq_epi8(v, sepv);
      crs = _mm_sub_epi8(crs, isCr);
      lfs = _mm_sub_epi8(lfs, isLf);
      e |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(isEnd))) << (16 * k);
      s |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(isSep))) << (16 * k);
      z |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * k);
    }
    ends[word] = e;
    seps[word] = separates ? s : 0;
    if (++steps == 63) {
      masks.cr += sum(crs);
      masks.lf += sum(lfs);
      crs = lfs = zero;
      steps = 0;
    }
    return z;
  };
  // The full blocks before the text's zero, then the rest through a copy.
#if MV_BYTE_MASKS_AVX2
  const bool avx2 = MaskTextUsesAvx2();
#endif
  while (i + kMaskBlock <= n) {
#if MV_BYTE_MASKS_AVX2
    if (avx2) {
      const size_t done = MaskBlocksAvx2(cut ? cut + i : nullptr, p + i, (n - i) / kMaskBlock, sep, separates,
                                         ends + w, seps + w, masks.cr, masks.lf);
      i += done * kMaskBlock;
      w += done;
      if (i + kMaskBlock > n) break;
    }
#endif
    // A block with a NUL byte, or every block without AVX2.
    if (const uint64_t z = block(p + i, w)) noteNuls(w, z);
    if (cut) CutBytes(cut + i, ends[w] | seps[w]);
    i += kMaskBlock;
    ++w;
  }
  {
    unsigned char copy[kMaskBlock] = {};
    std::memcpy(copy, p + i, n - i);
    // The copy's zeros from the text's own on are no NUL bytes of the text.
    const uint64_t z = block(copy, w) & ((uint64_t{1} << (n - i)) - 1);
    if (z) noteNuls(w, z);
    if (cut) CutBytes(cut + i, (ends[w] | seps[w]) & ((uint64_t{1} << (n - i)) - 1));
  }
  masks.cr += sum(crs);
  masks.lf += sum(lfs);
#else
  // A block's masks from its bytes, then byte by byte its counts; the block
  // is cut only after both.
  for (; i <= n; i += kMaskBlock, ++w) {
    const size_t count = std::min(kMaskBlock, n + 1 - i);
    const BlockMasks m = MaskPartialBlock(p + i, count, sep);
    ends[w] = m.cr | m.lf;
    seps[w] = separates ? m.separator : 0;
    const uint64_t inText = i + kMaskBlock <= n ? ~uint64_t{0} : (uint64_t{1} << (n - i)) - 1;
    if (const uint64_t z = m.nul & inText) noteNuls(w, z);
    for (size_t k = 0; k < count; ++k) {
      const unsigned char c = p[i + k];
      masks.cr += c == '\r';
      masks.lf += c == '\n';
    }
    if (cut) CutBytes(cut + i, (ends[w] | seps[w]) & inText);
  }
#endif
  ends[n / 64] |= uint64_t{1} << (n % 64);
  masks.hasNul = !masks.nuls.empty();
  if (masks.hasNul) masks.nuls[n / 64] |= uint64_t{1} << (n % 64);
}

}  // namespace

void MaskText(std::string_view text, char separator, TextMasks& masks) { MaskTextInto(nullptr, text, separator, masks); }

void MaskAndCutText(char* text, size_t length, char separator, TextMasks& masks) {
  MaskTextInto(reinterpret_cast<unsigned char*>(text), std::string_view(text, length), separator, masks);
}

void MaskAndCutUnits(char16_t* units, size_t length, char separator, TextMasks& masks) {
  const size_t n = length;
  const size_t words = ResetMasks(masks, n);
  const unsigned char byte = static_cast<unsigned char>(separator);
  const bool separates = byte != '\r' && byte != '\n' && byte != 0;
  const char16_t sep = kCodePageUnits[byte];
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = units[i];
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (c == u'\r' || c == u'\n') {
      ++(c == u'\r' ? masks.cr : masks.lf);
      masks.ends[i / 64] |= bit;
      units[i] = 0;
    } else if (separates && c == sep) {
      masks.separators[i / 64] |= bit;
      units[i] = 0;
    } else if (c == 0) {
      if (masks.nuls.empty()) masks.nuls.assign(words, 0);
      masks.nuls[i / 64] |= bit;
    }
  }
  masks.ends[n / 64] |= uint64_t{1} << (n % 64);
  masks.hasNul = !masks.nuls.empty();
  if (masks.hasNul) masks.nuls[n / 64] |= uint64_t{1} << (n % 64);
}

size_t MaskedLineCursor::CutAtNul(MaskedLine& line, size_t count) const {
  // A NUL byte ends the text early; the separators after it are none.
  line.textEnd = FindSetBefore(masks_.nuls, line.start, line.textEnd);
  while (count > 0 && line.separators[count - 1] >= line.textEnd) --count;
  return count;
}

}  // namespace mv

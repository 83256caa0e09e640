#include "codepage.h"

#include "cpu_features.h"

#if MV_X86_AVX2_DISPATCH
#include <immintrin.h>
#endif

namespace mv {
namespace {

// 0x80..0x9F of Windows-1252; unassigned codes keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char16_t UnitOf(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

constexpr std::array<char16_t, 256> MakeUnitTable() {
  std::array<char16_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = UnitOf(static_cast<unsigned char>(b));
  return t;
}

}  // namespace

// Constant-initialised: ready before any dynamic initialisation runs.
extern constinit const std::array<char16_t, 256> kCodePageUnits = MakeUnitTable();

char16_t CodePageToUnit(unsigned char byte) { return UnitOf(byte); }

std::u16string CodePageToUtf16(std::string_view bytes) {
  std::u16string out;
  out.resize(bytes.size());
  CodePageToUnits(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

namespace {

#if MV_X86_AVX2_DISPATCH

// The units of 0x80..0x9F split into their low and their high bytes.
struct SplitUnits {
  alignas(16) unsigned char low[32];
  alignas(16) unsigned char high[32];
};
constexpr SplitUnits SplitHigh() {
  SplitUnits t{};
  for (unsigned k = 0; k < 32; ++k) {
    t.low[k] = static_cast<unsigned char>(kHigh[k] & 0xFF);
    t.high[k] = static_cast<unsigned char>(kHigh[k] >> 8);
  }
  return t;
}
constexpr SplitUnits kSplitHigh = SplitHigh();

// 16 bytes to 16 units at a time. Bytes 0x80..0x9F take their units from the
// table by a vector lookup: the low and the high bytes of the 32 units are
// two tables of 16 bytes each, chosen by bit 4 of the byte.
__attribute__((target("avx2"))) size_t CodePageToUnitsAvx2(const unsigned char* bytes, size_t count,
                                                            char16_t* units) {
  const __m128i low0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSplitHigh.low));
  const __m128i low1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSplitHigh.low + 16));
  const __m128i high0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSplitHigh.high));
  const __m128i high1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSplitHigh.high + 16));
  const __m128i topBits = _mm_set1_epi8(static_cast<char>(0xE0)), c1 = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i index = _mm_set1_epi8(0x0F), upperHalf = _mm_set1_epi8(0x10);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    __m256i w = _mm256_cvtepu8_epi16(v);
    const __m128i isC1 = _mm_cmpeq_epi8(_mm_and_si128(v, topBits), c1);
    if (_mm_movemask_epi8(isC1)) {
      const __m128i k = _mm_and_si128(v, index);
      const __m128i second = _mm_cmpeq_epi8(_mm_and_si128(v, upperHalf), upperHalf);
      const __m128i lo = _mm_blendv_epi8(_mm_shuffle_epi8(low0, k), _mm_shuffle_epi8(low1, k), second);
      const __m128i hi = _mm_blendv_epi8(_mm_shuffle_epi8(high0, k), _mm_shuffle_epi8(high1, k), second);
      const __m256i mapped = _mm256_or_si256(_mm256_cvtepu8_epi16(lo), _mm256_slli_epi16(_mm256_cvtepu8_epi16(hi), 8));
      w = _mm256_blendv_epi8(w, mapped, _mm256_cvtepi8_epi16(isC1));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(units + i), w);
  }
  return i;
}

#endif

}  // namespace

void CodePageToUnits(const unsigned char* bytes, size_t count, char16_t* units) {
  size_t i = 0;
#if MV_X86_AVX2_DISPATCH
  if (Avx2InUse()) i = CodePageToUnitsAvx2(bytes, count, units);
#endif
  // Blocks of 32 bytes: a block without a byte of 0x80..0x9F is widened as it
  // is; both loops have a fixed count, so the compiler vectorises them.
  constexpr size_t kBlock = 32;
  for (; i + kBlock <= count; i += kBlock) {
    const unsigned char* in = bytes + i;
    char16_t* out = units + i;
    unsigned char high = 0;
    for (size_t k = 0; k < kBlock; ++k) high |= static_cast<unsigned char>((in[k] & 0xE0) == 0x80);
    if (!high) {
      for (size_t k = 0; k < kBlock; ++k) out[k] = in[k];
    } else {
      for (size_t k = 0; k < kBlock; ++k) out[k] = kCodePageUnits[in[k]];
    }
  }
  // Then blocks of 8 the same way: most texts of an item list are shorter
  // than a block of 32 and would go byte by byte through the table.
  constexpr size_t kShortBlock = 8;
  for (; i + kShortBlock <= count; i += kShortBlock) {
    const unsigned char* in = bytes + i;
    char16_t* out = units + i;
    unsigned char high = 0;
    for (size_t k = 0; k < kShortBlock; ++k) high |= static_cast<unsigned char>((in[k] & 0xE0) == 0x80);
    if (!high) {
      for (size_t k = 0; k < kShortBlock; ++k) out[k] = in[k];
    } else {
      for (size_t k = 0; k < kShortBlock; ++k) out[k] = kCodePageUnits[in[k]];
    }
  }
  for (; i < count; ++i) units[i] = kCodePageUnits[bytes[i]];
}

unsigned char UnitToCodePage(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<unsigned char>(unit);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == unit) return static_cast<unsigned char>(0x80 + i);
  return '?';
}

std::string Utf16ToCodePage(std::u16string_view units) {
  std::string out;
  out.resize(units.size());
  for (size_t i = 0; i < units.size(); ++i) out[i] = static_cast<char>(UnitToCodePage(units[i]));
  return out;
}

bool IsCodePageText(std::u16string_view units) {
  for (char16_t unit : units)
    if (CodePageToUnit(UnitToCodePage(unit)) != unit) return false;
  return true;
}

}  // namespace mv

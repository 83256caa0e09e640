#include "text_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/file.h"
#include "byte_masks.h"

namespace mv {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

char* Find(char* from, char* end, char c) {
  void* p = std::memchr(from, c, static_cast<size_t>(end - from));
  return p ? static_cast<char*>(p) : end;
}

}  // namespace

std::optional<TextBuffer> ReadWholeFile(const Location& file) {
  File f(file);
  if (!f.OpenRead()) return std::nullopt;
  uint64_t length = 0;
  if (!f.GetDataLength(length) || length >= SIZE_MAX) return std::nullopt;
  size_t n = static_cast<size_t>(length);
  ByteBlock bytes = AllocateByteBlock(n + 1);
  if (!bytes) return std::nullopt;
  if (n > 0 && !f.Read(bytes.get(), n)) return std::nullopt;
  bytes[n] = '\0';
  f.Close();
  return TextBuffer(std::move(bytes), n);
}

char* NextLine(char* line, const char* end) {
  if (!line) return nullptr;
  char* p = line;
  while (p < end && !IsLineEnd(*p)) ++p;
  if (p >= end) return nullptr;
  while (p < end && IsLineEnd(*p)) *p++ = '\0';
  return p < end ? p : nullptr;
}

size_t CountChar(std::string_view text, char c) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

LineEndCounts CountLineEnds(std::string_view text) {
  LineEndCounts counts;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  // Lines = 1 + the bytes that are no line end but follow one.
  size_t runsFollowed = 0;
  size_t i = 0;
#if MV_BYTE_MASKS_SSE2
  // 16 bytes a step, each count in byte lanes for at most 255 steps.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  __m128i endBefore = zero;
  const auto sum = [zero](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  };
  while (i + 16 <= n) {
    __m128i crs = zero, lfs = zero, runs = zero;
    const size_t stop = std::min(n - n % 16, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr), isLf = _mm_cmpeq_epi8(v, lf);
      const __m128i end = _mm_or_si128(isCr, isLf);
      const __m128i before = _mm_or_si128(_mm_slli_si128(end, 1), _mm_srli_si128(endBefore, 15));
      crs = _mm_sub_epi8(crs, isCr);
      lfs = _mm_sub_epi8(lfs, isLf);
      runs = _mm_sub_epi8(runs, _mm_andnot_si128(end, before));
      endBefore = end;
    }
    counts.cr += sum(crs);
    counts.lf += sum(lfs);
    runsFollowed += sum(runs);
  }
#endif
  bool endBeforeByte = i > 0 && (p[i - 1] == '\r' || p[i - 1] == '\n');
  for (; i < n; ++i) {
    const bool end = p[i] == '\r' || p[i] == '\n';
    counts.cr += p[i] == '\r';
    counts.lf += p[i] == '\n';
    runsFollowed += !end && endBeforeByte;
    endBeforeByte = end;
  }
  counts.lines = 1 + runsFollowed;
  return counts;
}

namespace {

// First position at or after `from` whose bit is set (`set`) or clear; the
// table must hold such a bit.
template <bool set>
size_t FindBit(const std::vector<uint64_t>& words, size_t from) {
  size_t w = from / 64;
  uint64_t m = (set ? words[w] : ~words[w]) & (~uint64_t{0} << (from % 64));
  while (m == 0) m = set ? words[++w] : ~words[++w];
  return w * 64 + static_cast<size_t>(std::countr_zero(m));
}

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

}  // namespace

void MaskText(std::string_view text, char separator, TextMasks& masks) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t words = (n + 1 + 63) / 64 + 1;
  masks.length = n;
  masks.ends.assign(words, 0);
  masks.nuls.assign(words, 0);
  masks.separators.assign(words, 0);
  masks.cr = masks.lf = 0;
  const unsigned char sep = static_cast<unsigned char>(separator);
  const bool separates = sep != '\r' && sep != '\n' && sep != 0;
  uint64_t* ends = masks.ends.data();
  uint64_t* nuls = masks.nuls.data();
  uint64_t* seps = masks.separators.data();
#if MV_BYTE_MASKS_SSE2
  // The masks and the counts in one pass, 16 bytes a step; the counts in
  // byte lanes for at most 252 steps. The text's zero and the zeros after it
  // count as no line end.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const __m128i sepv = _mm_set1_epi8(static_cast<char>(separates ? sep : '\r'));
  const auto sum = [zero](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  };
  __m128i crs = zero, lfs = zero;
  const auto block = [&](const unsigned char* at, size_t w) {
    uint64_t e = 0, z = 0, s = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr), isLf = _mm_cmpeq_epi8(v, lf);
      crs = _mm_sub_epi8(crs, isCr);
      lfs = _mm_sub_epi8(lfs, isLf);
      e |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_or_si128(isCr, isLf)))) << (16 * k);
      z |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * k);
      s |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sepv)))) << (16 * k);
    }
    ends[w] = e;
    nuls[w] = z;
    seps[w] = separates ? s : 0;
    if (w % 63 == 62) {
      masks.cr += sum(crs);
      masks.lf += sum(lfs);
      crs = lfs = zero;
    }
  };
  size_t i = 0, w = 0;
  for (; i + kMaskBlock <= n + 1; i += kMaskBlock, ++w) block(p + i, w);
  if (i <= n) {
    unsigned char copy[kMaskBlock] = {};
    std::memcpy(copy, p + i, n + 1 - i);
    block(copy, w);
    // The copy's zeros after the text's own are no text.
    nuls[w] &= ~uint64_t{0} >> (kMaskBlock - (n + 1 - i));
  }
  masks.cr += sum(crs);
  masks.lf += sum(lfs);
#else
  for (size_t i = 0, w = 0; i <= n; i += kMaskBlock, ++w) {
    const BlockMasks m = MaskPartialBlock(p + i, std::min(kMaskBlock, n + 1 - i), sep);
    ends[w] = m.cr | m.lf;
    nuls[w] = m.nul;
    seps[w] = separates ? m.separator : 0;
  }
  const LineEndCounts counts = CountLineEnds(text);
  masks.cr = counts.cr;
  masks.lf = counts.lf;
#endif
  ends[n / 64] |= uint64_t{1} << (n % 64);
}

bool MaskedLineCursor::Next(MaskedLine& line) {
  if (done_) return false;
  const size_t n = masks_.length;
  const size_t start = next_;
  // The line end (the text's zero at the latest) and a NUL before it.
  const size_t end = FindBit<true>(masks_.ends, start);
  const size_t nul = FindSetBefore(masks_.nuls, start, end);
  line.start = start;
  line.textEnd = std::min(end, nul);
  line.separators.clear();
  if (wanted_ > 0) {
    const std::vector<uint64_t>& seps = masks_.separators;
    size_t w = start / 64;
    uint64_t m = seps[w] & (~uint64_t{0} << (start % 64));
    while (line.separators.size() < wanted_) {
      while (m == 0 && (w + 1) * 64 < line.textEnd) m = seps[++w];
      if (m == 0) break;
      const size_t at = w * 64 + static_cast<size_t>(std::countr_zero(m));
      if (at >= line.textEnd) break;
      line.separators.push_back(at);
      m &= m - 1;
    }
  }
  // The run of line ends: the next line starts after it, unless the text ends first.
  const size_t after = end < n ? FindBit<false>(masks_.ends, end) : n;
  if (after >= n)
    done_ = true;
  else
    next_ = after;
  return true;
}

LineCursor::LineCursor(char* begin, char* end)
    : pos_(begin), end_(end), nextCR_(Find(begin, end, '\r')), nextLF_(Find(begin, end, '\n')) {}

char* LineCursor::FindLineEnd(char* from) {
  // Positions only move forward, so a cached hit at or after `from` is still
  // the first one after it.
  if (nextCR_ < from) nextCR_ = Find(from, end_, '\r');
  if (nextLF_ < from) nextLF_ = Find(from, end_, '\n');
  return std::min(nextCR_, nextLF_);
}

bool LineCursor::Next(std::string_view& text) {
  if (!pos_) return false;
  char* start = pos_;
  char* lineEnd = FindLineEnd(start);
  char* p = lineEnd;
  while (p < end_ && IsLineEnd(*p)) *p++ = '\0';
  pos_ = p < end_ ? p : nullptr;
  size_t length = static_cast<size_t>(lineEnd - start);
  if (const void* nul = std::memchr(start, '\0', length)) length = static_cast<size_t>(static_cast<const char*>(nul) - start);
  text = std::string_view(start, length);
  return true;
}

}  // namespace mv

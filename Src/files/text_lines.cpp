/*
 * Cuts a text buffer into lines in place, and counts those lines without changing the text.
 * NextLine scans byte by byte from a given line, while LineCursor remembers the next CR and LF and
 * so can only move forward. Both overwrite a whole run of line ends with zeros, so CountLineEnds
 * has to see the text before it is cut.
 */
#include "text_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "base/codepage.h"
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

char* NextLine(char* line, const char* end) {
  if (!line) return nullptr;
  char* p = line;
  while (p < end && !IsLineEnd(*p)) ++p;
  if (p >= end) return nullptr;
  while (p < end && IsLineEnd(*p)) *p++ = '\0';
  return p < end ? p : nullptr;
}

size_t CountChar(std::string_view text, char c) { return static_cast<size_t>(std::count(text.begin(), text.end(), c)); }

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
    // A lane grows by at most 1 a step and would wrap at 256, hence 255 steps a round. 5000 bytes
    // go as 4080, then 912, and the last 8 are left to the byte loop.
    const size_t stop = std::min(n - n % 16, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr), isLf = _mm_cmpeq_epi8(v, lf);
      const __m128i end = _mm_or_si128(isCr, isLf);
      // Marks the bytes that directly follow a line end. The last lane of the previous step is
      // carried into the first, so a run split between two steps still counts once.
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
  // "a\r\n\r\nb\n" gives 2: only b follows a line end, and nothing follows the last LF.
  counts.lines = 1 + runsFollowed;
  return counts;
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
  // pos_ is already set from the real line end, so a NUL shortens this text without moving the
  // start of the next line.
  if (const void* nul = std::memchr(start, '\0', length))
    length = static_cast<size_t>(static_cast<const char*>(nul) - start);
  text = std::string_view(start, length);
  return true;
}

}  // namespace mv

// Line ends, NUL bytes and separators of a text as bit masks, made in one
// vector pass over its bytes, and the lines of a masked text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mv {

// One bit a byte (bit k of word w for byte 64w + k) for the line ends, NUL
// bytes and separators of a text, with its CR and LF counts: made in one pass
// over the bytes, into tables that are reused from text to text.
struct TextMasks {
  std::vector<uint64_t> ends;        // CR and LF, and the terminating zero
  std::vector<uint64_t> separators;  // the separator, unless it is CR, LF or NUL
  bool hasNul = false;               // a NUL byte before the terminating zero
  std::vector<uint64_t> nuls;        // NUL bytes, and the terminating zero; only with hasNul
  size_t cr = 0;
  size_t lf = 0;
  size_t length = 0;
};
// `text` must be followed by a zero byte, which the masks include; the
// tables hold a zero word after it.
void MaskText(std::string_view text, char separator, TextMasks& masks);
// The masks of the `length` bytes at `text` (followed by a zero byte), as
// MaskText makes them, in a pass that also writes a zero byte over each line
// end and separator, so that the text of every field and line is followed by
// a zero byte.
void MaskAndCutText(char* text, size_t length, char separator, TextMasks& masks);
// The same for `length` UTF-16 units (followed by a zero unit), one bit a
// unit: the separator is the unit of the separator byte in the host's code,
// and zero units are written over line ends and separators.
void MaskAndCutUnits(char16_t* units, size_t length, char separator, TextMasks& masks);

// MaskText runs on the widest vectors the processor offers: AVX2 where this
// build and the processor have it, else SSE2 (every x86-64), else a plain
// loop. Tests narrow it to SSE2 to compare the two; true when a wider pass
// exists and is in use.
bool MaskTextUsesAvx2();
void NarrowMaskTextToSse2(bool narrow);

// One line of a text: its text runs from `start` to `textEnd` (its line end,
// or the first NUL byte inside it); separators[0 .. separatorCount) are the
// positions of the first separators inside the text, as many as were asked
// for at most.
struct MaskedLine {
  size_t start = 0;
  size_t textEnd = 0;
  std::vector<size_t> separators;
  size_t separatorCount = 0;
};

// Steps through the lines of a masked text by LineCursor's rules, answering
// positions instead of texts and leaving the bytes alone.
class MaskedLineCursor {
 public:
  MaskedLineCursor(const TextMasks& masks, size_t separatorsWanted) : masks_(masks), wanted_(separatorsWanted) {}
  // The next line; false when there is none.
  bool Next(MaskedLine& line) {
    if (done_) return false;
    const size_t n = masks_.length;
    const size_t start = next_;
    const uint64_t* ends = masks_.ends.data();
    const uint64_t* seps = masks_.separators.data();
    const size_t wanted = wanted_;
    if (line.separators.size() < wanted) line.separators.resize(wanted);
    size_t* out = line.separators.data();
    size_t count = 0;
    // The separators up to the line end (the text's zero at the latest), word by word.
    size_t w = start / 64;
    const uint64_t from = ~uint64_t{0} << (start % 64);
    uint64_t e = ends[w] & from, s = seps[w] & from;
    while (e == 0) {
      for (; s != 0 && count < wanted; s &= s - 1) out[count++] = w * 64 + static_cast<size_t>(std::countr_zero(s));
      ++w;
      e = ends[w];
      s = seps[w];
    }
    for (s &= (e & (0 - e)) - 1; s != 0 && count < wanted; s &= s - 1)
      out[count++] = w * 64 + static_cast<size_t>(std::countr_zero(s));
    const size_t end = w * 64 + static_cast<size_t>(std::countr_zero(e));
    line.start = start;
    line.textEnd = end;
    if (masks_.hasNul) count = CutAtNul(line, count);
    line.separatorCount = count;
    // The run of line ends: the next line starts after it, unless the text ends first.
    if (end >= n) {
      done_ = true;
      return true;
    }
    size_t v = end / 64;
    uint64_t notEnd = ~ends[v] & (~uint64_t{0} << (end % 64));
    while (notEnd == 0) notEnd = ~ends[++v];
    next_ = v * 64 + static_cast<size_t>(std::countr_zero(notEnd));
    done_ = next_ >= n;
    return true;
  }

 private:
  // Cuts the line's text at its first NUL byte; answers the separators left.
  size_t CutAtNul(MaskedLine& line, size_t count) const;

  const TextMasks& masks_;
  size_t wanted_;
  size_t next_ = 0;
  bool done_ = false;
};

}  // namespace mv

// Whole-file reading and line stepping for the 8-bit text files.
//
// A file is read whole into one buffer with a zero byte after its last byte,
// and cut into lines in place. The buffer keeps the file's real length, so a
// NUL byte inside the file does not end the text: it ends only the text of
// the line it stands in (the rest of that line is ignored), and the lines
// after it are read as usual.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/location.h"
#include "base/memory_blocks.h"

namespace mv {

// The bytes of a file plus one terminating zero; owns them.
class TextBuffer {
 public:
  TextBuffer(ByteBlock bytes, size_t length) : bytes_(std::move(bytes)), begin_(bytes_.get()), length_(length) {}
  char* Begin() { return begin_; }
  // The terminating zero.
  char* End() { return begin_ + length_; }
  size_t Length() const { return length_; }
  std::string_view View() const { return std::string_view(begin_, length_); }
  // Hands the ownership of the bytes (Length() + 1 of them, the zero included)
  // to the caller; Begin(), End() and View() still show them, for as long as
  // the new owner keeps them.
  ByteBlock Release() { return std::move(bytes_); }

 private:
  ByteBlock bytes_;
  char* begin_;
  size_t length_;
};

// The whole file; empty when it cannot be opened or read (an empty file gives
// a buffer of length 0). Throws std::bad_alloc when memory for it runs out:
// a sound file is never taken for an unreadable one.
// `heldOpen`, when given, tells of a file that could not be opened whether
// another program holds it open (File::HeldOpenByAnother).
std::optional<TextBuffer> ReadWholeFile(const Location& file, bool* heldOpen = nullptr);

// `line` is the start of the current line in a buffer that ends with a zero
// byte at `end`. Overwrites the line end (the first CR or LF, and every CR or
// LF directly after it) with zeros and answers the start of the next line;
// null when the text ends first. Blank lines are therefore never lines, and a
// trailing line end yields no empty last line. Also null for a null `line`.
char* NextLine(char* line, const char* end);

// Occurrences of c in the text.
size_t CountChar(std::string_view text, char c);

// The CR and LF bytes of a text, and the number of its lines: the lines
// NextLine (or LineCursor) yields from the start of the text.
struct LineEndCounts {
  size_t cr = 0;
  size_t lf = 0;
  size_t lines = 0;
};
LineEndCounts CountLineEnds(std::string_view text);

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
// tables hold a zero word after it. With `units`, the same pass also stores
// the text's UTF-16 units there (one a byte in the host's default character
// code, the zero's included), a zero unit for each line end and separator,
// so that the text of every field and line is followed by a zero unit:
// units[0 .. size] may lie over the text's bytes when the text starts at
// least size + 1 bytes after `units` (each unit is then stored after the
// bytes it lies over were read).
void MaskText(std::string_view text, char separator, TextMasks& masks, char16_t* units = nullptr);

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

// Steps through the lines of a buffer with NextLine's rules: the first line
// starts at the buffer's start (so an empty buffer, or one that starts with a
// line end, has an empty first line), every further line is what NextLine
// answers. A line's text runs to its line end or to a NUL byte inside it,
// whichever comes first.
class LineCursor {
 public:
  LineCursor(char* begin, char* end);
  explicit LineCursor(TextBuffer& buffer) : LineCursor(buffer.Begin(), buffer.End()) {}

  // The current line's text, then moves to the next line (its line end is
  // zeroed in place); false when there is no current line.
  bool Next(std::string_view& text);

 private:
  char* FindLineEnd(char* from);

  char* pos_;
  char* end_;
  // Next CR and LF at or after the last search (end_ when none); searching
  // for each separately keeps the scan at memchr speed in every line-end style.
  char* nextCR_;
  char* nextLF_;
};

}  // namespace mv

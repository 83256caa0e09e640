// Whole-file reading and line stepping for the 8-bit text files.
//
// A file is read whole into one buffer with a zero byte after its last byte,
// and cut into lines in place. The buffer keeps the file's real length, so a
// NUL byte inside the file does not end the text: it ends only the text of
// the line it stands in (the rest of that line is ignored), and the lines
// after it are read as usual.
#pragma once

#include <cstddef>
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
  TextBuffer(ByteBlock bytes, size_t length)
      : bytes_(std::move(bytes)), begin_(bytes_.get()), length_(length) {}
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
// a buffer of length 0).
std::optional<TextBuffer> ReadWholeFile(const Location& file);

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
  std::vector<uint64_t> nuls;        // NUL bytes, and the terminating zero
  std::vector<uint64_t> separators;  // the separator, unless it is CR, LF or NUL
  size_t cr = 0;
  size_t lf = 0;
  size_t length = 0;
};
// `text` must be followed by a zero byte, which the masks include; the
// tables hold a zero word after it.
void MaskText(std::string_view text, char separator, TextMasks& masks);

// One line of a text: its text runs from `start` to `textEnd` (its line end,
// or the first NUL byte inside it); `separators` holds the positions of the
// first separators inside the text, as many as were asked for.
struct MaskedLine {
  size_t start = 0;
  size_t textEnd = 0;
  std::vector<size_t> separators;
};

// Steps through the lines of a masked text by LineCursor's rules, answering
// positions instead of texts and leaving the bytes alone.
class MaskedLineCursor {
 public:
  MaskedLineCursor(const TextMasks& masks, size_t separatorsWanted)
      : masks_(masks), wanted_(separatorsWanted) {}
  bool Next(MaskedLine& line);

 private:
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

// Line stepping for the 8-bit text files.
//
// A file is read whole into one buffer with a zero byte after its last byte,
// and cut into lines in place. The buffer keeps the file's real length, so a
// NUL byte inside the file does not end the text: it ends only the text of
// the line it stands in (the rest of that line is ignored), and the lines
// after it are read as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "whole_file.h"

namespace mv {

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

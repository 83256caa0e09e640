// CSV text as spreadsheet programs in German settings open it with a double
// click: UTF-8 with a byte order mark, ';' between fields, CR LF after each
// line, a field quoted when it holds ';', '"', CR or LF, a '"' inside doubled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/location.h"
#include "base/uni_string.h"

namespace mv {

class CsvText {
 public:
  CsvText();
  // One field of the current line; fields are separated as they are added.
  void Field(std::string_view utf8);
  void Field(const UniString& text);
  // A field written in place: its UTF-8 bytes are appended to the text that
  // OpenField answers, then CloseField quotes them as Field would (a writer
  // that knows they hold none of the marks may leave it out).
  std::string& OpenField() {
    if (lineStarted_) bytes_ += ';';
    lineStarted_ = true;
    fieldStart_ = bytes_.size();
    return bytes_;
  }
  void CloseField();
  // Room for `bytes` more bytes of text.
  void Reserve(size_t bytes) { bytes_.reserve(bytes_.size() + bytes); }
  // Ends the current line (also an empty one).
  void EndLine();
  // The whole text so far, byte order mark first.
  const std::string& Bytes() const { return bytes_; }
  // Lines ended so far.
  size_t Lines() const { return lines_; }

 private:
  std::string bytes_;
  size_t lines_ = 0;
  size_t fieldStart_ = 0;
  bool lineStarted_ = false;
};

// Writes `csv` to `file`, replacing it whole; false, with the old file as it
// was, on any failure.
[[nodiscard]] bool WriteCsvFile(const Location& file, const CsvText& csv);

}  // namespace mv

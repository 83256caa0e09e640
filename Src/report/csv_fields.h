// Texts into CSV fields without a string of their own each: the report writes
// hundreds of thousands of fields.
#pragma once

#include <string>

#include "base/uni_string.h"
#include "files/csv_text.h"

namespace mv {

// Appends the UTF-8 form of `text` to `out`; an 8-bit slice is read through
// the code page table without widening its storage.
void AppendUtf8(std::string& out, const UniString& text);

class CsvFields {
 public:
  explicit CsvFields(CsvText& csv) : csv_(csv) {}
  void Field(const UniString& text) {
    buffer_.clear();
    AppendUtf8(buffer_, text);
    csv_.Field(buffer_);
  }
  void Empty(int count) {
    for (int i = 0; i < count; ++i) csv_.Field(std::string_view());
  }
  void EndLine() { csv_.EndLine(); }

 private:
  CsvText& csv_;
  std::string buffer_;
};

}  // namespace mv

// Texts into CSV fields without a string of their own each: the report writes
// hundreds of thousands of fields.
#pragma once

#include <string>

#include "base/uni_string.h"
#include "files/csv_text.h"

namespace mv {

// Appends the UTF-8 form of `text` to `out`; an 8-bit slice is read through
// the code page table without widening its storage. Answers whether the text
// holds a mark a CSV field is quoted for (';', '"', CR, LF).
bool AppendUtf8(std::string& out, const UniString& text);

class CsvFields {
 public:
  explicit CsvFields(CsvText& csv) : csv_(csv) {}
  void Field(std::string_view utf8) { csv_.Field(utf8); }
  void Field(const UniString& text) {
    if (AppendUtf8(csv_.OpenField(), text)) csv_.CloseField();
  }
  // `value` with two decimals and the language's decimal mark `mark` for
  // the point.
  void Number(double value, char16_t mark);
  void Empty(int count) {
    for (int i = 0; i < count; ++i) csv_.Field(std::string_view());
  }
  void EndLine() { csv_.EndLine(); }

 private:
  CsvText& csv_;
};

}  // namespace mv

#include "files/csv_text.h"

#include "base/file.h"

namespace mv {

CsvText::CsvText() : bytes_("\xEF\xBB\xBF") {}

void CsvText::Field(std::string_view utf8) {
  if (lineStarted_) bytes_ += ';';
  lineStarted_ = true;
  // One pass over the bytes: find_first_of would search the four marks once
  // for every byte.
  bool plain = true;
  for (char c : utf8) plain &= c != ';' && c != '"' && c != '\r' && c != '\n';
  if (plain) {
    bytes_ += utf8;
    return;
  }
  bytes_ += '"';
  for (char c : utf8) {
    if (c == '"') bytes_ += '"';
    bytes_ += c;
  }
  bytes_ += '"';
}

void CsvText::Field(const UniString& text) { Field(text.ToUtf8()); }

void CsvText::EndLine() {
  bytes_ += "\r\n";
  ++lines_;
  lineStarted_ = false;
}

bool WriteCsvFile(const Location& file, const CsvText& csv) { return File::ReplaceWhole(file, csv.Bytes()); }

}  // namespace mv

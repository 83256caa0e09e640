/*
 * Collects all lines in one buffer, where lineStarted_ decides whether a ';' goes before the next
 * field and EndLine clears it. Field adds a finished text; OpenField and CloseField bracket one
 * written in place, with fieldStart_ marking where it begins.
 */
#include "files/csv_text.h"

#include "base/file.h"

namespace mv {

CsvText::CsvText() : bytes_("\xEF\xBB\xBF") {}

namespace {

// One pass over the bytes: find_first_of would search the four marks once
// for every byte.
bool IsPlain(std::string_view utf8) {
  bool plain = true;
  for (char c : utf8) plain &= c != ';' && c != '"' && c != '\r' && c != '\n';
  return plain;
}

void AppendQuoted(std::string& bytes, std::string_view utf8) {
  bytes += '"';
  for (char c : utf8) {
    // The text a"b comes out as "a""b".
    if (c == '"') bytes += '"';
    bytes += c;
  }
  bytes += '"';
}

}  // namespace

void CsvText::Field(std::string_view utf8) {
  if (lineStarted_) bytes_ += ';';
  lineStarted_ = true;
  if (IsPlain(utf8))
    bytes_ += utf8;
  else
    AppendQuoted(bytes_, utf8);
}

void CsvText::CloseField() {
  const std::string_view field = std::string_view(bytes_).substr(fieldStart_);
  if (IsPlain(field)) return;
  // The view points into bytes_, which is cut and refilled below, so the field is copied first.
  const std::string text(field);
  bytes_.resize(fieldStart_);
  AppendQuoted(bytes_, text);
}

void CsvText::Field(const UniString& text) { Field(text.ToUtf8()); }

void CsvText::EndLine() {
  bytes_ += "\r\n";
  ++lines_;
  lineStarted_ = false;
}

bool WriteCsvFile(const Location& file, const CsvText& csv) { return File::ReplaceWhole(file, csv.Bytes()); }

}  // namespace mv

#include "definition_file_reading.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "text_lines.h"
#include "whole_file.h"

namespace mv {
namespace {

// The texts a complete line needs and their columns, in the order the
// columns are given to them.
struct Needed {
  std::pair<DefFileText, int16_t> texts[5];
  int count = 0;
};

Needed NeededColumns(const AVADefFileRec& def) {
  Needed needed;
  if (def.hasKeyColumn) needed.texts[needed.count++] = {DefFileText::kKey, def.keyColumn};
  needed.texts[needed.count++] = {DefFileText::kText1, def.text1Column};
  needed.texts[needed.count++] = {DefFileText::kText2, def.text2Column};
  needed.texts[needed.count++] = {DefFileText::kFactor, def.factorColumn};
  needed.texts[needed.count++] = {DefFileText::kText3, def.text3Column};
  return needed;
}

}  // namespace

DefFileReading CheckColumnSettings(const AVADefFileRec& def) {
  DefFileReading reading;
  reading.outcome = DefFileOutcome::kItems;
  const Needed needed = NeededColumns(def);
  for (int k = 0; k < needed.count; ++k) {
    const auto [text, column] = needed.texts[k];
    reading.text = text;
    reading.column = column;
    if (column < 1) {
      reading.outcome = DefFileOutcome::kColumnNotSet;
      return reading;
    }
    for (int earlier = 0; earlier < k; ++earlier) {
      if (needed.texts[earlier].second != column) continue;
      reading.outcome = DefFileOutcome::kColumnShared;
      reading.otherText = needed.texts[earlier].first;
      return reading;
    }
  }
  return reading;
}

DefFileReading ExplainNoCompleteLine(const AVADefFileRec& def) {
  DefFileReading reading = CheckColumnSettings(def);
  if (reading.outcome != DefFileOutcome::kItems) return reading;
  std::optional<TextBuffer> buffer;
  try {
    buffer = ReadWholeFile(def.fileLocation);
  } catch (const std::bad_alloc&) {
    // No memory for a second look: what is known is true all the same.
    reading.outcome = DefFileOutcome::kNoCompleteLine;
    return reading;
  }
  if (!buffer) {
    reading.outcome = DefFileOutcome::kCannotOpen;
    return reading;
  }
  // The lines the reader takes: after the skipped ones, while the line
  // number is below 1 + the larger count of CR and LF less those skipped at
  // the end.
  const LineEndCounts ends = CountLineEnds(buffer->View());
  const int64_t limit = 1 + static_cast<int64_t>(std::max(ends.cr, ends.lf)) - def.skipLinesAtEnd;
  const char separator = def.tabSeparated ? '\t' : def.separator;
  LineCursor lines(*buffer);
  std::string_view line;
  int64_t i = 0;
  for (int k = 0; k < def.skipLinesAtStart && lines.Next(line); ++k) ++i;
  size_t linesTaken = 0;
  size_t fields = 0;
  while (i < limit && lines.Next(line)) {
    ++i;
    // Only a file that is empty or starts with a line end has an empty line.
    if (line.empty()) continue;
    ++linesTaken;
    fields = std::max(fields, 1 + CountChar(line, separator));
  }
  reading.fields = fields;
  if (linesTaken == 0) {
    reading.outcome = DefFileOutcome::kNoLines;
    return reading;
  }
  // The text whose column lies furthest out; the first of equal ones.
  const Needed needed = NeededColumns(def);
  reading.column = 0;
  for (int k = 0; k < needed.count; ++k) {
    if (needed.texts[k].second > reading.column) {
      reading.text = needed.texts[k].first;
      reading.column = needed.texts[k].second;
    }
  }
  if (static_cast<size_t>(reading.column) <= fields)
    reading.outcome = DefFileOutcome::kNoCompleteLine;
  else if (fields == 1)
    reading.outcome = DefFileOutcome::kSeparatorNotFound;
  else
    reading.outcome = DefFileOutcome::kColumnBeyond;
  return reading;
}

}  // namespace mv

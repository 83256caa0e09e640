// Why a definition file gave no item: its column settings, or what its lines
// hold between the lines skipped.
#pragma once

#include "model/records.h"

namespace mv {

// A fault of the column settings alone, whatever the file holds: a text's
// column below 1, or a column an earlier text takes (a column fills only the
// first text that names it, so the later one stays empty in every line).
// Outcome kItems when the settings can make complete lines.
DefFileReading CheckColumnSettings(const AVADefFileRec& def);

// Reads the file again and tells why it holds no complete line: no line left
// between the skipped ones, the separator in no line, a column beyond the
// fields of every line, or else no line with a text in each column.
// kCannotOpen when it cannot be read now, kNoCompleteLine when memory for
// the second look runs short.
DefFileReading ExplainNoCompleteLine(const AVADefFileRec& def);

}  // namespace mv

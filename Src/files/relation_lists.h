// The relation list files of both sides: reading and writing.
//
// Line 1 is the name of a list-data set of the host; every further line holds
// four fields split at the first three ';' (the fourth runs to the line end):
//   AVA:  objectName;quantity field number;item display text;definition file name
//   cost: objectName;cost entry;quantity field number;factor
// Lines end with CR LF on writing; any run of CR and LF ends a line on reading.
// Bad lines are skipped one by one: too few fields, a number that does not
// convert, a quantity field number no row has, a factor that is not a finite
// number, or an object name that IsUsableObjectName refuses. Object names
// equal but for letter case are one name (SameObjectName), spelt as read first.
#pragma once

#include <cstdint>

#include "base/location.h"
#include "base/uni_string.h"

namespace mv {

// Clears avaLinks.relations and avaLinks.unmatchedLines and reads the list.
// false when the file cannot be read, or its set is not found
// (avaLinks.listDataSet then becomes 1). When `unmatched` is given and the
// file was read, it tells whether the last line that named an existing
// quantity field found no item of that display text in that file. Of several
// items of a file with the same display text, the last one is linked. A line
// that finds no item is kept as it was read in avaLinks.unmatchedLines.
bool ReadAVARelationList(const Location& file, bool* unmatched = nullptr);

// Matches the kept lines of avaLinks.unmatchedLines against the items again
// (after the definition files were read): a line that finds its item becomes
// a relation, the others stay kept. true when every line found its item.
bool MatchUnmatchedAVALines();

// Turns every AVA relation into the line a save writes for it and keeps it
// in avaLinks.unmatchedLines, before the kept lines; avaLinks.relations is
// left empty. Relations name their item by its position among the items of
// its file, so before the definition files are read again, after which
// MatchUnmatchedAVALines finds each link's item among the new items. false,
// with the tables as they were, when memory runs out.
bool KeepAVARelationsAsLines();

// Clears costLinks.relations and reads the list; false as above
// (costLinks.listDataSet then becomes 1).
bool ReadCostRelationList(const Location& file);

// Write the side's relations after the name of list-data set `listDataSet`;
// false, with the file untouched, when the host cannot return the set or the
// file cannot be replaced whole (see WriteTextFile). Relations whose quantity
// field row does not exist are left out. The AVA list ends with the kept
// lines of avaLinks.unmatchedLines, unchanged.
[[nodiscard]] bool WriteAVARelationList(const Location& file, int32_t listDataSet);
[[nodiscard]] bool WriteCostRelationList(const Location& file, int32_t listDataSet);

}  // namespace mv

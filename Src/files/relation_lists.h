// The relation list files of both sides: reading and writing.
//
// Line 1 is the name of a list-data set of the host; every further line holds
// four fields split at the first three ';' (the fourth runs to the line end):
//   AVA:  objectName;quantity field number;item display text;definition file name
//   cost: objectName;cost entry;quantity field number;factor
// Lines end with CR LF on writing; any run of CR and LF ends a line on reading.
// Bad lines are skipped one by one: too few fields, a number that does not
// convert, a quantity field number no row has, or a factor that is not a
// finite number. A line whose object name IsUsableObjectName refuses is no
// relation but is kept and written back unchanged. Object names equal but for
// letter case are one name (SameObjectName), spelt as read first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/location.h"
#include "base/uni_string.h"
#include "model/records.h"

namespace mv {

// A reader that got the file's bytes makes them the side's baseline
// (avaLinks.listBaseline, costLinks.listBaseline), also when their set is not
// found; one that finds no file leaves the side without a baseline. A
// successful write makes the bytes written the baseline.

// What a reading of a relation list gives: whether it was read, and why not.
struct [[nodiscard]] ListRead {
  ListReadFailure failure = ListReadFailure::kNone;
  explicit operator bool() const { return failure == ListReadFailure::kNone; }
};

// Reads the list into avaLinks: its relations, its kept lines (lines that
// find no item) and lines whose object name the name rule refuses, and its
// set. A list that is not read leaves all of these as they were. When
// `unmatched` is given and the file was read, it tells whether the last line
// that named an existing quantity field found no item of that display text in
// that file. Of several items of a file with the same display text, the last
// one is linked. A line that finds no item is kept as it was read in
// avaLinks.unmatchedLines.
ListRead ReadAVARelationList(const Location& file, bool* unmatched = nullptr);

// Matches the kept lines of avaLinks.unmatchedLines against the items again
// (after the definition files were read): a line that finds its item becomes
// a relation, the others stay kept. true when every line found its item.
bool MatchUnmatchedAVALines();

// Turns every AVA relation into the line a save writes for it and keeps it
// in avaLinks.unmatchedLines, before the kept lines; avaLinks.relations is
// left with the relations that have no line (their quantity field is no row). Relations name their item by its position among the items of
// its file, so before the definition files are read again, after which
// MatchUnmatchedAVALines finds each link's item among the new items. false,
// with the tables as they were, when memory runs out.
bool KeepAVARelationsAsLines();

// The kept lines of avaLinks.unmatchedLines that name `oldName` follow the
// name: they take `newName`, or go when `newName` is empty (the name was
// deleted).
void MoveKeptAVALines(const UniString& oldName, const UniString& newName);

// Reads the list into costLinks (relations, lines of refused names, set);
// one that is not read leaves them as they were.
ListRead ReadCostRelationList(const Location& file);

// Write the side's relations after the name of list-data set `listDataSet`;
// false, with the file untouched, when the host cannot return the set or the
// file cannot be replaced whole (see WriteTextFile). Relations whose quantity
// field row does not exist are left out. The AVA list ends with the kept
// lines of avaLinks.unmatchedLines, unchanged; both lists end with the side's
// lines of refused names, unchanged.
[[nodiscard]] bool WriteAVARelationList(const Location& file, int32_t listDataSet);
[[nodiscard]] bool WriteCostRelationList(const Location& file, int32_t listDataSet);

// The two steps of those writes apart, for a save that looks at the bytes
// before it writes them: the bytes the side's list is written as (false when
// the host cannot return the set or memory runs out), and the file replaced
// whole with them, which makes them the side's baseline (false, with the file
// untouched, when it cannot be replaced).
[[nodiscard]] bool RelationListBytes(LinkSide side, int32_t listDataSet, std::string& bytes);
[[nodiscard]] bool WriteRelationListBytes(LinkSide side, const Location& file, std::string bytes);

// ---- Lists in memory, apart from the side's tables --------------------------

struct CostListContent {
  int32_t listDataSet = 1;
  std::vector<CostRelationRec> relations;
  std::vector<std::string> refusedNameLines;
};

struct AVAListContent {
  int32_t listDataSet = 1;
  std::vector<AVARelationRec> relations;
  std::vector<std::string> unmatchedLines;
  std::vector<std::string> refusedNameLines;
};

// Reads the bytes of a list as ReadCostRelationList and ReadAVARelationList
// read a file, into `content` alone, its relations in the order of their
// lines (not sorted). Not read: the set is not found (kNotARelationList),
// the host failed to answer while it was looked up (kSetNotLookedUp), or
// memory runs out.
ListRead ParseCostRelationList(std::string_view bytes, CostListContent& content);
ListRead ParseAVARelationList(std::string_view bytes, AVAListContent& content);

// The line a save writes for a relation, 8-bit without its line end; false
// for a relation the list leaves out.
bool CostRelationListLine(const CostRelationRec& relation, std::string& line);
bool AVARelationListLine(const AVARelationRec& relation, std::string& line);

}  // namespace mv

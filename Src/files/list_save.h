// Saving a side's relation list into a data folder that other workstations
// may save into too.
//
// A save first reads the file. When it is missing, or holds the side's
// baseline (what this session last read or wrote there), the table is
// written as it is. Otherwise the list was saved elsewhere meanwhile: it is
// read as the readers read it and merged with the table name by name
// (list_merge.h), the merged table becomes the side's table and is written.
// The disk's version of a conflicting name is kept beside the list in
// "<list>.conflict" (or "-2" ...) first, after the list's set name line. A
// list on disk that cannot be read is kept in "<list>.unreadable" first, and
// then written over as before; one that cannot be read just now (the host
// failed to answer while its set was looked up) is left whole, unwritten.
//
// Before the list on disk is replaced, that version is kept in the data
// folder's History (list_history.h), when it reads as a relation list and
// the save writes other bytes than it holds: a save that changes nothing
// keeps nothing. A version that cannot be kept does not stop the save; a
// version kept for a write that then fails is deleted again, as nothing was
// replaced.
#pragma once

#include <cstdint>
#include <vector>

#include "base/location.h"
#include "base/uni_string.h"

namespace mv {

struct ListSave {
  bool written = false;
  // The table took changes saved elsewhere (also when the write then failed).
  bool merged = false;
  // Names changed here and elsewhere: this session's links were written.
  std::vector<UniString> conflicts;
  // Written, but the version it replaced could not be kept in History.
  bool versionNotKept = false;

  explicit operator bool() const { return written; }
};

// Save the side's table (costLinks or avaLinks) as the list `file` names,
// after the name of list-data set `listDataSet`. Not written: the set cannot
// be had from the host, the file exists but cannot be read, a copy to keep
// cannot be made, or the file cannot be replaced whole.
[[nodiscard]] ListSave SaveCostRelationList(const Location& file, int32_t listDataSet);
[[nodiscard]] ListSave SaveAVARelationList(const Location& file, int32_t listDataSet);

}  // namespace mv

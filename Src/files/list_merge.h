// Merging, name by name, a relation list that was saved elsewhere (another
// workstation on a shared data folder, another program) since this session
// read or wrote it.
//
// The lines are those a save writes (8-bit, without line ends, the set name
// line left out); a line belongs to the object name before its first ';'. A
// name's version is the set of its lines in any order (on the AVA side its
// relations' lines and its kept lines). Each name is compared between the
// baseline (the list as this session last read or wrote it), this session's
// table and the file on disk now:
//
//   changed by neither                  the session's version (the disk's is the same)
//   changed on disk only                the disk's: a name added there comes, one deleted there goes
//   changed here only                   the session's: a name deleted here stays deleted
//   changed on both to the same lines   that version
//   changed on both, differently        the session's; the name is a conflict, its disk
//                                       version is to be kept beside the list
//
// When the list on disk names another list-data set than the session's, its
// lines cannot be taken into the session's list: every name whose lines
// differ there is a conflict.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mv {

// The object name of a list line: its text before the first ';'.
std::string_view ListLineName(std::string_view line);

struct NameMerge {
  // Names whose disk version the merged list takes (none of them has to be
  // on disk: a name deleted there is then dropped).
  std::unordered_set<std::string> fromDisk;
  // Names changed on both sides differently, in byte order.
  std::vector<std::string> conflicts;
};

NameMerge MergeListNames(std::span<const std::string> baseline, std::span<const std::string> session,
                         std::span<const std::string> disk, bool sameListDataSet);

// The disk's lines of the conflicting names, in the disk's order.
std::vector<std::string> ConflictingDiskLines(const NameMerge& merge, std::span<const std::string> disk);

}  // namespace mv

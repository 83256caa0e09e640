// The versions of a relation list that saves replaced, kept in the folder
// "History" beside the list: "<list name> YYYY-MM-DD HH-MM-SS<extension>"
// after the local time of the save ("CostRelations 2027-01-02 14-03-55.txt"),
// " (2)", " (3)" ... before the extension for more saves within one second.
// The newest kListVersionsKept of a list stay; older ones of that list are
// deleted. Files of other names in the folder are never touched, so both
// sides' lists may share one History folder.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/location.h"

namespace mv {

inline constexpr size_t kListVersionsKept = 20;

struct ListVersionTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The local time now.
ListVersionTime LocalTimeNow();

// Keeps `bytes`, the version of `list` that a save is about to replace, as a
// new file of History (made when missing), then deletes that list's versions
// beyond the newest kListVersionsKept. Answers the kept file, or an empty
// location when none could be kept (no History folder, a write that failed:
// nothing half written is left).
Location KeepListVersion(const Location& list, std::string_view bytes, const ListVersionTime& when);

// The kept versions of `list`, the oldest first; none when there is no
// History folder.
std::vector<Location> ListVersions(const Location& list);

}  // namespace mv

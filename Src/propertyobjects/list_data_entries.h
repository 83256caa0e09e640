// List-data entries of the cost side, read through the host.
#pragma once

#include <cstdint>
#include <string>

#include "base/uni_string.h"
#include "merivo/records.h"

namespace mv {

constexpr int32_t kCostEntryKind = 1;
constexpr int32_t kComponentEntryKind = 3;

// The code (text at 16) of entry (kind, set, index); false when the host
// cannot return the entry.
bool GetListDataEntryCode(int32_t kind, int32_t set, int32_t index, std::string& code);

// Entry (kind, set, index) as the host gives it; false when it cannot.
bool ReadListDataEntry(int32_t kind, int32_t set, int32_t index, MvListDataEntryRecord& entry);
// An entry's description (its text area).
UniString EntryLabel(const MvListDataEntryRecord& entry);
// The description of the unit (kind-2 entry) of cost entry `costEntry`'s
// component; "###" when the cost entry has no component. Not finding the
// unit gives the empty text of the record that searched for it.
UniString UnitLabelOf(int32_t set, int32_t costEntry);
// The code of the unit (kind-2 entry) that kind-3 entry `component` names;
// empty when the entry cannot be read.
std::string UnitCodeOfComponent(int32_t set, int32_t component);

// Index of the kind-3 entry that belongs to kind-1 entry `entry` (its text at
// 48 equals the kind-1 entry's code); -1 when a step fails.
int32_t FindComponentEntry(int32_t set, int32_t entry);

}  // namespace mv

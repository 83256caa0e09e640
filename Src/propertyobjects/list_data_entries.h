// List-data entries of the cost side, read through the host.
#pragma once

#include <cstdint>
#include <string>

namespace mv {

constexpr int32_t kCostEntryKind = 1;
constexpr int32_t kComponentEntryKind = 3;

// The code (text at 16) of entry (kind, set, index); false when the host
// cannot return the entry.
bool GetListDataEntryCode(int32_t kind, int32_t set, int32_t index, std::string& code);

// Index of the kind-3 entry that belongs to kind-1 entry `entry` (its text at
// 48 equals the kind-1 entry's code); -1 when a step fails.
int32_t FindComponentEntry(int32_t set, int32_t entry);

}  // namespace mv

// The entry tables of the item and cost entry pop-ups. An entry's value is
// its 1-based position in the table, which the dialogs map back to items and
// entries in the same order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dialogs.h"
#include "base/uni_string.h"

namespace mv {

enum class ItemText { Text1, Text2 };

// Fills `table` with the items of one definition file with their text1 or
// text2; an item whose five texts are all empty is a separator. The table's
// memory is used again (IconPopupTable::Reuse): filling it for the other text
// of the same file, or for another file, faults in no fresh pages. False when
// memory runs out. With `textsOnly`, where the table was just built for the
// same file with the other text and the items did not change, only the
// entries' texts are written again (their flags and values are the same).
bool BuildAVAItemTable(const UniString& fileName, ItemText which, IconPopupTable& table, bool textsOnly = false);

// The kind-1 entries of list-data set `set` that have a kind-3 entry and
// whose code starts with one of the two group prefixes, in index order, with
// a separator wherever the prefix group changes. The caller empties
// currentGroupText and sets costLinks.firstListedEntry to -1 first; afterwards
// firstListedEntry is the first listed entry's index (-1 when none). nullopt
// when the entry count cannot be read or memory runs out.
//
// With `entryAtPosition` given, it receives for every table entry, in order,
// the index of the kind-1 entry it shows, or -1 for a separator: the pop-up's
// value v stands for (*entryAtPosition)[v - 1].
std::optional<IconPopupTable> BuildCostEntryTable(int32_t set, std::vector<int32_t>* entryAtPosition = nullptr);

// The code of the group the last listed entry belongs to (at most 31 characters).
extern std::string currentGroupText;

}  // namespace mv

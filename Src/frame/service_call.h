// The service call: the host asks for a property object name, the link dialog
// of the working mode lets the user choose one, and the name goes back.
#pragma once

#include <cstdint>

#include "base/uni_string.h"
#include "merivo/records.h"

namespace mv {

// HandleServiceCall itself is declared with the entry points (entry_points.h).

// The request block's text: up to its terminating zero, and never more than
// the block's 256 units, whatever the block holds.
UniString ReadServiceText(const MvServiceRequestBlock& block);
// Writes at most 255 units of `text` and a terminating zero into the block.
void WriteServiceText(MvServiceRequestBlock& block, const UniString& text);

// Reads the cost relation list, the AVA definition files and the AVA relation
// list from the data folders; the first service call of a load does this once.
void ReadRelationListsAndDefinitionFiles();
// The first reading, once a load: by the first service call, or by the link
// report when it comes first. A reading that fails by an exception runs again
// at the next call.
void EnsureFirstReading();

}  // namespace mv

// The working mode and the two check-marked items of menu 32500.
#pragma once

#include <cstdint>

#include "merivo/records.h"

namespace mv {

// Sets the check marks of items 1 and 2 and workingMode for a requested item.
void SetMenuMode(uint16_t menuListId, int32_t item, bool force);
int32_t HandleMenuCommand(const MvMenuCommandRecord* command);

}  // namespace mv

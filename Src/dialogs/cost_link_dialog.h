// Dialog 32501, the cost side's working dialog: names list 11 of the property
// objects that have cost links, rows list 22 of the selected name's links,
// and the commands on both. Every edit goes into costLinks.relations at once;
// Cancel (and any close but OK) brings back the table and deletedObjects as
// they were after loading or after the last save.
#pragma once

#include <cstdint>

#include "base/uni_string.h"

namespace mv {

// Runs the dialog for the caller's name `text`. true when the user confirmed
// with OK: the relation list is saved, the chosen name's property object is
// generated and `text` holds that name. false leaves `text` as it was.
bool OpenCostLinkDialog(UniString& text);

// The dialog's callback; user data is the run's CostDialogRun.
int16_t CostLinkDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData);

}  // namespace mv

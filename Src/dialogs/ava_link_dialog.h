// Dialog 32502, the AVA side's working dialog: names list 12 of the property
// objects that have AVA links, rows list 23 of the selected name's links to
// items of the definition files, and the commands on both. Every edit goes
// into avaLinks.relations at once; Cancel (and any close but OK) brings back
// the table and deletedObjects as they were after loading or after the last
// save.
#pragma once

#include <cstdint>

#include "base/uni_string.h"
#include "link_dialog_side.h"

namespace mv {

struct AvaDialogRun;

// The AVA side's description, the one the dialog runs on.
const LinkDialogSide<AvaDialogRun>& AvaLinkDialogSide();

// Runs the dialog for the caller's name `text`. true when the user confirmed
// with OK: the relation list is saved, the chosen name's property object is
// generated and `text` holds that name. false leaves `text` as it was.
bool OpenAvaLinkDialog(UniString& text);

// The dialog's callback; user data is the run's AvaDialogRun.
int16_t AvaLinkDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData);

}  // namespace mv

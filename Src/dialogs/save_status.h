// The status line after a save of the relation list.
#pragma once

#include <cstdint>

#include "files/list_save.h"
#include "link_dialog_state.h"

namespace mv {

// Saved, saved together with changes saved elsewhere meanwhile, the same with
// the names changed on both sides, or not saved; a save that could not keep
// the version it replaced in History says so after its own text.
void ShowSaveOutcome(int16_t dialog, const LinkDialogItems& items, const ListSave& saved);

}  // namespace mv

// Copies of relation lists that could not be read, kept before anything may
// save over them.
#pragma once

#include "base/location.h"

namespace mv {

// Keeps the bytes of `file` in a new file beside it, "<name>.unreadable"
// (or "<name>.unreadable-2" ... when that is taken), so that a later save may
// write over the list. false when no copy could be made.
[[nodiscard]] bool KeepUnreadableList(const Location& file);

}  // namespace mv

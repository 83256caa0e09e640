// Copies of relation lists kept beside them: lists that could not be read,
// kept before anything may save over them, and the versions of names that
// another workstation changed while this session changed them too.
#pragma once

#include <string_view>

#include "base/location.h"

namespace mv {

// Writes `bytes` to a new file beside `file`, "<name>.<suffix>" (or
// "<name>.<suffix>-2" ... when that is taken). false when none was written.
[[nodiscard]] bool KeepBesideList(const Location& file, const char* suffix, std::string_view bytes);

// Keeps the bytes of `file` in a new file beside it, "<name>.unreadable"
// (or "<name>.unreadable-2" ... when that is taken), so that a later save may
// write over the list. false when no copy could be made.
[[nodiscard]] bool KeepUnreadableList(const Location& file);

}  // namespace mv

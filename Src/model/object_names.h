// Which property object names may be used. Names from relation lists are
// outside input; a name is used as a file name in a data folder, so only a
// plain file name may pass.
#pragma once

#include "base/location.h"
#include "base/uni_string.h"

namespace mv {

constexpr size_t kMaxObjectNameLength = 255;  // UTF-16 units

// True for a plain file name (Name::IsPlainFileName: no path characters, so
// no drive or root; none of the characters, endings and device names that
// Windows refuses in a file name, on every system, as a data folder may be
// shared; no control character) of at most kMaxObjectNameLength units without
// ';' (the relation list separator).
bool IsUsableObjectName(const UniString& name);

// True for a usable object name whose property object file "<name>.lpo" can
// be made in `folder`: the file's name within the limit of a name on every
// system, and the folder's path with it within this system's limit of a path
// (Location::CanHold). A folder that is not usable (none chosen yet) tests
// the file's name only. Where a name is made or taken, this is the rule.
bool FitsDataFolder(const UniString& name, const Location& folder);

}  // namespace mv

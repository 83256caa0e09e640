// Which property object names may be used. Names from relation lists are
// outside input; a name is used as a file name in a data folder, so only a
// plain file name may pass.
#pragma once

#include <string>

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

// Names equal but for letter case (EqualButForCase) are one name, on every
// system: a name is also the file "<name>.lpo" of a data folder, which is
// often a Windows share where the two spellings are one file, and the
// relation lists travel between workstations of any system. So a name that
// equals a name in use but for case is taken, the readers keep one spelling
// of a name (the first they read), and a rename in letter case only renames
// the name and its file. The relation tables keep their exact order (mode 0):
// as they never hold two spellings of one name, the relations of a name stay
// one run, found by binary search on its spelling.
bool SameObjectName(const UniString& a, const UniString& b);
// The key under which all spellings of a name meet: UpperCaseUnit of every unit.
std::u16string ObjectNameKey(const UniString& name);

}  // namespace mv

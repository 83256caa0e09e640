// Which property object names may be used. Names from relation lists are
// outside input; a name is used as a file name in a data folder, so only a
// plain file name may pass.
#pragma once

#include "base/uni_string.h"

namespace mv {

constexpr size_t kMaxObjectNameLength = 255;  // UTF-16 units

// True for a plain file name (not empty, not "." or "..", no '/', '\\' or
// ':' (so no drive or root), no control character: none of U+0000..U+001F,
// U+007F..U+009F) of at most kMaxObjectNameLength units without ';' (the
// relation list separator).
bool IsUsableObjectName(const UniString& name);

}  // namespace mv

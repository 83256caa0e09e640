// What the operating system tells the module about itself.
#pragma once

#include "base/uni_string.h"

namespace mv {

// Full path of the module file that holds this code, at most 260 UTF-16 units;
// empty when the system cannot tell.
UniString ModuleFilePath();

}  // namespace mv

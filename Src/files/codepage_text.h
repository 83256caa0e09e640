// Fast conversion of 8-bit file text to UniString for the readers.
#pragma once

#include <string_view>

#include "base/uni_string.h"

namespace mv {

// Same result as UniString::FromCodePage, through a 256-entry table.
UniString TextFromFile(std::string_view bytes);

}  // namespace mv

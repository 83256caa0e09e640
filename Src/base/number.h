// Text-to-number conversion of the base library. The whole text must be the
// number; blanks and tabs around it are accepted. Decimal numbers use a point.
#pragma once

#include <cstdint>
#include <string_view>

namespace mv {

bool TextToInt32(std::string_view text, int32_t& value);
bool TextToUInt32(std::string_view text, uint32_t& value);
bool TextToDouble(std::string_view text, double& value);

}  // namespace mv

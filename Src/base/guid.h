// GUIDs and their text form: 8-4-4-4-12 upper-case hexadecimal digits,
// without braces ("896FC5E7-860F-4B3D-B7BA-C84BF9269096").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Same field layout as the platform's GUID record, so the host door copies
// it across field by field.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

std::string GuidToText(const Guid& guid);
// Accepts the text form with or without braces; false for anything else.
bool GuidFromText(std::string_view text, Guid& guid);
bool operator==(const Guid& a, const Guid& b);

}  // namespace mv

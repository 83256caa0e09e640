// GUIDs and their text form: 8-4-4-4-12 upper-case hexadecimal digits,
// without braces ("896FC5E7-860F-4B3D-B7BA-C84BF9269096").
#pragma once

#include <string>
#include <string_view>

#include "merivo/records.h"

namespace mv {

using Guid = MvGuid;

std::string GuidToText(const Guid& guid);
// Accepts the text form with or without braces; false for anything else.
bool GuidFromText(std::string_view text, Guid& guid);
bool operator==(const Guid& a, const Guid& b);

}  // namespace mv

// Menu item 3: the link report, written into the data folders.
#pragma once

#include <cstdint>

namespace mv {

constexpr int32_t kReportMenuItem = 3;

// Runs the first reading when no service call has yet, writes the report's
// files and tells the user where they are and how many lines each has.
void RunLinkReport();

}  // namespace mv

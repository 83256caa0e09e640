// The host's list-data sets, found by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "merivo/records.h"

namespace mv {

// 1-based index of the first list-data set of that name, -1 when none.
int32_t FindListDataSet(const std::string& setName);
// Calls fn for every list-data set the host returns, in index order.
void ForEachListDataSet(const std::function<void(const MvListDataSetRecord&)>& fn);

}  // namespace mv

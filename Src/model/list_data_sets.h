// The host's list-data sets, found by name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "merivo/records.h"

namespace mv {

// What a look-up of a set by name found. A host call that fails on the way
// (the number of sets, or a set before the one of that name) leaves it open
// whether the host has the set: that is no answer, not "no such set".
struct ListDataSetLookup {
  int32_t index = -1;       // 1-based index of the first set of that name; -1 when none was found
  bool hostFailed = false;  // not found because a host call failed

  bool Found() const { return index != -1; }
};

[[nodiscard]] ListDataSetLookup LookUpListDataSet(const std::string& setName);
// 1-based index of the first list-data set of that name, -1 when none was
// found (also when the host failed to answer: see LookUpListDataSet).
int32_t FindListDataSet(const std::string& setName);
// Calls fn for every list-data set the host returns, in index order.
void ForEachListDataSet(const std::function<void(const MvListDataSetRecord&)>& fn);

}  // namespace mv

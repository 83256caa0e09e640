#include "list_data_sets.h"

#include <cstring>

#include "host/host_calls.h"

namespace mv {
namespace {

std::string SetName(const MvListDataSetRecord& record) {
  // A name filling the whole array may lack a terminator, so the array size bounds the length.
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

}  // namespace

ListDataSetLookup LookUpListDataSet(const std::string& setName) {
  ListDataSetLookup lookup;
  // A host without the count's entry answers 0: it has no sets. A negative
  // count is a failed call.
  const int32_t n = GetListDataSetCount();
  if (n < 0) {
    lookup.hostFailed = true;
    return lookup;
  }
  for (int32_t i = 1; i <= n; ++i) {
    MvListDataSetRecord record{};
    record.setIndex = i;
    if (GetListDataSet(record) != 0) {
      // This set may be the one of that name; a later one of the same name
      // would not be the first.
      lookup.hostFailed = true;
      return lookup;
    }
    // Mode 0 compares the 8-bit texts byte for byte.
    if (SetName(record) == setName) {
      lookup.index = i;
      return lookup;
    }
  }
  return lookup;
}

int32_t FindListDataSet(const std::string& setName) { return LookUpListDataSet(setName).index; }

void ForEachListDataSet(const std::function<void(const MvListDataSetRecord&)>& fn) {
  int32_t n = GetListDataSetCount();
  for (int32_t i = 1; i <= n; ++i) {
    MvListDataSetRecord record{};
    record.setIndex = i;
    if (GetListDataSet(record) == 0) fn(record);
  }
}

}  // namespace mv

/*
 * Walks the host's sets by index, from 1 to a count read once up front; a set whose read returns
 * non-zero is skipped.
 */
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

int32_t FindListDataSet(const std::string& setName) {
  int32_t n = GetListDataSetCount();
  for (int32_t i = 1; i <= n; ++i) {
    MvListDataSetRecord record{};
    record.setIndex = i;
    // Mode 0 compares the 8-bit texts byte for byte.
    if (GetListDataSet(record) == 0 && SetName(record) == setName) return i;
  }
  return -1;
}

void ForEachListDataSet(const std::function<void(const MvListDataSetRecord&)>& fn) {
  int32_t n = GetListDataSetCount();
  for (int32_t i = 1; i <= n; ++i) {
    MvListDataSetRecord record{};
    record.setIndex = i;
    if (GetListDataSet(record) == 0) fn(record);
  }
}

}  // namespace mv

/*
 * Looks up list-data entries through the host and matches a kind-1 entry to its kind-3 entry by
 * code.
 */
#include "list_data_entries.h"

#include <cstring>

#include "host/host_calls.h"

namespace mv {
namespace {

// A text may fill its field without a terminator, so the length is bounded by the field size.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Cuts the text to size - 1 bytes to leave room for the terminator; size must be at least 1.
void CopyField(char* dest, size_t size, const std::string& text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = 0;
}

}  // namespace

bool GetListDataEntryCode(int32_t kind, int32_t set, int32_t index, std::string& code) {
  MvListDataEntryRecord entry{};
  entry.kind = kind;
  entry.setIndex = set;
  entry.entryIndex = index;
  if (GetListDataEntry(entry) != 0) return false;
  code = Field(entry.code, sizeof entry.code);
  return true;
}

int32_t FindComponentEntry(int32_t set, int32_t entry) {
  std::string code;
  if (!GetListDataEntryCode(kCostEntryKind, set, entry, code)) return -1;
  MvListDataEntryRecord component{};
  component.kind = kComponentEntryKind;
  component.setIndex = set;
  CopyField(component.text, sizeof component.text, code);
  // The search comes first, as the record holds only the text until then.
  if (SearchListDataEntry(component) != 0 || GetListDataEntry(component) != 0) return -1;
  return component.entryIndex;
}

}  // namespace mv

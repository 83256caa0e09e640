/*
 * Follows the links between list-data entries through host calls that fill a fixed-size record. A
 * cost entry's code leads to the kind-3 entry that has this code as its text, and the unit code
 * inside that entry leads to a kind-2 entry, whose text is the label. Lookups by content search
 * first and then fetch with the same record; lookups by index fetch straight away.
 */
#include "list_data_entries.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/host_calls.h"

namespace mv {
namespace {

// The length is bounded by the field, because a text that fills it completely has no closing zero.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Cuts the text to size - 1 bytes and closes it with a zero. The size must be at least 1, since
// size - 1 would wrap round at 0.
void CopyField(char* dest, size_t size, const std::string& text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = 0;
}

constexpr int32_t kOtherEntryKind = 2;
// A kind-3 entry's second text: the code of the kind-2 entry (the unit) that
// belongs to it. It lies inside the record's text area, up to its end.
constexpr size_t kUnitCodeOffset = 208;
constexpr size_t kTextAreaEnd = offsetof(MvListDataEntryRecord, text) + MV_LISTDATA_TEXT_BYTES;

std::string TextAt(const MvListDataEntryRecord& entry, size_t offset, size_t end) {
  const char* at = reinterpret_cast<const char*>(&entry) + offset;
  return std::string(at, strnlen(at, end - offset));
}

}  // namespace

bool ReadListDataEntry(int32_t kind, int32_t set, int32_t index, MvListDataEntryRecord& entry) {
  entry = MvListDataEntryRecord{};
  entry.kind = kind;
  entry.setIndex = set;
  entry.entryIndex = index;
  return GetListDataEntry(entry) == 0;
}

UniString EntryLabel(const MvListDataEntryRecord& entry) {
  return UniString::FromCodePage(TextAt(entry, offsetof(MvListDataEntryRecord, text), kTextAreaEnd));
}

UniString UnitLabelOf(int32_t set, int32_t costEntry) {
  int32_t component = FindComponentEntry(set, costEntry);
  if (component == -1) return UniString(u"###");
  MvListDataEntryRecord entry;
  ReadListDataEntry(kComponentEntryKind, set, component, entry);
  MvListDataEntryRecord unit{};
  unit.kind = kOtherEntryKind;
  unit.setIndex = set;
  std::string code = TextAt(entry, kUnitCodeOffset, kTextAreaEnd);
  // The record starts zeroed, so leaving out the last byte keeps the code terminated.
  std::memcpy(unit.code, code.data(), std::min(code.size(), sizeof unit.code - 1));
  SearchListDataEntry(unit);
  GetListDataEntry(unit);
  return EntryLabel(unit);
}

std::string UnitCodeOfComponent(int32_t set, int32_t component) {
  MvListDataEntryRecord entry;
  if (!ReadListDataEntry(kComponentEntryKind, set, component, entry)) return std::string();
  return TextAt(entry, kUnitCodeOffset, kTextAreaEnd);
}

// Leaves code untouched on failure, so a caller has to test the result before using it.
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
  // The index is unknown until the search by text has run, so the fetch must come second.
  if (SearchListDataEntry(component) != 0 || GetListDataEntry(component) != 0) return -1;
  return component.entryIndex;
}

}  // namespace mv

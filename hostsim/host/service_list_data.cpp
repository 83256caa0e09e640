// The host's list data services: the sets of the project's list data file,
// their entries of the three kinds, and the search by code or text.
#include "service_table.h"

#include <merivo/result_codes.h>

#include <cstddef>

#include "text.h"

namespace merivo::host {

const ListDataSet* HostServices::SetAt(int32_t setIndex) const {
  if (setIndex < 1 || static_cast<std::size_t>(setIndex) > listData_.size()) return nullptr;
  return &listData_[static_cast<std::size_t>(setIndex) - 1];
}

const std::vector<ListDataEntry>* HostServices::EntriesOf(int32_t setIndex, int32_t kind) const {
  const ListDataSet* set = SetAt(setIndex);
  if (!set || kind < 1 || kind > 3) return nullptr;
  return &set->entries[kind - 1];
}

int32_t HostServices::GetListDataSetCount() { return static_cast<int32_t>(listData_.size()); }

int32_t HostServices::GetListDataSet(MvListDataSetRecord* record) {
  if (!record) return MV_ERR_GENERAL;
  const ListDataSet* set = SetAt(record->setIndex);
  if (!set) return MV_ERR_GENERAL;
  WriteField8(record->name, sizeof record->name, set->name);
  return MV_NO_ERROR;
}

int32_t HostServices::GetListDataEntryCount(int32_t setIndex, int32_t kind, int32_t* count) {
  const auto* entries = EntriesOf(setIndex, kind);
  if (!entries || !count) return MV_ERR_GENERAL;
  *count = static_cast<int32_t>(entries->size());
  return MV_NO_ERROR;
}

namespace {

// A kind-3 record holds a second text at 208 (the code of its kind-2 entry),
// which ends the first one.
constexpr std::size_t kKind3SecondText = 208 - offsetof(MvListDataEntryRecord, text);

std::size_t FirstTextBytes(int32_t kind) {
  return kind == 3 ? kKind3SecondText : sizeof(MvListDataEntryRecord::text);
}

}  // namespace

int32_t HostServices::GetListDataEntry(MvListDataEntryRecord* record) {
  if (!record) return MV_ERR_GENERAL;
  const auto* entries = EntriesOf(record->setIndex, record->kind);
  if (!entries || record->entryIndex < 1 || static_cast<std::size_t>(record->entryIndex) > entries->size()) {
    return MV_ERR_GENERAL;
  }
  const ListDataEntry& e = (*entries)[static_cast<std::size_t>(record->entryIndex) - 1];
  WriteField8(record->code, sizeof record->code, e.code);
  WriteField8(record->text, FirstTextBytes(record->kind), e.text);
  if (record->kind == 3) WriteField8(record->text + kKind3SecondText, sizeof record->text - kKind3SecondText, e.second);
  return MV_NO_ERROR;
}

int32_t HostServices::SearchListDataEntry(MvListDataEntryRecord* record) {
  if (!record) return MV_ERR_GENERAL;
  const auto* entries = EntriesOf(record->setIndex, record->kind);
  if (!entries) return MV_ERR_GENERAL;
  const std::string code = ReadField8(record->code, sizeof record->code);
  const std::string text = ReadField8(record->text, FirstTextBytes(record->kind));
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const ListDataEntry& e = (*entries)[i];
    if (code.empty() ? e.text == text : e.code == code) {
      record->entryIndex = static_cast<int32_t>(i + 1);
      return MV_NO_ERROR;
    }
  }
  return MV_ERR_GENERAL;
}

}  // namespace merivo::host

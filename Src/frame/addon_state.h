// The add-on's global state: alive from module load to module unload.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/uni_string.h"
#include "merivo/records.h"

namespace mv {

constexpr uint16_t kMenuListId = 32500;
constexpr uint16_t kMenuPromptListId = 32520;
constexpr uint16_t kServiceId = 32620;
constexpr int32_t kNameListId = 32000;
constexpr int32_t kTextListId = 32600;
constexpr int32_t kParameterNameListId = 32603;
constexpr int32_t kFirstQuantityFieldListId = 32650;
constexpr int32_t kLastQuantityFieldListId = 32733;
constexpr int32_t kBuiltInPartNumber = 147;
constexpr int32_t kDataFolderSpecialLocation = 2;
constexpr size_t kElementParameterCount = 13;

// Items of list 32600.
constexpr int32_t kCostRelationFileItem = 1;
constexpr int32_t kGroupPrefix1Item = 2;
constexpr int32_t kGroupPrefix2Item = 3;
constexpr int32_t kAvaRelationFileItem = 5;
constexpr int32_t kDataFolderNameItem = 6;
constexpr int32_t kListDataSetNameItem = 7;
constexpr int32_t kObjectNamePrefixItem = 11;
constexpr int32_t kStartModeItem = 12;

enum WorkingMode : uint16_t { kNoMode = 0, kCostMode = 1, kAvaMode = 2 };

struct AddOnState {
  uint16_t workingMode = kNoMode;
  bool initPending = true;
  bool firstUsePending = true;
  bool definitionFilesPending = false;
  std::string groupPrefix1;  // at most 31 characters
  std::string groupPrefix2;
  std::array<UniString, kElementParameterCount> elementParameterNames;
  std::string builtInPartIdText;  // at most 127 characters
};

extern AddOnState addOn;

// The module file path (at most 260 units), kept in a plain array: the unload
// notification may run after the module's other static objects are gone.
extern MvChar16 moduleFilePath[261];

// Back to the state of a freshly loaded module (tests drive several lifetimes).
void ResetAddOnState();

}  // namespace mv

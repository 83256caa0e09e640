// Numbers of the add-on's resources, menu and service.
#pragma once

#include <cstdint>

namespace mv {

constexpr uint16_t kMenuListId = 32500;
constexpr uint16_t kMenuPromptListId = 32520;
constexpr uint16_t kServiceId = 32620;
constexpr int32_t kNameListId = 32000;
constexpr int32_t kTextListId = 32600;
constexpr int32_t kParameterNameListId = 32603;
// Why a file could not be read: item n for ListReadFailure n.
constexpr int32_t kReadFailureListId = 32604;
// Changes.csv: column headings, sides and kinds of change.
constexpr int32_t kChangesTextListId = 32606;
constexpr int32_t kFirstQuantityFieldListId = 32650;
constexpr int32_t kLastQuantityFieldListId = 32733;
constexpr int32_t kBuiltInPartNumber = 147;
constexpr int32_t kDataFolderSpecialLocation = 2;

// Items of list 32600.
constexpr int32_t kCostRelationFileItem = 1;
constexpr int32_t kGroupPrefix1Item = 2;
constexpr int32_t kGroupPrefix2Item = 3;
constexpr int32_t kAvaRelationFileItem = 5;
constexpr int32_t kDataFolderNameItem = 6;
constexpr int32_t kListDataSetNameItem = 7;
constexpr int32_t kObjectNamePrefixItem = 11;
constexpr int32_t kStartModeItem = 12;
constexpr int32_t kDecimalMarkItem = 14;

}  // namespace mv

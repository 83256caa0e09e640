// The add-on's global state: alive from module load to module unload.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/uni_string.h"
#include "model/resource_ids.h"
#include "model/resource_texts.h"
#include "merivo/records.h"

namespace mv {

enum WorkingMode : uint16_t { kNoMode = 0, kCostMode = 1, kAvaMode = 2 };

struct AddOnState {
  uint16_t workingMode = kNoMode;
  bool initPending = true;
  bool firstUsePending = true;
  bool definitionFilesPending = false;
  // Set when the first use could not read the resources or list the folder
  // that holds the data folder: settings made from it are never stored.
  bool firstUseFailed = false;
};

extern AddOnState addOn;

// The module file path (at most 260 units), kept in a plain array: the unload
// notification may run after the module's other static objects are gone.
extern MvChar16 moduleFilePath[261];

// Back to the state of a freshly loaded module (tests drive several lifetimes).
void ResetAddOnState();

}  // namespace mv

// Typed access to the add-on's resources through the resource manager.
#pragma once

#include <cstdint>
#include <string>

#include "merivo/resource_manager.h"
#include "base/uni_string.h"

namespace mv {

// The module's resource handle, set when the system loads the module.
void SetResourceModule(MvResModule module);
MvResModule ResourceModule();

// Item `index` (from 1) of string list `listId`; false when missing.
bool GetResourceString(int32_t listId, int32_t index, UniString& text);
// The same as 8-bit text of at most maxChars characters (longer texts are cut).
bool GetResourceString8(int32_t listId, int32_t index, std::string& text, size_t maxChars);

}  // namespace mv

namespace mv {

// Sets up the resource cache of the module at `modulePath`: the built-in
// resources linked into the module and its localised resource file.
MvResModule OpenModuleResources(const UniString& modulePath);
void CloseModuleResources(MvResModule module);

}  // namespace mv

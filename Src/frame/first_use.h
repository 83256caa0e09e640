// First-use initialisation: tables and texts from the resources, the list-data
// set of both sides, the data folder and the stored settings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/location.h"
#include "model/list_data_sets.h"
#include "base/guid.h"
#include "merivo/records.h"

namespace mv {

// Runs once. Stops, with a debug message, when a text it needs cannot be read
// from the resources; a folder that cannot be listed leaves the data folders
// unset. Either marks the first use as failed.
void EnsureFirstUseInit();
void BuildQuantityFields();
std::string MakePartIdText(const Guid& mainId, const Guid& revisionId);

enum class DataFolderSearch { kFound, kNotFound, kListingFailed };
// The first sub-folder named `folderName` of the parent of special location 2.
// kNotFound also when there is no special location or no parent;
// kListingFailed (with a debug message) when the parent cannot be listed.
// `projectFolder`, when given, receives that parent (the project) once known,
// whether or not the data folder is in it.
DataFolderSearch FindDataFolder(const UniString& folderName, Location& found, Location* projectFolder = nullptr);

// Stores the settings block, unless the first use has not run or failed: the
// add-on then holds no settings of its own and the stored block stays as it
// is (result 0). Otherwise 0 or the error of the store.
[[nodiscard]] int32_t StoreAddOnSettings();
// elementIcon of an element type name; 0 for a name not in the table.
uint16_t ElementIconOfType(const UniString& typeName);

}  // namespace mv

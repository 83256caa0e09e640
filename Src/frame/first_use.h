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

void EnsureFirstUseInit();
void BuildQuantityFields();
std::string MakePartIdText(const Guid& mainId, const Guid& revisionId);
// The first sub-folder named `folderName` of the parent of special location 2.
bool FindDataFolder(const UniString& folderName, Location& found);
// elementIcon of an element type name; 0 for a name not in the table.
uint16_t ElementIconOfType(const UniString& typeName);

}  // namespace mv

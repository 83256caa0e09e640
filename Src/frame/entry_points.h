// The four entry points the host calls after the handshake, and the service
// handler installed at initialisation.
#pragma once

#include <cstdint>

#include "base/location.h"
#include "merivo/records.h"

namespace mv {

int32_t CheckAddOnEnvironment(MvEnvironmentRecord* env);
int32_t RegisterAddOnInterface(uint64_t registrationValue);
int32_t InitializeAddOn(uint64_t hostContext);
int32_t UnloadAddOn();
int32_t HandleServiceCall(MvServiceRequestBlock* request);

// Deletes "<name>.lpo" in `folder`; refuses a name that is not a plain file
// name, so nothing outside the folder is ever touched.
bool DeletePropertyObjectFile(const Location& folder, const UniString& name);
// Gives the file of `spelling` in `folder` to the same name spelt `living`
// (equal but for letter case): on a disk where both are one file it takes the
// new spelling, where they are two the old spelling's file goes when the new
// one has a file of its own and is renamed to it otherwise. Refuses names
// that are not plain file names, as above.
bool RespellPropertyObjectFile(const Location& folder, const UniString& spelling, const UniString& living);

}  // namespace mv

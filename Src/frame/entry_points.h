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

}  // namespace mv

// The module's two exports and its load and unload notifications.
#include <cstring>

#include "addon_state.h"
#include "entry_points.h"
#include "base/debug.h"
#include "host/host_calls.h"
#include "host/os_module.h"
#include "host/resources.h"
#include "merivo/host_table.h"

#define MV_EXPORT extern "C" __attribute__((visibility("default")))

MV_EXPORT void GetExportedFuncAddrs(MvExportedEntryBlock* block) {
  if (!block) return;
  std::memset(block, 0, sizeof *block);
  block->interfaceVersion = MV_INTERFACE_VERSION;
  block->checkEnvironment = &mv::CheckAddOnEnvironment;
  block->registerInterface = &mv::RegisterAddOnInterface;
  block->initialize = &mv::InitializeAddOn;
  block->unload = &mv::UnloadAddOn;
  block->apiVersion = MV_API_VERSION;
}

MV_EXPORT int32_t SetImportedFuncAddrs(const MvHostFunctionTable* table) {
  mv::ReceiveHostTable(table);
  return 0;
}

namespace {

// Process attach: the module's path and its resource cache.
__attribute__((constructor)) void ModuleLoaded() {
  mv::UniString path = mv::ModuleFilePath();
  size_t n = path.Length() < 260 ? path.Length() : 260;
  for (size_t i = 0; i < n; ++i) mv::moduleFilePath[i] = path[i];
  mv::moduleFilePath[n] = 0;
  mv::SetResourceModule(mv::OpenModuleResources(path));
}

// Process detach: drop the resources; a host context still set means the host
// never called the unload entry.
__attribute__((destructor)) void ModuleUnloaded() {
  mv::CloseModuleResources(mv::ResourceModule());
  mv::SetResourceModule(MV_NO_RES_MODULE);
  if (mv::HostContext() != 0) {
    std::string path = mv::UniString(reinterpret_cast<const char16_t*>(mv::moduleFilePath)).ToUtf8();
    mv::DebugPrint("Abnormal add-on termination (\"%s\")\n", path.c_str());
    mv::SetHostContext(0);
  }
}

}  // namespace

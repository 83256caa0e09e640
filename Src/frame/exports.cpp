// The module's two exports and its load and unload notifications.
#include <cstring>

#include "addon_state.h"
#include "entry_points.h"
#include "base/debug.h"
#include "host/boundary.h"
#include "host/host_calls.h"
#include "host/os_module.h"
#include "host/resources.h"
#include "merivo/host_table.h"
#include "merivo/platform_api.h"

namespace {

bool resourcesOpened = false;

// The resource cache is set up on the host's first call rather than in the
// load notification: on Windows that runs under the loader lock, where reading
// files through another library is unsafe. Nothing reads a resource before the
// entry points, all of which come after the two exports. Memory short here
// leaves the module without resources until the next export: its environment
// check then answers 0, and the host does not load it.
void OpenResourcesOnce() noexcept {
  if (resourcesOpened) return;
  resourcesOpened = mv::Guarded(false, [] {
    mv::SetResourceModule(
        mv::OpenModuleResources(mv::UniString(reinterpret_cast<const char16_t*>(mv::moduleFilePath))));
    return true;
  });
}

// Process attach: the module's own path (empty when memory is short).
void ModuleLoaded() noexcept {
  mv::Guarded(false, [] {
    mv::UniString path = mv::ModuleFilePath();
    size_t n = path.Length() < 260 ? path.Length() : 260;
    for (size_t i = 0; i < n; ++i) mv::moduleFilePath[i] = path[i];
    mv::moduleFilePath[n] = 0;
    return true;
  });
}

// Process detach: drop the resources; a host context still set means the host
// never called the unload entry.
void ModuleUnloaded() noexcept {
  mv::CloseModuleResources(mv::ResourceModule());
  mv::SetResourceModule(MV_NO_RES_MODULE);
  if (mv::HostContext() != 0) {
    mv::Guarded(false, [] {
      std::string path = mv::UniString(reinterpret_cast<const char16_t*>(mv::moduleFilePath)).ToUtf8();
      mv::DebugPrint("Abnormal add-on termination (\"%s\")\n", path.c_str());
      return true;
    });
    mv::SetHostContext(0);
  }
}

}  // namespace

MV_ADDON_EXPORT void GetExportedFuncAddrs(MvExportedEntryBlock* block) {
  OpenResourcesOnce();
  if (!block) return;
  std::memset(block, 0, sizeof *block);
  block->interfaceVersion = MV_INTERFACE_VERSION;
  block->checkEnvironment = &mv::CheckAddOnEnvironment;
  block->registerInterface = &mv::RegisterAddOnInterface;
  block->initialize = &mv::InitializeAddOn;
  block->unload = &mv::UnloadAddOn;
  block->apiVersion = MV_API_VERSION;
}

MV_ADDON_EXPORT int32_t SetImportedFuncAddrs(const MvHostFunctionTable* table) {
  OpenResourcesOnce();
  mv::ReceiveHostTable(table);
  return 0;
}

#if defined(_WIN32)

// The system's notifications for a DLL: reason 1 is process attach, 0 process
// detach (DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH); thread notifications are
// not used.
extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long reason, void* /*reserved*/) {
  if (reason == 1) ModuleLoaded();
  if (reason == 0) ModuleUnloaded();
  return 1;
}

#else

namespace {
__attribute__((constructor)) void LoadNotification() { ModuleLoaded(); }
__attribute__((destructor)) void UnloadNotification() { ModuleUnloaded(); }
}  // namespace

#endif

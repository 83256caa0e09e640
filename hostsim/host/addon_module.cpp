#include "addon_module.h"

#include <dlfcn.h>

namespace merivo::host {

bool AddOnModule::Open(const std::filesystem::path& file, std::string* error) {
  Close();
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    if (error) *error = "cannot load module " + file.string() + ": " + (why ? why : "unknown error");
    return false;
  }
  // The exports are C functions; the object pointer from dlsym is turned
  // into a function pointer the way POSIX allows.
  void* get = dlsym(handle_, MV_EXPORT_GET_ENTRIES);
  void* set = dlsym(handle_, MV_EXPORT_SET_TABLE);
  if (!get || !set) {
    if (error) {
      *error = "module " + file.string() + " does not export " +
               (!get ? std::string(MV_EXPORT_GET_ENTRIES) : std::string(MV_EXPORT_SET_TABLE));
    }
    Close();
    return false;
  }
  getExports = reinterpret_cast<MvGetExportedFuncAddrsFn>(get);
  setTable = reinterpret_cast<MvSetImportedFuncAddrsFn>(set);
  return true;
}

void AddOnModule::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  getExports = nullptr;
  setTable = nullptr;
}

}  // namespace merivo::host

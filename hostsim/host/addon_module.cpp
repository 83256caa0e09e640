#include "addon_module.h"

#include "text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace merivo::host {
namespace {

std::string PathText(const std::filesystem::path& file) {
  std::u8string text = file.u8string();
  return std::string(text.begin(), text.end());
}

#if defined(_WIN32)

// By its UTF-16 path; the libraries it needs are looked for in its own folder
// first, then where the system looks.
void* LoadModule(const std::filesystem::path& file, std::string& why) {
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) why = LastSystemError();
  return reinterpret_cast<void*>(module);
}

// The exports are C functions; GetProcAddress answers them as FARPROC.
template <typename Fn>
Fn FindExport(void* module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)));
}

void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

#else

void* LoadModule(const std::filesystem::path& file, std::string& why) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    why = text ? text : "unknown error";
  }
  return handle;
}

// The exports are C functions; the object pointer from dlsym is turned into a
// function pointer the way POSIX allows.
template <typename Fn>
Fn FindExport(void* module, const char* name) {
  return reinterpret_cast<Fn>(dlsym(module, name));
}

void UnloadModule(void* module) { dlclose(module); }

#endif

}  // namespace

bool AddOnModule::Open(const std::filesystem::path& file, std::string* error) {
  Close();
  std::string why;
  handle_ = LoadModule(file, why);
  if (!handle_) {
    if (error) *error = "cannot load module " + PathText(file) + ": " + why;
    return false;
  }
  auto get = FindExport<MvGetExportedFuncAddrsFn>(handle_, MV_EXPORT_GET_ENTRIES);
  auto set = FindExport<MvSetImportedFuncAddrsFn>(handle_, MV_EXPORT_SET_TABLE);
  if (!get || !set) {
    if (error) {
      *error = "module " + PathText(file) + " does not export " +
               (!get ? std::string(MV_EXPORT_GET_ENTRIES) : std::string(MV_EXPORT_SET_TABLE));
    }
    Close();
    return false;
  }
  getExports = get;
  setTable = set;
  return true;
}

void AddOnModule::Close() {
  if (handle_) UnloadModule(handle_);
  handle_ = nullptr;
  getExports = nullptr;
  setTable = nullptr;
}

}  // namespace merivo::host

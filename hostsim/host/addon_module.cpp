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
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  const std::string name = PathText(file);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status))
    return fail("no module file " + name + ": nothing is there; give the path of the add-on's module file");
  if (std::filesystem::is_directory(status))
    return fail(name + " is a folder, not a module file; give the path of the add-on's module file in it");
  if (!std::filesystem::is_regular_file(status)) return fail(name + " is not a file, so it is no module");
  // By the path as given: the loader would look a bare file name up on the
  // system's library search path instead of taking the file that is there.
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  std::string why;
  handle_ = LoadModule(ec ? file : absolute, why);
  if (!handle_) return fail(name + " is not a module the system loader can load: " + why);
  auto get = FindExport<MvGetExportedFuncAddrsFn>(handle_, MV_EXPORT_GET_ENTRIES);
  auto set = FindExport<MvSetImportedFuncAddrsFn>(handle_, MV_EXPORT_SET_TABLE);
  if (!get || !set) {
    const std::string exports = std::string(MV_EXPORT_GET_ENTRIES) + " and " + MV_EXPORT_SET_TABLE;
    std::string missing = !get && !set ? "neither of them"
                          : !get       ? "not " + std::string(MV_EXPORT_GET_ENTRIES)
                                       : "not " + std::string(MV_EXPORT_SET_TABLE);
    Close();
    return fail(name + " loads, but it is no add-on module: an add-on module exports " + exports + ", and it exports " +
                missing);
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

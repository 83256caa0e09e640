/*
 * Finds the module's own file by asking dladdr which loaded file contains the address of this very
 * function, then makes that path absolute.
 */
#include "os_module.h"

#include <dlfcn.h>

#include <filesystem>

namespace mv {

UniString ModuleFilePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFilePath), &info) == 0 || !info.dli_fname) return UniString();
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(info.dli_fname, ec);
  // If no absolute path can be formed, the loader's name is used as it stands.
  UniString path = UniString::FromUtf8(ec ? std::string(info.dli_fname) : p.string());
  return path.Length() > 260 ? path.Substring(0, 260) : path;
}

}  // namespace mv

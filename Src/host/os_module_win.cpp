#include "os_module.h"

#include <windows.h>

#include <vector>

namespace mv {

UniString ModuleFilePath() {
  HMODULE module = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&ModuleFilePath), &module)) return UniString();
  // The path may be longer than the 260 units kept; the loader's answer is
  // taken whole and cut afterwards, as on the other systems.
  std::vector<wchar_t> buffer(1024);
  for (;;) {
    DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return UniString();
    if (n < buffer.size()) {
      std::u16string path(buffer.begin(), buffer.begin() + (n < 260 ? n : 260));
      return UniString(std::move(path));
    }
    if (buffer.size() >= 32768) return UniString();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace mv

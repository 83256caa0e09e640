// An add-on module loaded with the system loader, and its two exports.
#pragma once

#include <merivo/host_table.h>

#include <filesystem>
#include <string>

namespace merivo::host {

class AddOnModule {
 public:
  AddOnModule() = default;
  ~AddOnModule() { Close(); }
  AddOnModule(const AddOnModule&) = delete;
  AddOnModule& operator=(const AddOnModule&) = delete;

  // Loads the module file at that path (relative to the working folder) with
  // the system loader (dlopen, LoadLibraryExW) and finds both exports by
  // name. false with *error saying what to fix: nothing at the path, no
  // file, a file the loader refuses (and its reason), or a library without
  // the two exports.
  bool Open(const std::filesystem::path& file, std::string* error);
  // Unloads it; the module's own unload notification runs here.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  MvGetExportedFuncAddrsFn getExports = nullptr;
  MvSetImportedFuncAddrsFn setTable = nullptr;

 private:
  void* handle_ = nullptr;
};

}  // namespace merivo::host

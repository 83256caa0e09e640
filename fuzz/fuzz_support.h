// Shared by the file reader fuzz targets: a scratch file per process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/location.h"

namespace mv::fuzz {

inline std::filesystem::path ScratchPath(const char* name) {
  static const std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / ("merivo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder / name;
}

inline Location WriteScratch(const char* name, const uint8_t* data, size_t size) {
  std::filesystem::path path = ScratchPath(name);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  return Location::FromUtf8Path(path.string());
}

}  // namespace mv::fuzz

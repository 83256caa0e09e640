// Shared by the file reader fuzz targets: a scratch file per process.
//
// The scratch folder lies in memory where the system has a memory file
// system (/dev/shm): every run writes and reads files, and the list writers
// flush each save to the disk, which on a disk bounds the runs per second.
// TMPDIR, when set, still chooses the folder.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/location.h"

namespace mv::fuzz {

inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ec)) base = "/dev/shm";
    auto p = base / ("merivo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  // Registered once the folder exists, so it runs before the folder's name is destroyed.
  static const bool removedAtExit = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
  }) == 0;
  (void)removedAtExit;
  return folder;
}

inline std::filesystem::path ScratchPath(const char* name) { return ScratchFolder() / name; }

inline Location WriteScratch(const char* name, const uint8_t* data, size_t size) {
  std::filesystem::path path = ScratchPath(name);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  return Location::FromUtf8Path(path.string());
}

}  // namespace mv::fuzz

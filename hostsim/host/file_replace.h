// Replacing a file of the project whole, as the host saves its preferences
// and library parts (file_replace_posix.cpp, file_replace_win.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace merivo::host {

// Replaces `file` whole by `bytes`: a temporary file of a name of its own is
// created new in the same folder (never through a symbolic link), written,
// flushed to the disk and renamed over the old file, then the folder is
// flushed. The new file takes the old file's permission bits (Windows has
// none: there MoveFileExW writes the rename through instead). false on any
// failure, with *error saying why, the old file as it was and no temporary
// left.
[[nodiscard]] bool ReplaceFileWhole(const std::filesystem::path& file, std::string_view bytes, std::string* error);

}  // namespace merivo::host

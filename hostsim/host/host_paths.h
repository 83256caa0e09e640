// The host's own file calls at any length of path. On Windows they pass the
// long-path form to Win32 itself: the C runtime's calls, which
// std::filesystem uses there, stop at 260 units a path, and its folder
// listing then lists another folder instead of failing. On POSIX they are
// std::filesystem's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace merivo::host {

// The path as the system's file calls take it: on Windows the long-path form
// ("\\?\C:\...", "\\?\UNC\server\share\...") of the absolute, normalised
// path; on POSIX the path as it is.
std::filesystem::path SystemPath(const std::filesystem::path& path);

// What the path names, a symbolic link followed.
bool Exists(const std::filesystem::path& path);
bool IsFolder(const std::filesystem::path& path);
bool IsFile(const std::filesystem::path& path);

// Every regular file below `root`, in sub folders too (links to folders are
// not followed, and a sub folder the host may not read is passed over), as
// root / relative path. false, with *error saying why, when root or a folder
// below it cannot be listed.
[[nodiscard]] bool FilesBelow(const std::filesystem::path& root, std::vector<std::filesystem::path>& files,
                              std::string* error);

}  // namespace merivo::host

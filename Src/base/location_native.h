// The path rules of the operating system under Location: separators, the root
// of a full path, whether two paths name the same entry, and the conversion
// to and from std::filesystem paths.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "uni_string.h"

namespace mv::native {

// The separator a Location writes ('/', or '\\' on Windows).
extern const char16_t kPathSeparator;
// Whether the unit separates names ('/'; on Windows also '\\').
bool IsPathSeparator(char16_t unit);
// The path with every separator written as kPathSeparator.
std::u16string WithNativeSeparators(std::u16string_view path);
// Units of the root of a full path with native separators: 1 for "/" on
// POSIX; 3 for "C:\", the length of "\\server\share" on Windows. 0 when the
// text is not a full path.
size_t FullPathRootLength(std::u16string_view path);
// Whether two paths name the same entry as far as the text tells: equal
// units, or equal but for letter case on Windows, as its file systems compare.
bool SamePathText(std::u16string_view a, std::u16string_view b);

// Calls `fn(name, isFolder)` for each entry of the folder at `path` ("." and
// ".." left out; a link counts as what it leads to) until fn answers false.
// false when the folder cannot be listed. Asks the system itself: the
// standard library's directory iterator ends the program when memory runs
// out, where this throws std::bad_alloc.
bool ListFolder(const UniString& path, const std::function<bool(const UniString& name, bool isFolder)>& fn);

// A std::filesystem path for a path of UTF-16 units, and back.
std::filesystem::path ToFsPath(const UniString& path);
UniString FromFsPath(const std::filesystem::path& path);

}  // namespace mv::native

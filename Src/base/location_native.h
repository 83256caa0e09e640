// The path rules of the operating system under Location: separators, the root
// of a full path, whether two paths name the same entry, and the conversion
// to and from std::filesystem paths.
#pragma once

#include <cstddef>
#include <filesystem>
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

// Bytes of the units as UTF-8, as UniString::ToUtf8 writes them (a lone
// surrogate in three bytes).
size_t Utf8Length(std::u16string_view units);

// Whether a full path with native separators is within the system's limit
// of a path: on POSIX fewer than PATH_MAX bytes as UTF-8 (the limit counts
// the terminating zero); on Windows, where every file call takes the long
// form ("\\?\" before a drive path, "\\?\UNC\" for "\\server"), the long
// form with its terminating zero within 32,767 units.
bool PathFitsSystem(std::u16string_view path);

// A std::filesystem path for a path of UTF-16 units, and back.
std::filesystem::path ToFsPath(const UniString& path);
UniString FromFsPath(const std::filesystem::path& path);

}  // namespace mv::native

// The path rules of the operating system under Location: separators, the root
// of a full path, whether two paths name the same entry, the conversion to
// and from std::filesystem paths, and the calls that ask the system what a
// path names and what a folder holds.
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
// Whether a name stands for "." or "..": on POSIX only those; on Windows any
// name of dots and blanks alone, which the system trims to one of them (or to
// nothing).
bool IsDotName(std::u16string_view name);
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

// What a full path names, a symbolic link followed (a link to nothing names
// nothing).
enum class EntryKind { Nothing, File, Folder, Other };
EntryKind KindOf(const UniString& fullPath);
// Calls fn for every entry of the folder at the full path ("." and ".." left
// out) until fn answers false; isFolder follows a symbolic link. false when
// the folder cannot be listed, also part way through.
bool ListFolder(const UniString& fullPath, const std::function<bool(const UniString& name, bool isFolder)>& fn);
// Makes a folder at the full path (never through a symbolic link at that
// name); false when it could not be made, also when something is there.
bool MakeFolder(const UniString& fullPath);

#if defined(_WIN32)
// The long-path form of a full path, which every file call of the module
// passes to Windows: "\\?\C:\..." or "\\?\UNC\server\share\...". Without it
// Windows stops at 260 units a path. The form turns off the system's own
// path rules, so they are applied here: "." and ".." are resolved (never
// above the root) and empty names dropped. A path in that form already is
// kept; a text that is no full path is passed on as it is.
std::wstring SystemPath(std::u16string_view fullPath);
#endif

}  // namespace mv::native

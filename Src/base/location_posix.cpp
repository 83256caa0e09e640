// POSIX path rules: "/" is the one root and the one separator, and names
// compare unit for unit.
#include <limits.h>

#include "location_native.h"

namespace mv::native {

const char16_t kPathSeparator = u'/';

bool IsPathSeparator(char16_t unit) { return unit == u'/'; }

std::u16string WithNativeSeparators(std::u16string_view path) { return std::u16string(path); }

size_t FullPathRootLength(std::u16string_view path) { return !path.empty() && path[0] == u'/' ? 1 : 0; }

bool SamePathText(std::u16string_view a, std::u16string_view b) { return a == b; }

std::filesystem::path ToFsPath(const UniString& path) { return std::filesystem::path(path.ToUtf8()); }

UniString FromFsPath(const std::filesystem::path& path) { return UniString::FromUtf8(path.native()); }

bool PathFitsSystem(std::u16string_view path) {
#ifdef PATH_MAX
  constexpr size_t kMaxPathBytes = PATH_MAX;
#else
  constexpr size_t kMaxPathBytes = 4096;
#endif
  return Utf8Length(path) < kMaxPathBytes;
}

}  // namespace mv::native

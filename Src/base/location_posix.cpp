// POSIX path rules: "/" is the one root and the one separator, and names
// compare unit for unit.
#include <limits.h>

#include "location_native.h"

#include <system_error>

namespace mv::native {

const char16_t kPathSeparator = u'/';

bool IsPathSeparator(char16_t unit) { return unit == u'/'; }

std::u16string WithNativeSeparators(std::u16string_view path) { return std::u16string(path); }

size_t FullPathRootLength(std::u16string_view path) { return !path.empty() && path[0] == u'/' ? 1 : 0; }

bool IsDotName(std::u16string_view name) { return name == u"." || name == u".."; }

bool SamePathText(std::u16string_view a, std::u16string_view b) { return a == b; }

std::filesystem::path ToFsPath(const UniString& path) { return std::filesystem::path(path.ToUtf8()); }

UniString FromFsPath(const std::filesystem::path& path) { return UniString::FromUtf8(path.native()); }

EntryKind KindOf(const UniString& fullPath) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(ToFsPath(fullPath), ec);
  if (ec || !std::filesystem::exists(status)) return EntryKind::Nothing;
  if (std::filesystem::is_directory(status)) return EntryKind::Folder;
  return std::filesystem::is_regular_file(status) ? EntryKind::File : EntryKind::Other;
}

bool ListFolder(const UniString& fullPath, const std::function<bool(const UniString&, bool)>& fn) {
  std::error_code ec;
  std::filesystem::directory_iterator it(ToFsPath(fullPath), ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code ec2;
    const bool isFolder = it->is_directory(ec2);
    if (!fn(FromFsPath(it->path().filename()), isFolder)) break;
  }
  return !ec;
}

bool PathFitsSystem(std::u16string_view path) {
#ifdef PATH_MAX
  constexpr size_t kMaxPathBytes = PATH_MAX;
#else
  constexpr size_t kMaxPathBytes = 4096;
#endif
  return Utf8Length(path) < kMaxPathBytes;
}

}  // namespace mv::native

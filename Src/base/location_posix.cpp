// POSIX path rules: "/" is the one root and the one separator, and names
// compare unit for unit.
#include <limits.h>

#include "location_native.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include <system_error>

namespace mv::native {

const char16_t kPathSeparator = u'/';

bool IsPathSeparator(char16_t unit) { return unit == u'/'; }

// Nothing is converted: a backslash is an ordinary character in a POSIX name, and changing it
// would name another file.
std::u16string WithNativeSeparators(std::u16string_view path) { return std::u16string(path); }

// The root is one unit even for "//a"; the second separator then counts as an empty name, which
// makes the path not plain.
size_t FullPathRootLength(std::u16string_view path) { return !path.empty() && path[0] == u'/' ? 1 : 0; }

bool IsDotName(std::u16string_view name) { return name == u"." || name == u".."; }

bool SamePathText(std::u16string_view a, std::u16string_view b) { return a == b; }

std::filesystem::path ToFsPath(const UniString& path) { return std::filesystem::path(path.ToUtf8()); }

UniString FromFsPath(const std::filesystem::path& path) { return UniString::FromUtf8(path.native()); }

EntryKind KindOf(const UniString& fullPath) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(ToFsPath(fullPath), ec);
  // An entry that cannot be examined, for instance behind a folder without search permission, also
  // counts as Nothing.
  if (ec || !std::filesystem::exists(status)) return EntryKind::Nothing;
  if (std::filesystem::is_directory(status)) return EntryKind::Folder;
  return std::filesystem::is_regular_file(status) ? EntryKind::File : EntryKind::Other;
}

// The system's own listing: the standard library's directory iterator ends
// the program when memory runs out, where this throws std::bad_alloc.
bool ListFolder(const UniString& fullPath, const std::function<bool(const UniString&, bool)>& fn) {
  const std::string folder = fullPath.ToUtf8();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  // Closes the folder on every way out, also when fn throws.
  struct Close {
    DIR* dir;
    ~Close() { ::closedir(dir); }
  } close{dir};
  for (;;) {
    // readdir answers null both at the end and on a failure, and only errno tells them apart. It
    // is cleared before each call because stat or fn may have left a value in it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) return errno == 0;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    bool isFolder = entry->d_type == DT_DIR;
    // The type in the entry saves a stat call, but some file systems do not give it, and for a
    // link the target counts. If stat fails, the entry is still reported, as no folder.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat status {};
      const std::string full = folder + "/" + std::string(name);
      isFolder = ::stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    if (!fn(UniString::FromUtf8(name), isFolder)) return true;
  }
}

bool PathFitsSystem(std::u16string_view path) {
#ifdef PATH_MAX
  constexpr size_t kMaxPathBytes = PATH_MAX;
#else
  constexpr size_t kMaxPathBytes = 4096;
#endif
  // The strict comparison leaves room for the terminating zero: with a limit of 4096, a path of
  // 4095 bytes fits and one of 4096 does not.
  return Utf8Length(path) < kMaxPathBytes;
}

// The umask reduces the mode: 022 gives a folder with 0755.
bool MakeFolder(const UniString& fullPath) { return ::mkdir(fullPath.ToUtf8().c_str(), 0777) == 0; }

}  // namespace mv::native

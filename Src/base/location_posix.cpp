// POSIX path rules: "/" is the one root and the one separator, and names
// compare unit for unit.
#include "location_native.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace mv::native {

const char16_t kPathSeparator = u'/';

bool IsPathSeparator(char16_t unit) { return unit == u'/'; }

std::u16string WithNativeSeparators(std::u16string_view path) { return std::u16string(path); }

size_t FullPathRootLength(std::u16string_view path) { return !path.empty() && path[0] == u'/' ? 1 : 0; }

bool SamePathText(std::u16string_view a, std::u16string_view b) { return a == b; }

bool ListFolder(const UniString& path, const std::function<bool(const UniString&, bool)>& fn) {
  const std::string folder = path.ToUtf8();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  struct Close {
    DIR* dir;
    ~Close() { ::closedir(dir); }
  } close{dir};
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) return errno == 0;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat status {};
      const std::string full = folder + "/" + std::string(name);
      isFolder = ::stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    if (!fn(UniString::FromUtf8(name), isFolder)) return true;
  }
}

std::filesystem::path ToFsPath(const UniString& path) { return std::filesystem::path(path.ToUtf8()); }

UniString FromFsPath(const std::filesystem::path& path) { return UniString::FromUtf8(path.native()); }

}  // namespace mv::native

// Full paths for test fixtures that are valid on the system the tests run on:
// a POSIX path as written, or the same path on drive C: on Windows, so that a
// fixture location is a valid one there too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/location.h"
#include "base/uni_string.h"

namespace mv::test {

// "/projekt/AVA" on POSIX, "C:\projekt\AVA" on Windows.
inline UniString PlatformPath(std::u16string_view posixPath) {
#if defined(_WIN32)
  std::u16string path = u"C:" + std::u16string(posixPath);
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return UniString(std::move(path));
#else
  return UniString(std::u16string(posixPath));
#endif
}
inline UniString PlatformPathOf(const UniString& posixPath) { return PlatformPath(posixPath.Units()); }

// A std::filesystem path as UTF-8 (never the ANSI code page of Windows).
inline std::string PathUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The location of a path of this machine, made absolute first.
inline Location LocationOfPath(const std::filesystem::path& path) {
  return Location::FromUtf8Path(PathUtf8(std::filesystem::absolute(path)));
}

}  // namespace mv::test

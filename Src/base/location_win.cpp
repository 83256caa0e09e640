// Windows path rules: drive roots ("C:\") and UNC roots ("\\server\share"),
// '\' and '/' as separators, names equal but for letter case as the file
// systems compare them, and UTF-16 paths to the system (never the ANSI code
// page, which cannot hold every name).
#include <windows.h>

#include <string>
#include <string_view>

#include "location_native.h"

namespace mv::native {

const char16_t kPathSeparator = u'\\';

bool IsPathSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

std::u16string WithNativeSeparators(std::u16string_view path) {
  std::u16string out(path);
  for (char16_t& unit : out) {
    if (unit == u'/') unit = u'\\';
  }
  return out;
}

size_t FullPathRootLength(std::u16string_view path) {
  auto isLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (path.size() >= 3 && isLetter(path[0]) && path[1] == u':' && path[2] == u'\\') return 3;
  if (path.size() < 5 || path[0] != u'\\' || path[1] != u'\\') return 0;
  // "\\server\share": both names present, the root ends before the next '\'.
  size_t serverEnd = path.find(u'\\', 2);
  if (serverEnd == std::u16string_view::npos || serverEnd == 2) return 0;
  size_t shareEnd = path.find(u'\\', serverEnd + 1);
  if (shareEnd == std::u16string_view::npos) shareEnd = path.size();
  return shareEnd > serverEnd + 1 ? shareEnd : 0;
}

bool SamePathText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool ListFolder(const UniString& path, const std::function<bool(const UniString&, bool)>& fn) {
  const std::u16string& units = path.Units();
  std::wstring pattern(units.begin(), units.end());
  if (pattern.empty() || !IsPathSeparator(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  struct Close {
    HANDLE find;
    ~Close() { FindClose(find); }
  } close{find};
  do {
    const std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!fn(UniString(std::u16string(name.begin(), name.end())), isFolder)) return true;
  } while (FindNextFileW(find, &data));
  return GetLastError() == ERROR_NO_MORE_FILES;
}

std::filesystem::path ToFsPath(const UniString& path) {
  const std::u16string& units = path.Units();
  return std::filesystem::path(std::wstring(units.begin(), units.end()));
}

UniString FromFsPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return UniString(std::u16string(wide.begin(), wide.end()));
}

}  // namespace mv::native

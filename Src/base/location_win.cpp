// Windows path rules: drive roots ("C:\") and UNC roots ("\\server\share"),
// '\' and '/' as separators, names equal but for letter case as the file
// systems compare them, and UTF-16 paths to the system (never the ANSI code
// page, which cannot hold every name) in the long-path form.
#include <windows.h>

#include <vector>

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

bool IsDotName(std::u16string_view name) {
  return !name.empty() && name.find_first_not_of(u". ") == std::u16string_view::npos;
}

bool SamePathText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::filesystem::path ToFsPath(const UniString& path) {
  const std::u16string& units = path.Units();
  return std::filesystem::path(std::wstring(units.begin(), units.end()));
}

UniString FromFsPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return UniString(std::u16string(wide.begin(), wide.end()));
}

std::wstring SystemPath(std::u16string_view fullPath) {
  const std::u16string_view longForm = u"\\\\?\\";
  if (fullPath.substr(0, longForm.size()) == longForm) return std::wstring(fullPath.begin(), fullPath.end());
  const std::u16string path = WithNativeSeparators(fullPath);
  const size_t root = FullPathRootLength(path);
  if (root == 0) return std::wstring(path.begin(), path.end());
  // "C:\" stays as it is, "\\server\share" becomes "UNC\server\share".
  std::u16string out(longForm);
  if (path[1] == u':') {
    out += path.substr(0, root);
  } else {
    out += u"UNC\\";
    out += path.substr(2, root - 2);
  }
  std::vector<std::u16string_view> names;
  const std::u16string_view rest = std::u16string_view(path).substr(root);
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find(u'\\', start);
    if (end == std::u16string_view::npos) end = rest.size();
    const std::u16string_view name = rest.substr(start, end - start);
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != u".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  for (const std::u16string_view name : names) {
    if (out.back() != u'\\') out += u'\\';
    out += name;
  }
  return std::wstring(out.begin(), out.end());
}

EntryKind KindOf(const UniString& fullPath) {
  const std::wstring path = SystemPath(fullPath.Units());
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Nothing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link: what it leads to counts. Opening it with no access follows it.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return EntryKind::Nothing;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!known) return EntryKind::Nothing;
    attributes = info.dwFileAttributes;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

// FindFirstFileExW on the long-path form: the C runtime's folder listing
// (which std::filesystem uses) cannot take that form, and past 260 units it
// lists another folder instead of failing.
bool ListFolder(const UniString& fullPath, const std::function<bool(const UniString&, bool)>& fn) {
  std::wstring pattern = SystemPath(fullPath.Units());
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  // A drive's root may hold nothing at all, not even "." and "..".
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  // Closed also when memory runs out in the caller's function.
  struct Close {
    HANDLE search;
    ~Close() { FindClose(search); }
  } close{search};
  bool listed = true;
  for (;;) {
    const std::wstring_view name(entry.cFileName);
    if (name != L"." && name != L"..") {
      bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      UniString text(std::u16string(name.begin(), name.end()));
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        UniString full = fullPath;
        if (!IsPathSeparator(full.Units().back())) full.Append(kPathSeparator);
        isFolder = KindOf(full.Append(text)) == EntryKind::Folder;
      }
      if (!fn(text, isFolder)) break;
    }
    if (!FindNextFileW(search, &entry)) {
      listed = GetLastError() == ERROR_NO_MORE_FILES;
      break;
    }
  }
  return listed;
}

bool PathFitsSystem(std::u16string_view path) {
  // The long form's limit, its terminating zero included; "\\?\" comes before
  // a drive path, "\\?\UNC" takes the place of the first '\' of "\\server".
  constexpr size_t kMaxLongPathUnits = 32767;
  const size_t prefix = path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\' ? 6 : 4;
  return path.size() + prefix < kMaxLongPathUnits;
}

bool MakeFolder(const UniString& fullPath) {
  return CreateDirectoryW(SystemPath(fullPath.View()).c_str(), nullptr) != 0;
}

}  // namespace mv::native

/*
 * Answers what a path names and lists the files below a folder, with one half for Windows and one
 * for POSIX. On Windows every query first passes its path through SystemPath and then asks Win32:
 * Exists, IsFolder and IsFile test the one attribute word that AttributesOf returns, and
 * FilesBelow recurses through ListBelow. The POSIX half hands the same questions to
 * std::filesystem with an error code, so a failed query answers false. Nothing is kept between
 * calls.
 */
#include "host_paths.h"

#include <system_error>

#include "project.h"

#ifdef _WIN32
#include <windows.h>

#include "text.h"
#endif

namespace merivo::host {
namespace fs = std::filesystem;

#ifdef _WIN32

fs::path SystemPath(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  // The "\\?\" prefix turns off the system's own handling of ".", ".." and forward slashes, so the
  // path has to be normalised before it gets one.
  const std::wstring text = full.lexically_normal().wstring();
  // This test must come before the next, since a prefixed path also starts with two backslashes
  // and would get a second prefix.
  if (text.rfind(LR"(\\?\)", 0) == 0) return text;
  if (text.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + text.substr(2);
  if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\') return LR"(\\?\)" + text;
  return text;
}

namespace {

// The attributes of what the path names, a link followed; nothing for
// nothing there (a link to nothing included).
DWORD AttributesOf(const fs::path& path) {
  const fs::path system = SystemPath(path);
  DWORD attributes = GetFileAttributesW(system.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return attributes;
  // Access 0 is enough to read attributes, and FILE_FLAG_BACKUP_SEMANTICS is what lets the call
  // open a folder. The open follows the link, so a link to nothing fails here.
  HANDLE h = CreateFileW(system.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return known ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool ListBelow(const fs::path& folder, std::vector<fs::path>& files, bool top, std::string* error) {
  std::wstring pattern = SystemPath(folder).wstring();
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // An empty drive root has no "." entry and so reports ERROR_FILE_NOT_FOUND; a folder that does
    // not exist reports another code and fails.
    if (code == ERROR_FILE_NOT_FOUND || (!top && code == ERROR_ACCESS_DENIED)) return true;
    if (error) *error = "cannot list " + PathToUtf8(folder) + ": " + LastSystemError();
    return false;
  }
  bool listed = true;
  do {
    const std::wstring name(entry.cFileName);
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = entry.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Not entering linked folders also keeps a link to a parent from recursing without end.
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) listed = ListBelow(folder / name, files, false, error);
    } else if (!(attributes & FILE_ATTRIBUTE_DEVICE) && IsFile(folder / name)) {
      files.push_back(folder / name);
    }
  } while (listed && FindNextFileW(search, &entry));
  // With `listed` still true the loop ended on FindNextFileW, so the last error is its own. After
  // a failed sub folder *error already holds the reason.
  if (listed && GetLastError() != ERROR_NO_MORE_FILES) {
    if (error) *error = "cannot list " + PathToUtf8(folder) + ": " + LastSystemError();
    listed = false;
  }
  FindClose(search);
  return listed;
}

}  // namespace

bool Exists(const fs::path& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const fs::path& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const fs::path& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool FilesBelow(const fs::path& root, std::vector<fs::path>& files, std::string* error) {
  return ListBelow(root, files, true, error);
}

#else

fs::path SystemPath(const fs::path& path) { return path; }

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool FilesBelow(const fs::path& root, std::vector<fs::path>& files, std::string* error) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // A code of its own for each entry: one whose kind cannot be read is left out, and the walk
    // goes on.
    std::error_code kind;
    if (it->is_regular_file(kind)) files.push_back(it->path());
  }
  if (ec && error) *error = "cannot list " + PathToUtf8(root) + ": " + ec.message();
  return !ec;
}

#endif

}  // namespace merivo::host

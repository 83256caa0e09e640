// Windows side of the file library: UTF-16 paths, a temporary created with
// CREATE_NEW, FlushFileBuffers, and MoveFileExW to put it in place.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "file_native.h"
#include "uni_string.h"

namespace mv::native {
namespace {

std::wstring Wide(const std::string& utf8) {
  const UniString text = UniString::FromUtf8(utf8);
  const std::u16string& units = text.Units();
  return std::wstring(units.begin(), units.end());
}

HANDLE AsHandle(intptr_t descriptor) { return reinterpret_cast<HANDLE>(descriptor); }

// While another process opens, renames or replaces a file, Windows refuses
// others access for that moment: such a refusal is tried again for about a
// second before it counts.
constexpr int kSharingAttempts = 50;
constexpr DWORD kSharingPauseMs = 20;

bool IsSharingRefusal(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

}  // namespace

SystemPath ToSystemPath(const std::string& utf8Path) { return Wide(utf8Path); }

NewFile::~NewFile() {
  if (descriptor_ >= 0) CloseHandle(AsHandle(descriptor_));
}

// Windows keeps no permission bits: the new file is a plain one (a read-only
// old file then refuses to be replaced, and stays as it was).
CreateResult NewFile::Create(const SystemPath& path, uint32_t) {
  if (descriptor_ >= 0) return CreateResult::Failed;
  // CREATE_NEW fails on any existing name, a symbolic link or junction
  // included, and so never writes through one; no other process may open the
  // temporary while it is written.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    descriptor_ = reinterpret_cast<intptr_t>(h);
    return CreateResult::Created;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateResult::NameTaken : CreateResult::Failed;
}

bool NewFile::SetPermissions(uint32_t) { return descriptor_ >= 0; }

bool NewFile::WriteAll(std::string_view bytes) {
  if (descriptor_ < 0) return false;
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(AsHandle(descriptor_), bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool NewFile::Flush() { return descriptor_ >= 0 && FlushFileBuffers(AsHandle(descriptor_)); }

bool NewFile::Close() {
  if (descriptor_ < 0) return false;
  const bool closed = CloseHandle(AsHandle(descriptor_));
  descriptor_ = -1;
  return closed;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::wstring wide = Wide(path);
  if (std::string_view(mode) != "rb") {
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(wide.c_str(), wideMode.c_str());
  }
  // A reader shares the file for deleting too, so that a save elsewhere may
  // replace it while it is read (the reader keeps the old file's bytes).
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kSharingAttempts; ++attempt) {
    h = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
    Sleep(kSharingPauseMs);
  }
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (!file) _close(descriptor);
  return file;
}

std::optional<uint64_t> OpenFileLength(std::FILE* file) {
  const intptr_t handle = _get_osfhandle(_fileno(file));
  LARGE_INTEGER size{};
  if (handle == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

std::optional<uint32_t> PermissionsOf(const SystemPath& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return std::nullopt;
  }
  return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
}

// Replaces the target in one step, the entry written through to the disk
// before it answers. A target that a reader holds open without sharing it
// for deleting is tried again for a while.
bool RenameOver(const SystemPath& source, const SystemPath& target) {
  for (int attempt = 0; attempt < kSharingAttempts; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (!IsSharingRefusal(error) || (attributes != INVALID_FILE_ATTRIBUTES &&
                                     (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))) {
      return false;  // not a passing refusal
    }
    Sleep(kSharingPauseMs);
  }
  return false;
}

// MOVEFILE_WRITE_THROUGH has flushed the rename already; a folder has no
// handle to flush for a program without backup rights.
bool FlushFolder(const SystemPath&) { return true; }

bool RemoveFile(const SystemPath& path) { return DeleteFileW(path.c_str()); }

uint64_t ProcessId() { return GetCurrentProcessId(); }

}  // namespace mv::native

// Windows side of the file library: UTF-16 paths in the long-path form, a
// temporary created with CREATE_NEW, FlushFileBuffers, and MoveFileExW to put
// it in place.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "file_native.h"
#include "location_native.h"
#include "uni_string.h"

namespace mv::native {
namespace {

std::wstring Wide(const std::string& utf8) { return SystemPath(UniString::FromUtf8(utf8).Units()); }

HANDLE AsHandle(intptr_t descriptor) { return reinterpret_cast<HANDLE>(descriptor); }

// While another process opens, renames or replaces a file, Windows refuses
// others access for that moment: such a refusal is tried again for about a
// second before it counts.
constexpr int kSharingAttempts = 50;
constexpr DWORD kSharingPauseMs = 20;

bool IsSharingRefusal(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

}  // namespace

NewFile::~NewFile() {
  if (descriptor_ >= 0) CloseHandle(AsHandle(descriptor_));
}

// Windows keeps no permission bits: the new file is a plain one (a read-only
// old file then refuses to be replaced, and stays as it was).
CreateResult NewFile::Create(const SystemPathText& path, uint32_t) {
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

std::FILE* OpenFile(const std::string& path, const char* mode, bool* heldOpen) {
  if (heldOpen) *heldOpen = false;
  const std::wstring wide = Wide(path);
  if (std::string_view(mode) != "rb") {
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(wide.c_str(), wideMode.c_str());
  }
  // A reader shares the file with other readers, and for deleting, so that
  // another program may delete it or rename it away meanwhile. It does not
  // share it for writing: a file that another program has open for writing
  // is refused (a sharing violation, tried again for a while), never read
  // half written, and no program may open it for writing while it is read.
  // Sharing for deleting does not let a save replace the file while it is
  // read: MoveFileExW replaces no file that any handle holds open (only a
  // rename with POSIX semantics would, on NTFS), so the save waits below.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kSharingAttempts; ++attempt) {
    h = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
    Sleep(kSharingPauseMs);
  }
  if (h == INVALID_HANDLE_VALUE) {
    if (heldOpen) *heldOpen = GetLastError() == ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (!file) _close(descriptor);
  return file;
}

std::optional<uint64_t> SizeOfOpenFile(std::FILE* file) {
  LARGE_INTEGER size{};
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

// The system reads ahead of a sequential reader by itself.
void AdviseWillRead(std::FILE*) {}

SystemPathText ToSystemPathText(const std::string& utf8Path) { return Wide(utf8Path); }

std::optional<uint32_t> PermissionsOf(const SystemPathText& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return std::nullopt;
  }
  return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
}

// Replaces the target in one step, the entry written through to the disk
// before it answers. Windows replaces no file that another handle holds
// open: without FILE_SHARE_DELETE its sharing rules refuse the rename, and
// with it MoveFileExW still refuses an open target (Wine refuses it whatever
// the handle shares, with ERROR_ACCESS_DENIED). Such a refusal is tried
// again for about a second, in case a reader lets go; then the save fails
// and the old file stays as it was.
bool RenameOver(const SystemPathText& source, const SystemPathText& target) {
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
bool FlushFolder(const SystemPathText&) { return true; }

bool RemoveFile(const SystemPathText& path) { return DeleteFileW(path.c_str()); }

uint64_t ProcessId() { return GetCurrentProcessId(); }

}  // namespace mv::native

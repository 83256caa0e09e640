// Windows side of replacing a file whole: a temporary created with CREATE_NEW,
// written, FlushFileBuffers, then MoveFileExW over the old file, every path
// in the long-path form.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

#include "file_replace.h"
#include "host_paths.h"
#include "text.h"

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

constexpr int kNameAttempts = 64;
constexpr std::size_t kNameUnitsInTemporary = 100;
constexpr int kSharingAttempts = 50;

// ".<name>.<process>.<counter>.<random>.tmp" beside the file.
fs::path TemporaryFor(const fs::path& file) {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32));
  std::wstring name = file.filename().wstring().substr(0, kNameUnitsInTemporary);
  wchar_t tail[64];
  std::swprintf(tail, 64, L".%lu.%llu.%016llx.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long long>(counter.fetch_add(1)), static_cast<unsigned long long>(random()));
  return file.parent_path() / (L"." + name + tail);
}

std::string Utf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}


bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + LastSystemError();
  return false;
}

}  // namespace

// Windows keeps no permission bits: the new file is a plain file, and a
// read-only old file refuses to be replaced (and stays as it was).
bool ReplaceFileWhole(const fs::path& file, std::string_view bytes, std::string* error) {
  fs::path temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
    if (attempt == kNameAttempts) return Fail(error, "no free temporary name beside " + Utf8(file));
    temporary = TemporaryFor(file);
    // CREATE_NEW refuses any existing name, a symbolic link included.
    handle = CreateFileW(SystemPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD code = GetLastError();
    if (handle == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return Fail(error, "cannot create " + Utf8(temporary));
    }
  }
  const std::string name = Utf8(temporary);
  std::string failure;  // the first step that failed, with the system's reason
  auto failed = [&](const std::string& what) {
    if (failure.empty()) failure = what + ": " + LastSystemError();
  };
  std::string_view rest = bytes;
  while (failure.empty() && !rest.empty()) {
    const DWORD chunk = rest.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(rest.size());
    DWORD written = 0;
    if (!WriteFile(handle, rest.data(), chunk, &written, nullptr) || written == 0) {
      failed("cannot write " + name);
    } else {
      rest.remove_prefix(written);
    }
  }
  if (failure.empty() && !FlushFileBuffers(handle)) failed("cannot flush " + name);
  if (!CloseHandle(handle)) failed("cannot write " + name);
  // A target that another handle holds open is not replaced, whatever that
  // handle shares (Wine, and MoveFileExW on Windows): tried again for about
  // a second.
  for (int attempt = 0; failure.empty(); ++attempt) {
    if (MoveFileExW(SystemPath(temporary).c_str(), SystemPath(file).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      break;
    }
    const DWORD code = GetLastError();
    if (attempt == kSharingAttempts || (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) ||
        IsFolder(file)) {
      SetLastError(code);
      failed("cannot replace " + Utf8(file));
    } else {
      Sleep(20);
    }
  }
  if (!failure.empty()) {
    DeleteFileW(SystemPath(temporary).c_str());
    if (error) *error = failure;
    return false;
  }
  return true;
}

}  // namespace merivo::host

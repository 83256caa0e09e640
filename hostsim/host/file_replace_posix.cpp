/*
 * Builds the new contents in a temporary beside the target and renames it into place, so a reader
 * finds the old file or the new one, not a half-written one. The order is fixed: create, set
 * permissions, write, flush, close, rename, then flush the folder. A step that fails before the
 * rename has its reason recorded, the steps after it are skipped except the close, and the
 * temporary is unlinked.
 */
#include "file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

constexpr int kNameAttempts = 64;
// Cuts a long name so that the added parts still fit the usual 255-byte limit: 1 + 100 + at most
// 63 bytes is 164.
constexpr std::size_t kNameBytesInTemporary = 100;

// ".<name>.<process>.<counter>.<random>.tmp" beside the file.
fs::path TemporaryFor(const fs::path& file) {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32));
  std::string name = file.filename().string().substr(0, kNameBytesInTemporary);
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%ld.%llu.%016llx.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(counter.fetch_add(1)), static_cast<unsigned long long>(random()));
  return file.parent_path() / ("." + name + tail);
}

// Repeats a call that a signal interrupted; it must answer below 0 and set errno when it fails.
template <typename Call>
auto Retried(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// write may take fewer bytes than offered: when 4 of 10 are taken, the next round offers the other
// 6. Empty input succeeds without a write.
bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = Retried([&] { return ::write(descriptor, bytes.data(), bytes.size()); });
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool ReplaceFileWhole(const fs::path& file, std::string_view bytes, std::string* error) {
  struct stat old {};
  // lstat does not follow a symbolic link, so a link counts as no old file and is itself replaced.
  const bool hadFile = ::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t permissions = hadFile ? (old.st_mode & 0777) : 0666;

  fs::path temporary;
  int descriptor = -1;
  for (int attempt = 0; descriptor < 0; ++attempt) {
    if (attempt == kNameAttempts) return Fail(error, "no free temporary name beside " + file.string());
    temporary = TemporaryFor(file);
    // O_EXCL refuses any existing name, a symbolic link included.
    descriptor = Retried([&] {
      return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
    });
    if (descriptor < 0 && errno != EEXIST && errno != ELOOP) return Fail(error, "cannot create " + temporary.string());
  }
  const std::string name = temporary.string();
  std::string failure;  // the first step that failed, with the system's reason
  auto failed = [&](const std::string& what) {
    if (failure.empty()) failure = what + ": " + std::strerror(errno);
  };
  // open narrows the mode by the umask, so the old bits are set again here, before any content is
  // written.
  if (hadFile && ::fchmod(descriptor, permissions) != 0) {
    failed("cannot set the permissions of " + name);
  } else if (!WriteAll(descriptor, bytes)) {
    failed("cannot write " + name);
  } else if (Retried([&] { return ::fsync(descriptor); }) != 0) {
    failed("cannot flush " + name);
  }
  // Not retried: Linux has released the descriptor even when close is interrupted, and another
  // thread may already hold its number.
  if (::close(descriptor) != 0) failed("cannot write " + name);
  if (failure.empty() && std::rename(name.c_str(), file.c_str()) != 0) failed("cannot replace " + file.string());
  if (!failure.empty()) {
    ::unlink(name.c_str());
    if (error) *error = failure;
    return false;
  }
  // The file is in place; a folder that cannot be flushed does not undo that.
  int folder = Retried([&] { return ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (folder >= 0) {
    Retried([&] { return ::fsync(folder); });
    ::close(folder);
  }
  return true;
}

}  // namespace merivo::host

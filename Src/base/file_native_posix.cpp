// POSIX side of the file library.
#include "file_native.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace mv::native {

// An object dropped before Close gives its descriptor back here, with no flush and no answer about
// errors. The file itself stays on the disk under its name.
NewFile::~NewFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

SystemPathText ToSystemPathText(const std::string& utf8Path) { return utf8Path; }

// An object that still holds a file refuses a second one, since overwriting descriptor_ would leak
// the first. After Close it can be used again.
CreateResult NewFile::Create(const SystemPathText& path, uint32_t permissions) {
  if (descriptor_ >= 0) return CreateResult::Failed;
  // O_EXCL fails on any existing name, a symbolic link included, without
  // following it; O_NOFOLLOW says the same for systems that would.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  do {
    // The process's umask takes bits away from this mode: 0666 under a umask of 022 makes a 0644
    // file. SetPermissions goes through fchmod, which the umask does not touch, so it sets the
    // exact bits.
    descriptor_ = ::open(path.c_str(), flags, static_cast<mode_t>(permissions & 0777));
  } while (descriptor_ < 0 && errno == EINTR);
  if (descriptor_ >= 0) return CreateResult::Created;
  return errno == EEXIST || errno == ELOOP ? CreateResult::NameTaken : CreateResult::Failed;
}

bool NewFile::SetPermissions(uint32_t permissions) {
  return descriptor_ >= 0 && ::fchmod(descriptor_, static_cast<mode_t>(permissions & 0777)) == 0;
}

bool NewFile::WriteAll(std::string_view bytes) {
  if (descriptor_ < 0) return false;
  // write may take fewer bytes than it was given: if it takes 4 of 10, the next round offers the
  // remaining 6. Empty input succeeds without a call. After false, some of the bytes may already
  // be in the file.
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, as a call that makes no progress would keep the loop running
    // for ever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool NewFile::Flush() {
  if (descriptor_ < 0) return false;
  int result;
  do {
    result = ::fsync(descriptor_);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool NewFile::Close() {
  if (descriptor_ < 0) return false;
  // The descriptor is gone after close whatever it answers, so it is never
  // closed twice.
  int result = ::close(descriptor_);
  // With -1 here the destructor leaves the number alone, which the system may by then have given
  // to another file.
  descriptor_ = -1;
  return result == 0;
}

std::FILE* OpenFile(const std::string& path, const char* mode, bool* heldOpen) {
  if (heldOpen) *heldOpen = false;
  return std::fopen(path.c_str(), mode);
}

std::optional<uint64_t> SizeOfOpenFile(std::FILE* file) {
  // Asks the open file and not its path, so a rename or replacement meanwhile does not change the
  // answer.
  struct stat status {};
  if (::fstat(::fileno(file), &status) != 0) return std::nullopt;
  return static_cast<uint64_t>(status.st_size);
}

void AdviseWillRead(std::FILE* file) {
#if defined(POSIX_FADV_WILLNEED)
  (void)::posix_fadvise(::fileno(file), 0, 0, POSIX_FADV_WILLNEED);
#else
  (void)file;  // a system without the advice reads ahead by itself
#endif
}

std::optional<uint32_t> PermissionsOf(const SystemPathText& path) {
  struct stat status {};
  // lstat looks at the name itself, so a symbolic link gives no permissions, even one that leads
  // to a regular file.
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<uint32_t>(status.st_mode & 0777);
}

bool RenameOver(const SystemPathText& from, const SystemPathText& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

// A rename changes the folder, which flushing the file does not cover. To make a RenameOver last
// through a crash, call this afterwards with the target's folder.
bool FlushFolder(const SystemPathText& folder) {
  int descriptor;
  do {
    descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  int result;
  do {
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  ::close(descriptor);
  return result == 0;
}

bool RemoveFile(const SystemPathText& path) { return ::unlink(path.c_str()) == 0; }

uint64_t ProcessId() { return static_cast<uint64_t>(::getpid()); }

}  // namespace mv::native

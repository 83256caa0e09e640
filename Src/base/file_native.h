// The calls of the file library that differ between operating systems: a file
// created new and exclusively, permission bits, renaming over a file and
// flushing a folder. Paths are the UTF-8 paths of Location::NativePath; on
// Windows they reach the system as UTF-16, in the long-path form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace mv::native {

// A path as the system's file calls take it: the UTF-8 path on POSIX, UTF-16
// in the long-path form on Windows. Made before a temporary file is created,
// so that nothing between its creation and its rename or removal allocates.
#if defined(_WIN32)
using SystemPathText = std::wstring;
#else
using SystemPathText = std::string;
#endif
SystemPathText ToSystemPathText(const std::string& utf8Path);

enum class CreateResult {
  Created,
  NameTaken,  // something has that name already: a file, a folder, a link (even one to nothing)
  Failed,
};

// A file that this process created and alone has open for writing. The
// destructor closes it without a result; call Close to learn whether the data
// was written.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file new, with permission bits no wider than `permissions`;
  // never opens an existing file and never goes through a symbolic link.
  [[nodiscard]] CreateResult Create(const SystemPathText& path, uint32_t permissions);
  // Gives the file exactly these permission bits.
  [[nodiscard]] bool SetPermissions(uint32_t permissions);
  // Writes all of `bytes`, however many calls the system needs.
  [[nodiscard]] bool WriteAll(std::string_view bytes);
  // Flushes the file's data to the disk.
  [[nodiscard]] bool Flush();
  [[nodiscard]] bool Close();

 private:
  intptr_t descriptor_ = -1;  // a file descriptor, or a Windows HANDLE
};

// std::fopen of the path, with the mode ("rb", "wb"). `heldOpen`, when
// given, tells of a failed open whether another program holds the file open
// in a way that refuses it (Windows' sharing rules; never on POSIX).
std::FILE* OpenFile(const std::string& path, const char* mode, bool* heldOpen = nullptr);
// The size of the file that the stream has open.
std::optional<uint64_t> SizeOfOpenFile(std::FILE* file);
// Tells the system that the open file will be read whole soon, so that it
// may start reading it from the disk meanwhile; only a hint.
void AdviseWillRead(std::FILE* file);

// The permission bits (rwx of owner, group, others) of the regular file at
// `path`; nullopt when there is no regular file of that name.
std::optional<uint32_t> PermissionsOf(const SystemPathText& path);
// Puts the file `from` in the place of `to` in one step.
[[nodiscard]] bool RenameOver(const SystemPathText& from, const SystemPathText& to);
// Flushes the folder's entries (a rename in it) to the disk.
bool FlushFolder(const SystemPathText& folder);
bool RemoveFile(const SystemPathText& path);
uint64_t ProcessId();

// Permission bits of a new file where no old one gives them; the system's
// default mask still applies. Windows keeps no such bits: PermissionsOf
// answers 0666, or 0444 for a read-only file, and new files are plain files.
inline constexpr uint32_t kNewFilePermissions = 0666;

}  // namespace mv::native

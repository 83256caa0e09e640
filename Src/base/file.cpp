#include "file.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <random>

#include "file_native.h"

namespace mv {

bool File::OpenRead() {
  Close();
  heldOpen_ = false;
  if (!location_.IsUsable() || !location_.IsFile()) return false;
  file_ = native::OpenFile(location_.NativePath(), "rb", &heldOpen_);
  return file_ != nullptr;
}

bool File::CreateWrite() {
  Close();
  if (!location_.IsUsable()) return false;
  file_ = native::OpenFile(location_.NativePath(), "wb");
  return file_ != nullptr;
}

bool File::GetDataLength(uint64_t& length) {
  if (!file_) return false;
  const std::optional<uint64_t> size = native::SizeOfOpenFile(file_);
  if (!size) return false;
  length = *size;
  return true;
}

void File::AdviseWillRead() {
  if (file_) native::AdviseWillRead(file_);
}

void File::AdviseWillRead(const Location& location) {
  File file(location);
  if (file.OpenRead()) file.AdviseWillRead();
}

bool File::Read(void* buffer, size_t count) {
  return file_ && std::fread(buffer, 1, count, file_) == count;
}

bool File::ReadRest(std::string& rest) {
  if (!file_) return false;
  char chunk[16384];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, file_);
    rest.append(chunk, n);
    if (n < sizeof chunk) return std::ferror(file_) == 0;
  }
}

bool File::Write(const void* data, size_t count) {
  return file_ && std::fwrite(data, 1, count, file_) == count;
}

bool File::Close() {
  if (!file_) return true;
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

bool File::Delete(const Location& location) {
  if (!location.IsUsable()) return false;
  return native::RemoveFile(native::ToSystemPathText(location.NativePath()));
}

bool File::Rename(const Location& from, const Location& to) {
  return from.IsUsable() && to.IsUsable() &&
         native::RenameOver(native::ToSystemPathText(from.NativePath()), native::ToSystemPathText(to.NativePath()));
}

namespace {

// Attempts at a free temporary name before a save gives up; each attempt draws
// a new random part, so only names planted on purpose make one fail.
constexpr int kTemporaryNameAttempts = 64;
// Units of the file's name kept in the temporary's name, so that the
// temporary's name stays within the system's limit of a name.
constexpr size_t kNameUnitsInTemporary = 60;

// ".<name>.<process>.<counter>.<random>.tmp": the process and the counter
// keep the saves of one machine apart, the random part those of machines that
// share the folder (and names planted in advance).
Name TemporaryName(const Name& name) {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32));
  std::u16string units = name.Text().Units();
  if (units.size() > kNameUnitsInTemporary) {
    size_t cut = kNameUnitsInTemporary;
    if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;  // keep surrogate pairs whole
    units.resize(cut);
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%llu.%llu.%016llx.tmp", static_cast<unsigned long long>(native::ProcessId()),
                static_cast<unsigned long long>(counter.fetch_add(1)), static_cast<unsigned long long>(random()));
  return Name(UniString(u".").Append(UniString(std::move(units))).Append(UniString::FromUtf8(tail)));
}

}  // namespace

bool File::ReplaceWhole(const Location& location, std::string_view bytes) {
  Name name;
  Location folder = location;
  if (!location.IsUsable() || !location.GetLastLocalName(name) || !folder.DeleteLastLocalName()) return false;
  // Every path is made before the temporary exists: from its creation on
  // nothing allocates, so memory running out cannot leave it behind.
  const native::SystemPathText path = native::ToSystemPathText(location.NativePath());
  const native::SystemPathText folderPath = native::ToSystemPathText(folder.NativePath());
  const std::optional<uint32_t> permissions = native::PermissionsOf(path);

  native::NewFile out;
  native::SystemPathText temporary;
  for (int attempt = 0;; ++attempt) {
    if (attempt == kTemporaryNameAttempts) return false;
    Location candidate = folder;
    if (!candidate.AppendToLocal(TemporaryName(name))) return false;
    temporary = native::ToSystemPathText(candidate.NativePath());
    native::CreateResult created = out.Create(temporary, permissions.value_or(native::kNewFilePermissions));
    if (created == native::CreateResult::Created) break;
    if (created == native::CreateResult::Failed) return false;
  }
  // The system's mask narrowed the bits at creation; the old file's bits are
  // put back exactly.
  bool written = (!permissions || out.SetPermissions(*permissions)) && out.WriteAll(bytes) && out.Flush();
  written = out.Close() && written;
  if (!written || !native::RenameOver(temporary, path)) {
    native::RemoveFile(temporary);
    return false;
  }
  // The new file is in place: a folder that cannot be flushed does not undo
  // the save.
  native::FlushFolder(folderPath);
  return true;
}

}  // namespace mv

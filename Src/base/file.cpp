#include "file.h"

#include <filesystem>
#include <system_error>

namespace mv {

bool File::OpenRead() {
  Close();
  if (!location_.IsUsable() || !location_.IsFile()) return false;
  file_ = std::fopen(location_.NativePath().c_str(), "rb");
  return file_ != nullptr;
}

bool File::CreateWrite() {
  Close();
  if (!location_.IsUsable()) return false;
  file_ = std::fopen(location_.NativePath().c_str(), "wb");
  return file_ != nullptr;
}

bool File::GetDataLength(uint64_t& length) {
  if (!file_) return false;
  std::error_code ec;
  auto size = std::filesystem::file_size(location_.NativePath(), ec);
  if (ec) return false;
  length = size;
  return true;
}

bool File::Read(void* buffer, size_t count) {
  return file_ && std::fread(buffer, 1, count, file_) == count;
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
  std::error_code ec;
  return std::filesystem::remove(location.NativePath(), ec) && !ec;
}

bool File::Replace(const Location& from, const Location& to) {
  if (!from.IsUsable() || !to.IsUsable()) return false;
  std::error_code ec;
  std::filesystem::rename(from.NativePath(), to.NativePath(), ec);
  return !ec;
}

}  // namespace mv

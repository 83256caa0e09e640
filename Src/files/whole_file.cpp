#include "whole_file.h"

#include <cstring>
#include <new>
#include <string>

#include "base/file.h"

namespace mv {

std::optional<TextBuffer> ReadWholeFile(const Location& file, bool* heldOpen) {
  File f(file);
  if (heldOpen) *heldOpen = false;
  if (!f.OpenRead()) {
    if (heldOpen) *heldOpen = f.HeldOpenByAnother();
    return std::nullopt;
  }
  // The open file is measured and read to its end: a file renamed over the
  // path meanwhile is not this one, and one that grows is read whole.
  uint64_t length = 0;
  if (!f.GetDataLength(length) || length >= SIZE_MAX) return std::nullopt;
  size_t n = static_cast<size_t>(length);
  ByteBlock bytes = AllocateByteBlock(n + 1);
  if (!bytes) throw std::bad_alloc();
  // Fewer bytes than measured: the file was cut while read, and what was
  // read is not the whole of anything.
  if (n > 0 && !f.Read(bytes.get(), n)) return std::nullopt;
  std::string rest;
  if (!f.ReadRest(rest) || rest.size() >= SIZE_MAX - n) return std::nullopt;
  if (!rest.empty()) {
    ByteBlock grown = AllocateByteBlock(n + rest.size() + 1);
    if (!grown) throw std::bad_alloc();
    std::memcpy(grown.get(), bytes.get(), n);
    std::memcpy(grown.get() + n, rest.data(), rest.size());
    bytes = std::move(grown);
    n += rest.size();
  }
  bytes[n] = '\0';
  f.Close();
  return TextBuffer(std::move(bytes), n);
}

}  // namespace mv

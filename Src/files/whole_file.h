// Whole-file reading for the 8-bit text files: one buffer with a zero byte
// after the file's last byte, measured and read through the open file.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/location.h"
#include "base/memory_blocks.h"

namespace mv {

// The bytes of a file plus one terminating zero; owns them.
class TextBuffer {
 public:
  TextBuffer(ByteBlock bytes, size_t length) : bytes_(std::move(bytes)), begin_(bytes_.get()), length_(length) {}
  char* Begin() { return begin_; }
  // The terminating zero.
  char* End() { return begin_ + length_; }
  size_t Length() const { return length_; }
  std::string_view View() const { return std::string_view(begin_, length_); }
  // Hands the ownership of the bytes (Length() + 1 of them, the zero included)
  // to the caller; Begin(), End() and View() still show them, for as long as
  // the new owner keeps them.
  ByteBlock Release() { return std::move(bytes_); }

 private:
  ByteBlock bytes_;
  char* begin_;
  size_t length_;
};

// The whole file; empty when it cannot be opened or read (an empty file gives
// a buffer of length 0). Throws std::bad_alloc when memory for it runs out:
// a sound file is never taken for an unreadable one.
// `heldOpen`, when given, tells of a file that could not be opened whether
// another program holds it open (File::HeldOpenByAnother).
std::optional<TextBuffer> ReadWholeFile(const Location& file, bool* heldOpen = nullptr);

}  // namespace mv

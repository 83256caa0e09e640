// File access of the file library: open, create, read, write, close, delete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "location.h"

namespace mv {

class File {
 public:
  explicit File(Location location) : location_(std::move(location)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  // Opens an existing file for reading; false when it cannot be opened.
  bool OpenRead();
  // Creates (or truncates) the file and opens it for writing.
  bool CreateWrite();
  bool GetDataLength(uint64_t& length);
  // Reads exactly `count` bytes; false on a short read.
  bool Read(void* buffer, size_t count);
  bool Write(const void* data, size_t count);
  // Flushes and closes; false when the data could not be written out.
  bool Close();

  // Deletes the file at the location; false when it could not be deleted.
  static bool Delete(const Location& location);
  // Puts the file `from` in the place of `to` in one step, replacing `to`;
  // false (and both files as they were) when that cannot be done.
  static bool Replace(const Location& from, const Location& to);

 private:
  Location location_;
  std::FILE* file_ = nullptr;
};

}  // namespace mv

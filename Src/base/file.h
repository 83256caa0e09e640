// File access of the file library: open, create, read, write, close, delete,
// and replacing a file whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "location.h"

namespace mv {

class File {
 public:
  explicit File(Location location) : location_(std::move(location)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  // Opens an existing file for reading; false when it cannot be opened.
  [[nodiscard]] bool OpenRead();
  // After OpenRead failed: another program holds the file open in a way
  // that refuses a reader (Windows' sharing rules).
  bool HeldOpenByAnother() const { return heldOpen_; }
  // Creates (or truncates) the file and opens it for writing. A file that
  // others may read or save at the same time is written with ReplaceWhole.
  [[nodiscard]] bool CreateWrite();
  // The length of the open file, the one OpenRead opened, whatever the path
  // names by now: another program may have put a new file in its place.
  [[nodiscard]] bool GetDataLength(uint64_t& length);
  // The open file will be read whole soon: the system may start reading it
  // from the disk while other work goes on (a hint; nothing when not open).
  void AdviseWillRead();
  bool IsOpen() const { return file_ != nullptr; }
  // Reads exactly `count` bytes; false on a short read.
  [[nodiscard]] bool Read(void* buffer, size_t count);
  // Appends to `rest` what the file holds after the bytes read so far, up to
  // its end: the bytes of a file that grew after it was measured. false on a
  // read error.
  [[nodiscard]] bool ReadRest(std::string& rest);
  [[nodiscard]] bool Write(const void* data, size_t count);
  // Flushes and closes; false when the data could not be written out.
  bool Close();

  // Tells the system that the file at the location will be read whole soon
  // (opened for it, then closed): only a hint.
  static void AdviseWillRead(const Location& location);
  // Deletes the file at the location; false when it could not be deleted.
  static bool Delete(const Location& location);
  // Gives the file at `from` the location `to` in one step (also a new
  // spelling of its name), replacing a file there.
  static bool Rename(const Location& from, const Location& to);
  // Replaces the file at `location` whole by `bytes`, so that a reader, and
  // a second save at the same moment, only ever find the old or a new file:
  // a temporary file of a name of its own is created new in the same folder
  // (never through a symbolic link), written, flushed to the disk and renamed
  // over the old file, then the folder is flushed. The new file takes the old
  // file's permission bits. false on any failure, with the old file byte for
  // byte as it was and no temporary left.
  [[nodiscard]] static bool ReplaceWhole(const Location& location, std::string_view bytes);

 private:
  Location location_;
  std::FILE* file_ = nullptr;
  bool heldOpen_ = false;
};

}  // namespace mv

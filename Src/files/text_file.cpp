/*
 * Converts the whole text before the file is touched; running out of memory answers false.
 */
#include "text_file.h"

#include <new>
#include <string>

#include "base/file.h"

namespace mv {

bool WriteTextFile(const Location& file, const UniString& text) {
  try {
    return File::ReplaceWhole(file, text.ToCodePage());
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace mv

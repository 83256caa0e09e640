/*
 * The bytes are built before the file is touched, so running out of memory in the conversion
 * leaves it unchanged.
 */
#include "text_file.h"

#include <new>
#include <string>

#include "base/file.h"

namespace mv {

bool WriteTextFile(const Location& file, const UniString& text, std::string* written) {
  try {
    std::string bytes = text.ToCodePage();
    if (!File::ReplaceWhole(file, bytes)) return false;
    if (written) written->swap(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace mv

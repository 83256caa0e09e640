// Text files that the module writes: 8-bit text, replaced whole.
#pragma once

#include <string>

#include "base/location.h"
#include "base/uni_string.h"

namespace mv {

// Writes the text as 8-bit text in the host's default character code (units
// it cannot represent become '?'), replacing the file whole: a reader, or a
// second save at the same moment, finds the old file or a whole new one. On
// any failure the old file stays exactly as it was and false is answered.
// With `written`, the bytes written are handed there after a save that was
// done.
[[nodiscard]] bool WriteTextFile(const Location& file, const UniString& text, std::string* written = nullptr);

}  // namespace mv

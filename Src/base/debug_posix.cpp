/*
 * Writes the text to stderr by its length, then flushes.
 */
#include <cstdio>

#include "debug.h"

namespace mv::native {

void WriteDebugText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace mv::native

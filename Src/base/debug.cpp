/*
 * Formats printf-style arguments straight to stderr and flushes after every call.
 */
#include "debug.h"

#include <cstdarg>
#include <cstdio>

namespace mv {

void DebugPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

}  // namespace mv
